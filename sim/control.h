// Commands that steer a running unit: faults, identity and settings. The
// same words serve the line-based control channel on standard input and,
// as "--word value", the command line.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "sim/unit.h"

namespace kmxsim {

class Control {
  public:
    struct Hooks {
        std::function<void()> quit;
        std::function<std::string()> unplug;  // returns a reply text
        std::function<std::string()> replug;
        std::function<std::string(const std::string &)> pace;  // "pace [reset]": the paced line's account
    };

    Control(Unit &unit, Hooks hooks) : unit_(unit), hooks_(std::move(hooks)) {}

    // Runs one command line; the reply begins with "ok" or "error".
    std::string execute(const std::string &line);

    // Help text of the control channel.
    static std::string help();

  private:
    Unit &unit_;
    Hooks hooks_;
};

// Parses an on/off word.
bool parseSwitch(const std::string &word, bool &value);
// Parses a fault list such as "eeprom,watchdog" or "none".
bool parseFaults(const std::string &list, unsigned &bits);

}  // namespace kmxsim
