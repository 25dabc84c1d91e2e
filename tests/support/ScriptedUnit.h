// A scripted unit on the in-memory serial backend: every read attempt of the
// program moves the fake clock by 1 ms; each line the program wrote is
// handed to the script, whose replies arrive after their own delays.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "app/toolkit/ToolkitTest.h"
#include "support/MemorySerial.h"

struct UnitReply {
    double delayMs;
    std::string bytes;
};

class ScriptedUnit {
  public:
    using Script = std::function<std::vector<UnitReply>(const std::string &line)>;

    explicit ScriptedUnit(int port) : port_(port) {
        MemorySerialSetPollHook([this] { Poll(); });
    }
    ~ScriptedUnit() { MemorySerialSetPollHook(nullptr); }
    ScriptedUnit(const ScriptedUnit &) = delete;
    ScriptedUnit &operator=(const ScriptedUnit &) = delete;

    void SetScript(Script script) { script_ = std::move(script); }
    // Every line the program wrote, in order (with its line end).
    const std::vector<std::string> &Lines() const { return lines_; }
    int CountLines(const std::string &prefix) const {
        int n = 0;
        for (const std::string &l : lines_)
            if (l.compare(0, prefix.size(), prefix) == 0) ++n;
        return n;
    }

  private:
    void Poll() {
        ToolkitAdvanceClock(1.0);
        now_ += 1.0;
        pending_ += MemorySerialTakeWritten(port_);
        for (;;) {
            size_t end = pending_.find('\n');
            // The inclusion list's close is a bare "$" and 0xE0.
            if (pending_.size() >= 2 && pending_[0] == '$' && static_cast<unsigned char>(pending_[1]) == 0xE0) end = 1;
            if (end == std::string::npos) break;
            std::string line = pending_.substr(0, end + 1);
            pending_.erase(0, end + 1);
            lines_.push_back(line);
            if (script_)
                for (const UnitReply &r : script_(line)) queue_.push_back({now_ + r.delayMs, r.bytes});
        }
        while (!queue_.empty() && queue_.front().delayMs <= now_) {
            MemorySerialInject(port_, queue_.front().bytes);
            queue_.pop_front();
        }
    }

    int port_;
    double now_ = 0;
    std::string pending_;
    std::vector<std::string> lines_;
    std::deque<UnitReply> queue_;  // delayMs holds the due time here
    Script script_;
};
