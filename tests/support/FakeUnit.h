// A scripted unit on the far side of an in-memory port, for the transfer
// tests: it collects the sentences the program writes and answers the set
// commands with their acknowledgements, as far as the test allows. Time
// passes on the line while the program polls it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/toolkit/ToolkitTest.h"
#include "support/HardwareFixture.h"
#include "support/MemorySerial.h"

class FakeUnit {
  public:
    explicit FakeUnit(int port) : port_(port) {
        MemorySerialSetPollHook([this] { Poll(); });
    }
    ~FakeUnit() { MemorySerialSetPollHook(nullptr); }

    // Every complete line the program wrote, without CR LF.
    const std::vector<std::string> &Sent() const { return sent_; }
    int Count(const std::string &tag) const {
        int n = 0;
        for (const std::string &s : sent_)
            if (s.compare(0, tag.size() + 1, "$" + tag) == 0) ++n;
        return n;
    }
    // The unit acknowledges the set commands (true) or stays silent.
    bool acknowledge = true;
    // Runs once for each line the program sends, before any answer.
    std::function<void(const std::string &)> onLine;

  private:
    void Poll() {
        ToolkitAdvanceClock(1.0);
        wire_ += MemorySerialTakeWritten(port_);
        for (size_t end; (end = wire_.find("\r\n")) != std::string::npos;) {
            std::string line = wire_.substr(0, end);
            wire_.erase(0, end + 2);
            sent_.push_back(line);
            if (onLine) onLine(line);
            Answer(line);
        }
    }
    void Answer(const std::string &line) {
        if (!acknowledge) return;
        static const char *const pairs[][2] = {
            {"$PQVRRCP,", "PQVRACP"}, {"$PQVRRCQ,", "PQVRACQ"}, {"$PQVRRCN,", "PQVRACN"}};
        for (const auto &p : pairs)
            if (line.compare(0, std::string(p[0]).size(), p[0]) == 0) MemorySerialInject(port_, Framed(p[1]));
    }
    int port_;
    std::string wire_;
    std::vector<std::string> sent_;
};
