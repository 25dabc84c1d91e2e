/*
 * Answers the tool while the firmware runs, and supplies the identities it reports. A complete
 * line is tried as a bootloader start, then checked, split at its commas and matched against the
 * command table, whose handlers read or change options_, the session flag and the inclusion
 * images. Requests that store something are validated in full before anything changes, and a
 * refused one gets no acknowledgement, only a log line. An inclusion list is gathered in staging_
 * and replaces image_ only after its final check.
 */
#include "sim/unit_firmware.h"

#include <algorithm>
#include <bitset>

#include "sim/protocol.h"
#include "sim/unit.h"

namespace kmxsim {

namespace {

std::string monthDayYear(const BuildStamp &s) {
    static constexpr const char *kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Keeps the table index in range: month 0 reads as Jan and 13 as Dec.
    int m = std::clamp(s.month, 1, 12);
    return format("%s %02d %04d", kMonths[m - 1], s.day, s.year);
}

std::string clockText(const BuildStamp &s) { return format("%02d:%02d:%02d", s.hour, s.minute, s.second); }

}  // namespace

// ---------------------------------------------------------------- identity

bool isKnownProduct(int product) {
    switch (product) {
        case kProductKmxB:
        case kProductKmxC:
        case kProductPvxA:
        case kProductKmxCT:
        case kProductKmxD:
        case kProductKmxD11:
        case kProductKmxDF: return true;
        default: return false;
    }
}

// Decides who gets the one-sentence identity, the mode command and the list by sentences.
bool isKmxDFamily(int product) {
    return product == kProductKmxD || product == kProductKmxD11 || product == kProductKmxDF;
}

// Products without a case of their own, unknown ones included, keep the defaults of Identity and
// differ only in the product number.
Identity defaultIdentity(int product) {
    Identity id;
    id.product = product;
    switch (product) {
        case kProductKmxB:
            id.firmware = 115;  // 1.15
            id.hardwareVersion = 110;
            id.secondaryVersion = 1002;  // bootloader 1.002
            id.auxiliaryVersion = 105;
            id.serialNumber = 40871;
            id.firmwareBuild = {2009, 6, 23, 14, 2, 51};
            id.secondaryBuild = {2007, 10, 1, 9, 0, 12};
            break;
        case kProductKmxC:
        case kProductPvxA:
        case kProductKmxCT:
            id.firmware = 312;  // 3.12
            id.hardwareVersion = 200;
            id.secondaryVersion = 1020;
            id.auxiliaryVersion = 100;
            // Adding the product number gives the three products that share this case different
            // serial numbers.
            id.serialNumber = 120554 + static_cast<uint32_t>(product);
            id.firmwareBuild = {2014, 2, 11, 11, 45, 3};
            id.secondaryBuild = {2012, 8, 30, 17, 20, 0};
            break;
        default: break;  // the KMX-D values of Identity
    }
    return id;
}

// ---------------------------------------------------------------- firmware lines

void Unit::feedFirmware(uint8_t b) {
    std::string line;
    if (!collectLine(b, true, &line)) return;
    if (stage_ == Stage::MemoryTestOverlay) {
        // The test overlay listens only for a bootloader start.
        handleAccessCode(line);
        return;
    }
    handleFirmwareLine(line);
}

void Unit::handleFirmwareLine(const std::string &line) {
    // Must come before the checksum test: a bootloader start is accepted without a checksum. A
    // wrong access code also ends here.
    if (handleAccessCode(line)) return;
    log("<- " + printable(line));
    ParsedLine parsed = parseLine(line);
    if (parsed.check != FrameCheck::Good) {
        log(parsed.check == FrameCheck::Missing ? "   no checksum, ignored" : "   bad checksum, ignored");
        return;
    }
    Fields f = splitFields(parsed.body);
    size_t n = 0;
    const Command *commands = firmwareCommands(&n);
    // Tags are compared whole and are all different, so the order of the table does not matter.
    // Handlers get every field and check the number of fields themselves.
    for (size_t i = 0; i < n; ++i) {
        if (f[0] != commands[i].tag) continue;
        (this->*commands[i].handle)(f);
        return;
    }
    log("   not a command of this unit, ignored");
}

// The tool's commands, matched on the whole tag. Worked examples (bodies):
//   "PQVRRPC"                      -> the port configuration, "PQVRIHP,..."
//   "PQVRRCP,<42 hex digits>"      -> stored, "PQVRACP"; "PQVRRCQ,..." the same
//                                     for this session only, "PQVRACQ"
//   "PQVRRHI"                      -> the identity, "PQVRIHS,..." (and "PQVRIHN")
//   "PQVRRCN,01"                   -> autoswitch, "PQVRACN"
//   "PQVRRIL"                      -> the inclusion image, "PQVRIHI,..." lines
//   "PQVRRCI,01" / ",02..." / ",03..." -> erase, line, CRC; "PQVRACI" each
//   "PQVRRCT,905F0100"             -> running time 90000 s (0x00015F90, sent
//                                     least significant byte first), no answer
//   "PQVRRCE,01"                   -> working EEPROM reset, no answer
//   "PQVRRRM"                      -> end of session, no answer
const Unit::Command *Unit::firmwareCommands(size_t *count) {
    static const Command commands[] = {
        {"PQVRRPC", &Unit::onPortConfigRequest},   {"PQVRRCP", &Unit::onSetConfig},
        {"PQVRRCQ", &Unit::onSessionConfig},       {"PQVRRRM", &Unit::onEndSession},
        {"PQVRRHI", &Unit::onHardwareInfoRequest}, {"PQVRRCN", &Unit::handleMode},
        {"PQVRRIL", &Unit::onInclusionRequest},    {"PQVRRCI", &Unit::handleInclusion},
        {"PQVRRCT", &Unit::onSetUpTime},           {"PQVRRCE", &Unit::onResetEeprom},
    };
    *count = sizeof commands / sizeof commands[0];
    return commands;
}

void Unit::onPortConfigRequest(const Fields &) { sendPortConfig(); }
void Unit::onSetConfig(const Fields &f) { handleSetConfig(f, false); }
void Unit::onSessionConfig(const Fields &f) { handleSetConfig(f, true); }
void Unit::onHardwareInfoRequest(const Fields &) { sendHardwareInfo(); }
void Unit::onInclusionRequest(const Fields &) { sendInclusionImage(); }

void Unit::onEndSession(const Fields &) {
    // Only the session's switch is cleared; P-code output stays on if the stored configuration
    // enables it.
    sessionPcode_ = false;
    log("   session ended");
}

void Unit::onSetUpTime(const Fields &f) {
    // For "905F0100" the four terms below give 0x90, 0x5F00, 0x010000 and 0, together 0x00015F90.
    // A malformed number changes nothing.
    uint32_t swapped = 0;
    if (f.size() == 2 && parseHexNumber(f[1], swapped)) {
        // The counter comes least significant byte first.
        uint32_t seconds =
            (swapped >> 24) | ((swapped >> 8) & 0xFF00u) | ((swapped << 8) & 0xFF0000u) | (swapped << 24);
        setUpTime(seconds);
        log(format("   running time set to %u s", seconds));
    }
}

void Unit::onResetEeprom(const Fields &f) {
    if (f.size() == 2 && f[1] == "01") {
        // Working EEPROM back to factory values; port 0 keeps its rate so that
        // the link survives.
        uint8_t port0 = options_.config.baudCode[0];
        options_.config = PortConfig{};
        options_.config.baudCode[0] = port0;
        // Mode and port configuration are all that is reset; inclusion list, counters and the
        // session's P-code switch stay.
        options_.mode = 0;
        log("   working EEPROM reset");
    }
}

// ---------------------------------------------------------------- firmware exchanges

void Unit::sendHardwareInfo() {
    const Identity &id = options_.identity;
    std::string head = format("PQVRIHS,%X,", id.serialNumber);
    std::string prod = format("%X", static_cast<unsigned>(id.product));
    std::string counters;
    // Each counter brings its own leading comma, so the string can be appended behind any field.
    for (size_t i = 0; i < id.counters.size(); ++i) counters += format(",%X", id.counters[i]);
    if (id.product == kProductKmxB) {
        emitSentence(head + "1," + prod +
                     format(",%X,%s,%s,%X,%X,%s,%s", id.hardwareVersion, monthDayYear(id.firmwareBuild).c_str(),
                            clockText(id.firmwareBuild).c_str(), id.firmware, id.secondaryVersion,
                            monthDayYear(id.secondaryBuild).c_str(), clockText(id.secondaryBuild).c_str()));
        emitSentence(head + "2," + prod + format(",0,%X", id.auxiliaryVersion) + counters +
                     format(",%X", upTimeSeconds()));
    } else if (isKmxDFamily(id.product)) {
        const BuildStamp &a = id.firmwareBuild;
        const BuildStamp &b = id.secondaryBuild;
        emitSentence(head + "1," + prod +
                     format(",%X,%X,%X,%X,%X,%X,%X,%X", id.hardwareVersion, excelDateU16(a.year, a.month, a.day),
                            excelTimeU16(a.hour, a.minute, a.second), id.firmware, excelDateU16(b.year, b.month, b.day),
                            excelTimeU16(b.hour, b.minute, b.second), id.auxiliaryVersion, upTimeSeconds()));
        // The same firmware limit as in handleMode(): a unit that cannot take a mode does not
        // report one.
        if (id.firmware >= 1080)
            emitSentence(format("PQVRIHN,%X,1,%02X", id.unitId, static_cast<unsigned>(options_.mode)));
    } else if (isKnownProduct(id.product)) {
        emitSentence(head + "6," + prod +
                     format(",%X,%s,%s,%X,%s,%s,%X,%X", id.hardwareVersion, monthDayYear(id.firmwareBuild).c_str(),
                            clockText(id.firmwareBuild).c_str(), id.firmware, monthDayYear(id.secondaryBuild).c_str(),
                            clockText(id.secondaryBuild).c_str(), id.secondaryVersion, id.auxiliaryVersion));
        emitSentence(head + "7," + prod + counters + format(",%X", upTimeSeconds()));
    }
}

void Unit::sendPortConfig() { emitSentence(format("PQVRIHP,%X,1,15,", options_.identity.unitId) + configHex()); }

void Unit::handleSetConfig(const std::vector<std::string_view> &f, bool session) {
    std::vector<uint8_t> v;
    // 42 digits are 21 bytes: nine priorities, nine baud codes and three switches. The indexes
    // below rely on this length.
    if (f.size() != 2 || f[1].size() != 42 || !parseHexBytes(f[1], v)) {
        log("   malformed configuration, not acknowledged");
        return;
    }
    std::bitset<9> seen;
    for (size_t i = 0; i < 9; ++i) {
        // Nine values, none above 8 and none repeated, can only be 0 to 8 once each; 0,1,1 fails
        // at the third. The range test must stand first, because bitset::test throws for a
        // position outside the set.
        if (v[i] > 8 || seen.test(v[i])) {
            log("   bad priority list, not acknowledged");
            return;
        }
        seen.set(v[i]);
        if (v[9 + i] > 7) {
            log("   bad baud code, not acknowledged");
            return;
        }
    }
    if (v[18] > 1 || v[19] > 1 || v[20] > 1) {
        log("   bad switch value, not acknowledged");
        return;
    }
    // The whole configuration has been checked by now, although a session request uses only byte
    // 18. Switching off here does not override a stored P-code enable, as pcodeOutput() accepts
    // either.
    if (session) {
        // The session request only switches the P-code output for this session;
        // the stored configuration stays as it is.
        sessionPcode_ = v[18] == 1;
        log(sessionPcode_ ? "   P-code output on for this session" : "   P-code output off for this session");
        sendAck("PQVRACQ");
        return;
    }
    PortConfig c;
    std::copy(v.begin(), v.begin() + 9, c.priority.begin());
    std::copy(v.begin() + 9, v.begin() + 18, c.baudCode.begin());
    c.pcodeEnable = v[18];
    c.duplicateDelete = v[19];
    c.cloneMode = v[20];
    // Read before the new configuration overwrites it, to tell below whether the rate changes.
    int oldCode = options_.config.baudCode[0];
    if (faultPlan_.takeHoldOther(kHoldPortConfig)) {
        // Port 0 keeps the rate sent, so that the link survives.
        c.duplicateDelete ^= 1;
        log("   (holds duplicate deletion the other way, on command)");
    }
    options_.config = c;
    options_.identity.counters[2]++;
    log("   configuration stored");
    // Must be queued before the rate change is recorded, so that produced_ already counts it.
    sendAck("PQVRACP");
    if (c.baudCode[0] != oldCode) {
        // Port 0 changes its rate once the acknowledgement has left.
        rateChanges_.push_back({produced_, c.baudCode[0]});
        log(format("   port 0 now runs at %d", baudRateForCode(c.baudCode[0])));
    }
}

void Unit::handleMode(const std::vector<std::string_view> &f) {
    const Identity &id = options_.identity;
    if (!isKmxDFamily(id.product) || id.firmware < 1080) {
        log("   operating mode not supported by this unit/firmware");
        return;
    }
    uint32_t mode = 0;
    // The command accepts only 00 and 01; mode 2 is refused here and has to be set through
    // setMode().
    if (f.size() != 2 || f[1].size() != 2 || !parseHexNumber(f[1], mode) || mode > 1) {
        log("   bad operating mode, not acknowledged");
        return;
    }
    if (faultPlan_.takeHoldOther(kHoldMode)) {
        log("   (keeps its mode, on command)");
    } else {
        options_.mode = static_cast<int>(mode);
        log(mode == 0 ? "   mode: combiner" : "   mode: autoswitch");
    }
    // Acknowledged even when the mode was held back, which is the point of that fault: the tool
    // finds out only by reading the mode again.
    sendAck("PQVRACN");
}

// Takes a list in three steps: 01 blanks the staging copy, 02 fills one line of 16 bytes, 03
// checks and stores it. Until the last step succeeds, image_ keeps filtering with the old list, so
// a broken-off transfer does no damage.
void Unit::handleInclusion(const std::vector<std::string_view> &f) {
    const Identity &id = options_.identity;
    if (!isKmxDFamily(id.product) || id.firmware < 1070) {
        log("   inclusion list by sentences not supported by this unit/firmware");
        return;
    }
    std::vector<uint8_t> v;
    if (f.size() != 2 || !parseHexBytes(f[1], v) || v.empty()) {
        log("   malformed inclusion command, not acknowledged");
        return;
    }
    switch (v[0]) {
        case 1:
            if (v.size() != 1) break;
            staging_.fill(0xFF);
            // Opens the transfer; lines and the validation are refused until this is set.
            stagingErased_ = true;
            log("   inclusion list erased");
            sendAck("PQVRACI");
            return;
        case 2: {
            if (v.size() != 19) break;
            unsigned line = v[1] | (v[2] << 8);
            if (!stagingErased_) {
                log("   line before erase, not acknowledged");
                return;
            }
            if (line > 510) {
                log("   line number out of range, not acknowledged");
                return;
            }
            std::copy(v.begin() + 3, v.end(), staging_.begin() + static_cast<long>(line) * 16);
            sendAck("PQVRACI");
            return;
        }
        case 3: {
            if (v.size() != 3) break;
            if (!stagingErased_) {
                log("   validation before erase, not acknowledged");
                return;
            }
            // Unlike the line number, the CRC comes high byte first.
            uint16_t given = static_cast<uint16_t>((v[1] << 8) | v[2]);
            uint16_t computed = imageCrc(staging_);
            if (given != computed) {
                log(format("   CRC %04X does not match the image's %04X, list not stored", given, computed));
                // The staged lines stay open after a mismatch, so the tool can send lines again
                // and repeat the validation without a new erase.
                return;
            }
            // The CRC sent goes into the last two bytes only once it has matched the computed one,
            // so that the stored image carries it.
            staging_[kImageSize - 2] = v[1];
            staging_[kImageSize - 1] = v[2];
            // The unit filters its inputs through the directory, so it keeps
            // only an image whose directory and pointers it can walk.
            Selection walked;
            if (!readImage(staging_, walked)) {
                log("   inclusion list directory inconsistent, list not stored");
                return;
            }
            if (faultPlan_.takeHoldOther(kHoldInclusion))
                log("   (keeps its old list, on command)");
            else
                image_ = staging_;
            // Closes the transfer, also when the old list was kept on command; the next list has
            // to begin with an erase.
            stagingErased_ = false;
            options_.identity.counters[1]++;
            log("   inclusion list validated and stored");
            sendAck("PQVRACI");
            return;
        }
        // Known commands of the wrong length break out of the switch and meet the same refusal as
        // unknown ones.
        default: break;
    }
    log("   malformed inclusion command, not acknowledged");
}

void Unit::sendInclusionImage() {
    int product = options_.identity.product;
    if (product != kProductKmxB && !isKmxDFamily(product)) {
        log("   this unit has no inclusion list");
        return;
    }
    // An unprogrammed unit still sends its first (empty) line.
    int lines = std::max(usedImageLines(image_), 1);
    for (int n = 0; n < lines; ++n) {
        std::string body = format("PQVRIHI,%02X,", n) + hexBytes(&image_[static_cast<size_t>(n) * 16], 16);
        // The line's inner checksum covers the tag, the line number and the data, and is computed
        // before it is itself appended.
        body += format(",%02X", nmeaChecksum(body));
        emitSentence(body, options_.logTraffic);
    }
    // The closing sentence mixes number bases: three lines give 30 (48 bytes in hex), then the CRC
    // in decimal, then 03.
    emitSentence(format("PQVRIHI,%X,%u,%02X", lines * 16, storedImageCrc(image_), lines));
    log(format("   inclusion list sent, %d lines", lines));
}

// The stored configuration in the order of the configuration reply.
std::string Unit::configHex() const {
    const PortConfig &c = options_.config;
    uint8_t values[21];
    std::copy(c.priority.begin(), c.priority.end(), values);
    std::copy(c.baudCode.begin(), c.baudCode.end(), values + 9);
    values[18] = c.pcodeEnable;
    values[19] = c.duplicateDelete;
    values[20] = c.cloneMode;
    return hexBytes(values, 21);
}

}  // namespace kmxsim
