/*
 * Turns a line of text into an action on the simulated unit and gives back a line of reply. The
 * line is split into words, the first picks the command, and the small parsers at the top turn the
 * rest into numbers, switches and fault bits before anything is passed on. Settings and planned
 * misbehaviour go straight to the unit object, while quitting, plugging and pacing go through
 * hooks supplied from outside. No state is kept here between lines: what a command changes lives
 * in the unit or behind the hooks.
 */
#include "sim/control.h"

#include <cstdio>

#include <cstdlib>
#include <sstream>

#include "sim/protocol.h"

namespace kmxsim {

namespace {

// Accepts the text when strtoll used all of it: "12x" stops at the x and is refused, and empty
// text is refused up front because strtoll would read it as 0. A number too large for long long
// comes back clamped to the limit, so the callers' range checks are what turn it away. Note that
// value is overwritten even when trailing characters make the result false.
bool parseNumber(const std::string &text, long long &value, int base = 10) {
    if (text.empty()) return false;
    char *end = nullptr;
    value = std::strtoll(text.c_str(), &end, base);
    return end && *end == '\0';
}

// One argument serves for two notations. A number from 0 to 20 that the rate table knows as a code
// is taken as the code; anything else is looked up as a rate, so 4800 goes to baudCodeForRate. On
// failure code may be left negative, so use it only after a true result.
bool parseRateOrCode(const std::string &text, int &code) {
    long long v = 0;
    if (!parseNumber(text, v)) return false;
    if (v >= 0 && v <= 20 && baudRateForCode(static_cast<int>(v)) > 0) {
        code = static_cast<int>(v);
        return true;
    }
    code = baudCodeForRate(static_cast<int>(v));
    return code >= 0;
}

}  // namespace

// Matching is case-sensitive, and an empty word matches nothing, so a missing argument is refused.
// The value keeps its old content when the result is false.
bool parseSwitch(const std::string &word, bool &value) {
    if (word == "on" || word == "1" || word == "yes") {
        value = true;
        return true;
    }
    if (word == "off" || word == "0" || word == "no") {
        value = false;
        return true;
    }
    return false;
}

// Builds the complete set rather than adding to an earlier one: "eeprom,ram" gives those two bits
// and drops whatever was reported before. An empty list counts as "none", so the bare command
// clears the faults. "none" is understood on its own, not as an item among others. After a false
// result bits may hold the items read before the unknown one and must not be used.
bool parseFaults(const std::string &list, unsigned &bits) {
    bits = 0;
    if (list == "none" || list.empty()) return true;
    std::stringstream in(list);
    std::string item;
    while (std::getline(in, item, ',')) {
        if (item == "eeprom")
            bits |= kFaultEeprom;
        else if (item == "ram")
            bits |= kFaultRam;
        else if (item == "uart")
            bits |= kFaultUart;
        else if (item == "watchdog")
            bits |= kFaultWatchdog;
        else
            return false;
    }
    return true;
}

// Nothing ties this text to the branches in execute: a command added or changed there needs its
// line here by hand.
std::string Control::help() {
    return "Control commands (one per line on standard input):\n"
           "  state                      print the unit's state\n"
           "  quit                       end the simulator\n"
           "  product ID                 become product ID (0, 3, 4, 6, 10, 11, 13) with its current firmware\n"
           "  firmware N                 raw firmware version number (1085 = KMX-D 1.085, 115 = KMX-B 1.15)\n"
           "  unit-id HEX                unit identifier in the status sentences\n"
           "  serial N                   serial number (decimal)\n"
           "  uptime SECONDS             running-time counter\n"
           "  baud RATE|CODE             rate of the unit's port 0 (the one the tool talks to)\n"
           "  channel-baud CH RATE|CODE  rate of NMEA input CH (1..8)\n"
           "  pcode on|off               stored RS-232 P-code enable (status and channel indicators)\n"
           "  mode 0|1|2                 operating mode (combiner, autoswitch, OEM)\n"
           "  access-code TEXT           bootloader access code\n"
           "  traffic on|off             NMEA traffic of the four input channels\n"
           "  status-interval MS         status cycle (0 = none)\n"
           "  inject CH MS BODY [bad|none]  every MS ms the sentence $BODY*hh on input CH (1..4),\n"
           "                             its checksum wrong (bad) or left out (none); a BODY\n"
           "                             that begins with '!' goes out as !BODY*hh (AIS)\n"
           "  inject clear               stop every injected sentence\n"
           "  talker CH TAG RATE [burst MS]  input CH (1..4) carries sentence TAG (HEHDT, AIVDM) at RATE\n"
           "                             a second, in place of its ordinary traffic; with burst,\n"
           "                             all of MS milliseconds' worth at once every MS\n"
           "  talker CH clear            input CH back to its ordinary traffic (0: every input)\n"
           "  talker-silent CH TAG on|off  the talker stops sending, or starts again\n"
           "  mirror CH FROM|off         input CH repeats every sentence of input FROM (a loop)"
           "  log-traffic on|off         also log status, traffic and every download line\n"
           "  drop-acks N                drop the next N acknowledgements\n"
           "  drop-acks-after K N        let K acknowledgements through, then drop the next N\n"
           "  drop-done N                leave out the next N closing bytes (overlay started, programming closed)\n"
           "  status-b N                 answer the next N overlay/data lines with status B\n"
           "  bad-checksums N            wrong checksum on the next N proprietary sentences (-1 = all, 0 = stop)\n"
           "  silent on|off|MS           neither answer nor send (for MS milliseconds)\n"
           "  faults LIST|none           report hardware faults (eeprom,ram,uart,watchdog) in PQVRIES\n"
           "  hold-other LIST|none       acknowledge the next portconfig, mode or inclusion list sent\n"
           "                             (a list, comma separated) but hold something else\n"
           "  memtest-errors FIRST [FINAL]  error counts of the memory test results\n"
           "  inclusion factory|blank    stored inclusion list: everything passed, or unprogrammed\n"
           "  inclusion-crc              CRC-16/XMODEM of the whole stored 8192-byte inclusion image\n"
           "  restart                    restart the unit's firmware (ends bootloader, overlays and session)\n"
           "  unplug                     close the port like a pulled USB adapter\n"
           "  replug                     open a new port (prints its path)\n"
           "  pace [reset]               with --pace: per direction (in = to the unit, out = to\n"
           "                             the tool) since the last reset: bytes, their wire time,\n"
           "                             the first byte's ready time, the last byte's due and\n"
           "                             taken times and the worst lateness, in microseconds\n";
}

// The branches test the command and its arguments in one condition, so a wrong argument makes the
// branch fail and the line runs on to the error at the end. A new branch should follow that
// pattern and return as soon as it has acted. Words beyond those a command reads are ignored
// unless its branch checks the word count. A blank line is answered "ok".
std::string Control::execute(const std::string &rawLine) {
    std::istringstream in(rawLine);
    std::vector<std::string> w;
    for (std::string word; in >> word;) w.push_back(word);
    if (w.empty()) return "ok";
    const std::string &cmd = w[0];
    // A word that was not typed reads as empty text, which parseNumber and parseSwitch both
    // refuse; that is why most branches need no check of the word count.
    auto arg = [&](size_t i) { return i < w.size() ? w[i] : std::string(); };
    // Scratch shared by the branches below: a condition that fails may still have written to it,
    // so a branch must parse its own value before using it.
    long long n = 0;
    bool on = false;

    if (cmd == "help") return "ok\n" + help();
    if (cmd == "state") return "ok " + unit_.describe();
    if (cmd == "quit" || cmd == "exit") {
        if (hooks_.quit) hooks_.quit();
        return "ok bye";
    }
    if (cmd == "product" && parseNumber(arg(1), n) && isKnownProduct(static_cast<int>(n))) {
        // The defaults of the new product replace firmware and serial number, while the unit
        // identifier and the running time are carried over from the present unit.
        Identity id = defaultIdentity(static_cast<int>(n));
        id.unitId = unit_.identity().unitId;
        id.upTimeSeconds = unit_.upTimeSeconds();
        unit_.setIdentity(id);
        return "ok";
    }
    if (cmd == "firmware" && parseNumber(arg(1), n) && n >= 0 && n <= 0xFFFF) {
        Identity id = unit_.identity();
        id.firmware = static_cast<uint32_t>(n);
        // The identity handed over contains a running time of its own, so the current count is
        // copied in first; the other identity commands do the same.
        id.upTimeSeconds = unit_.upTimeSeconds();
        unit_.setIdentity(id);
        return "ok";
    }
    // Base 16 lets the identifier be typed with or without 0x: FF and 0xFF both give 255. The
    // upper bound keeps it within 32 bits.
    if (cmd == "unit-id" && parseNumber(arg(1), n, 16) && n >= 0 && n <= 0xFFFFFFFF) {
        Identity id = unit_.identity();
        id.unitId = static_cast<uint32_t>(n);
        id.upTimeSeconds = unit_.upTimeSeconds();
        unit_.setIdentity(id);
        return "ok";
    }
    if (cmd == "serial" && parseNumber(arg(1), n) && n >= 0 && n <= 0x7FFFFFFF) {
        Identity id = unit_.identity();
        id.serialNumber = static_cast<uint32_t>(n);
        id.upTimeSeconds = unit_.upTimeSeconds();
        unit_.setIdentity(id);
        return "ok";
    }
    if (cmd == "uptime" && parseNumber(arg(1), n) && n >= 0 && n <= 0xFFFFFFFF) {
        unit_.setUpTime(static_cast<uint32_t>(n));
        return "ok";
    }
    int code = -1;
    if (cmd == "baud" && parseRateOrCode(arg(1), code)) {
        unit_.setPortBaudCode(code);
        // The reply names the rate even if a code was typed, which shows how the number was
        // understood.
        return format("ok %d", baudRateForCode(code));
    }
    // Inputs take codes up to 7, the same ceiling the tool applies to baud codes in a
    // configuration reply; the unit's own port above has no such limit. The check stands after the
    // parse because a rate has to become a code first.
    if (cmd == "channel-baud" && parseNumber(arg(1), n) && n >= 1 && n <= 8 && parseRateOrCode(arg(2), code) &&
        code <= 7) {
        unit_.setChannelBaudCode(static_cast<int>(n), code);
        return format("ok %d", baudRateForCode(code));
    }
    if (cmd == "pcode" && parseSwitch(arg(1), on)) {
        unit_.setStoredPcode(on);
        return "ok";
    }
    if (cmd == "mode" && parseNumber(arg(1), n) && n >= 0 && n <= 2) {
        unit_.setMode(static_cast<int>(n));
        return "ok";
    }
    // The exact word count refuses a code typed with a space in it, instead of storing just its
    // first part.
    if (cmd == "access-code" && w.size() == 2) {
        unit_.setAccessCode(w[1]);
        return "ok";
    }
    if (cmd == "traffic" && parseSwitch(arg(1), on)) {
        unit_.setTraffic(on);
        return "ok";
    }
    if (cmd == "status-interval" && parseNumber(arg(1), n) && n >= 0 && n <= 600000) {
        unit_.setStatusInterval(static_cast<uint32_t>(n));
        return "ok";
    }
    if (cmd == "inject" && arg(1) == "clear" && w.size() == 2) {
        unit_.clearInjections();
        return "ok";
    }
    // The line is split at blanks, so the sentence body has to be a single word. The channel is
    // not checked here: addInjection judges it, and its refusal leads to the error at the end.
    if (cmd == "inject" && parseNumber(arg(1), n) && (w.size() == 4 || w.size() == 5)) {
        long long period = 0;
        Unit::Check check = Unit::Check::Good;
        if (w.size() == 5) {
            if (arg(4) == "bad")
                check = Unit::Check::Bad;
            else if (arg(4) == "none")
                check = Unit::Check::None;
            else
                return "error: unknown command or bad argument: " + rawLine;
        }
        if (parseNumber(arg(2), period) && period > 0 && period <= 600000 &&
            unit_.addInjection(static_cast<int>(n), static_cast<uint32_t>(period), arg(3), check))
            return "ok";
    }
    if (cmd == "talker" && arg(2) == "clear" && w.size() == 3 && parseNumber(arg(1), n) && n >= 0 && n <= 4) {
        unit_.clearTalkers(static_cast<int>(n));
        return "ok";
    }
    // Four words give a steady talker with burst left at 0; six words need "burst" as the fifth
    // and 1 to 60000 ms after it. The rate is read as a floating-point number, so 0.5 means one
    // sentence in two seconds.
    if (cmd == "talker" && (w.size() == 4 || (w.size() == 6 && arg(4) == "burst")) && parseNumber(arg(1), n)) {
        const std::string rateText = arg(3);
        char *end = nullptr;
        double rate = std::strtod(rateText.c_str(), &end);
        long long burst = 0;
        bool good = end != nullptr && *end == '\0' &&
                    (w.size() == 4 || (parseNumber(arg(5), burst) && burst > 0 && burst <= 60000));
        if (good && unit_.addTalker(static_cast<int>(n), arg(2), rate, static_cast<uint32_t>(burst))) return "ok";
    }
    if (cmd == "talker-silent" && parseNumber(arg(1), n) && parseSwitch(arg(3), on) &&
        unit_.setTalkerSilent(static_cast<int>(n), arg(2), on))
        return "ok";
    if (cmd == "mirror" && w.size() == 3 && parseNumber(arg(1), n)) {
        long long from = 0;
        // "off" leaves from at 0, and that 0 is what tells the unit to stop mirroring; "mirror 2
        // 0" therefore does the same as "mirror 2 off".
        if ((arg(2) == "off" || parseNumber(arg(2), from)) &&
            unit_.setMirror(static_cast<int>(n), static_cast<int>(from)))
            return "ok";
    }
    if (cmd == "log-traffic" && parseSwitch(arg(1), on)) {
        unit_.setLogTraffic(on);
        return "ok";
    }
    if (cmd == "drop-acks" && parseNumber(arg(1), n) && n >= 0) {
        unit_.dropAcks(static_cast<int>(n));
        return "ok";
    }
    long long pass = 0;
    // With 2 and 1, two acknowledgements go through and the third is dropped.
    if (cmd == "drop-acks-after" && parseNumber(arg(1), pass) && pass >= 0 && parseNumber(arg(2), n) && n >= 0) {
        unit_.dropAcksAfter(static_cast<int>(pass), static_cast<int>(n));
        return "ok";
    }
    if (cmd == "drop-done" && parseNumber(arg(1), n) && n >= 0) {
        unit_.dropDone(static_cast<int>(n));
        return "ok";
    }
    if (cmd == "status-b" && parseNumber(arg(1), n) && n >= 0) {
        unit_.answerStatusB(static_cast<int>(n));
        return "ok";
    }
    if (cmd == "bad-checksums" && parseNumber(arg(1), n) && n >= -1) {
        unit_.corruptChecksums(static_cast<int>(n));
        return "ok";
    }
    if (cmd == "silent") {
        // The switch is tried before the number, so "silent 1" means silent without end, not for
        // one millisecond, and "silent 0" ends the silence. Durations in milliseconds thus begin
        // at 2.
        if (parseSwitch(arg(1), on)) {
            unit_.goSilent(on ? UINT64_MAX : 0);
            return "ok";
        }
        if (parseNumber(arg(1), n) && n > 0) {
            unit_.goSilent(static_cast<uint64_t>(n));
            return "ok";
        }
    }
    unsigned bits = 0;
    if (cmd == "faults" && parseFaults(arg(1), bits)) {
        unit_.setFaults(bits);
        return "ok";
    }
    if (cmd == "hold-other") {
        unsigned kinds = 0;
        // Unlike the faults command, an empty list is an error here. "none" adds no bit, so alone
        // it clears the setting, and "mode,none" equals "mode". The first unknown item stops the
        // loop and nothing is changed.
        bool good = !arg(1).empty();
        std::stringstream list(arg(1));
        for (std::string item; good && std::getline(list, item, ',');) {
            if (item == "portconfig")
                kinds |= kHoldPortConfig;
            else if (item == "mode")
                kinds |= kHoldMode;
            else if (item == "inclusion")
                kinds |= kHoldInclusion;
            else if (item != "none")
                good = false;
        }
        if (good) {
            unit_.holdOther(kinds);
            return "ok";
        }
    }
    if (cmd == "memtest-errors" && parseNumber(arg(1), n) && n >= 0 && n <= 9999) {
        // The final count defaults to the first: "memtest-errors 3" sets 3 and 3, "memtest-errors
        // 3 7" sets 3 and 7.
        long long final = n;
        if (w.size() > 2 && !(parseNumber(arg(2), final) && final >= 0 && final <= 9999)) return "error: bad count";
        unit_.setMemTestErrors(static_cast<unsigned>(n), static_cast<unsigned>(final));
        return "ok";
    }
    if (cmd == "inclusion" && (arg(1) == "factory" || arg(1) == "blank")) {
        ImageBytes image;
        if (arg(1) == "factory")
            buildImage(selectAll(), image);
        else
            image.fill(0xFF);
        unit_.setInclusionImage(image);
        return "ok";
    }
    if (cmd == "inclusion-crc") {
        const ImageBytes &image = unit_.inclusionImage();
        char text[16];
        std::snprintf(text, sizeof text, "ok %04X", crc16Xmodem(image.data(), image.size()));
        return text;
    }
    if (cmd == "restart") {
        unit_.restartFirmware();
        return "ok";
    }
    // These hooks supply the whole reply themselves. If one is not set, the command falls through
    // and is reported as unknown.
    if (cmd == "unplug" && hooks_.unplug) return hooks_.unplug();
    if (cmd == "replug" && hooks_.replug) return hooks_.replug();
    if (cmd == "pace" && hooks_.pace) return hooks_.pace(arg(1));
    return "error: unknown command or bad argument: " + rawLine;
}

}  // namespace kmxsim
