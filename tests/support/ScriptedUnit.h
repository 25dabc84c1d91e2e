// A scripted unit on the far side of an in-memory port. Every read attempt
// of the program moves the fake clock by 1 ms; each line the program wrote
// is collected, handed to onLine, acknowledged when the test asks for it
// (the set commands RCP, RCQ and RCN, at once) and handed to the script,
// whose replies arrive after their own delays.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "app/toolkit/ToolkitTest.h"
#include "support/HardwareFixture.h"
#include "support/MemorySerial.h"

struct UnitReply {
    double delayMs;
    std::string bytes;
};

class ScriptedUnit {
  public:
    // Given each line with its line end.
    using Script = std::function<std::vector<UnitReply>(const std::string &line)>;

    explicit ScriptedUnit(int port) : port_(port) {
        MemorySerialSetPollHook([this] { Poll(); });
    }
    ~ScriptedUnit() { MemorySerialSetPollHook(nullptr); }
    ScriptedUnit(const ScriptedUnit &) = delete;
    ScriptedUnit &operator=(const ScriptedUnit &) = delete;

    void SetScript(Script script) { script_ = std::move(script); }
    // Every line the program wrote, in order, with its line end.
    const std::vector<std::string> &Lines() const { return lines_; }
    int CountLines(const std::string &prefix) const {
        int n = 0;
        for (const std::string &l : lines_)
            if (l.compare(0, prefix.size(), prefix) == 0) ++n;
        return n;
    }
    // The same lines without their line end.
    std::vector<std::string> Sent() const {
        std::vector<std::string> sent;
        for (const std::string &l : lines_) sent.push_back(WithoutLineEnd(l));
        return sent;
    }

    // The unit acknowledges the set commands (true) or stays silent.
    bool acknowledge = false;
    // Runs once for each line the program sends (without its line end),
    // before any answer.
    std::function<void(const std::string &)> onLine;

  private:
    static std::string WithoutLineEnd(std::string line) {
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        return line;
    }
    void Acknowledge(const std::string &line) {
        static const char *const pairs[][2] = {
            {"$PQVRRCP,", "PQVRACP"}, {"$PQVRRCQ,", "PQVRACQ"}, {"$PQVRRCN,", "PQVRACN"}};
        for (const auto &p : pairs)
            if (line.compare(0, std::string(p[0]).size(), p[0]) == 0) MemorySerialInject(port_, Framed(p[1]));
    }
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
            if (onLine) onLine(WithoutLineEnd(line));
            if (acknowledge) Acknowledge(line);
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
