#include "sim/unit.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "sim/protocol.h"

namespace kmxsim {

namespace {

constexpr uint8_t kReplyOverlayStarted = 0xD0;
constexpr uint8_t kCmdErase = 0xD2;
constexpr uint8_t kReplyEraseDone = 0xD3;
constexpr uint8_t kCmdData = 0xD8;
constexpr uint8_t kReplyWritten = 0xD9;
constexpr uint8_t kReplyLine = 0xDB;
constexpr uint8_t kCmdClose = 0xE0;
constexpr uint8_t kReplyClosed = 0xE1;
constexpr char kGood = 'G';
constexpr char kBad = 'B';

constexpr uint32_t kFlashImageBase = 0xFF8000;  // sector SA2 holds the inclusion list
constexpr int kInclusionSector = 1;
constexpr uint64_t kEraseTimeMs = 350;
constexpr size_t kMaxLine = 200;
constexpr uint32_t kOverlayStart = 0x0280;
// The Programming Overlay reaches to about 0x08B0, the Memory Test Overlay to
// about 0x0717: an overlay whose code reaches this address is the former.
constexpr uint32_t kProgrammingOverlayReach = 0x0800;
constexpr uint32_t kEntryVector = 0xFFFFDC;  // both overlays carry 4 bytes here
constexpr double kTrafficLoad = 0.4;         // share of each channel's capacity in use

std::string printable(std::string_view bytes) {
    std::string out;
    for (char c : bytes) {
        auto b = static_cast<uint8_t>(c);
        if (b == '\r')
            out += "\\r";
        else if (b == '\n')
            out += "\\n";
        else if (b < 0x20 || b >= 0x7F)
            out += format("\\x%02X", b);
        else
            out += c;
    }
    return out;
}

std::string monthDayYear(const BuildStamp &s) {
    static constexpr const char *kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    int m = std::clamp(s.month, 1, 12);
    return format("%s %02d %04d", kMonths[m - 1], s.day, s.year);
}

std::string clockText(const BuildStamp &s) { return format("%02d:%02d:%02d", s.hour, s.minute, s.second); }

int inputBufferLength(int product) {
    if (product == kProductKmxB) return 2880;
    if (isKmxDFamily(product)) return 120;
    return 90;
}

}  // namespace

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

bool isKmxDFamily(int product) {
    return product == kProductKmxD || product == kProductKmxD11 || product == kProductKmxDF;
}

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
            id.serialNumber = 120554 + static_cast<uint32_t>(product);
            id.firmwareBuild = {2014, 2, 11, 11, 45, 3};
            id.secondaryBuild = {2012, 8, 30, 17, 20, 0};
            break;
        default: break;  // the KMX-D values of Identity
    }
    return id;
}

Unit::Unit(const UnitOptions &options) : options_(options), traffic_(options.seed) {
    outCode_ = inCode_ = options_.config.baudCode[0];
    upTimeBase_ = options_.identity.upTimeSeconds;
    if (options_.blankInclusionList) {
        image_.fill(0xFF);
    } else {
        buildImage(selectAll(), image_);
    }
    staging_.fill(0xFF);
}

// ---------------------------------------------------------------- output

void Unit::log(const std::string &text) {
    if (log_) log_(now_, text);
}

void Unit::emit(std::string_view bytes) {
    if (silent()) return;
    out_.append(bytes.data(), bytes.size());
    produced_ += bytes.size();
    outBytesWindow_ += static_cast<uint32_t>(bytes.size());
}

void Unit::emitSentence(const std::string &body, bool logIt) {
    bool corrupt = false;
    if (badChecksums_ != 0) {
        corrupt = true;
        if (badChecksums_ > 0) --badChecksums_;
    }
    std::string framed = frameSentence(body, corrupt);
    if (logIt && !silent()) log("-> " + printable(framed));
    emit(framed);
}

bool Unit::takeAck() {
    if (passAcks_ > 0) {
        --passAcks_;
        return true;
    }
    if (dropAcks_ > 0) {
        --dropAcks_;
        log("   (acknowledgement dropped on command)");
        return false;
    }
    return true;
}

bool Unit::takeDone() {
    if (dropDone_ > 0) {
        --dropDone_;
        log("   (closing byte dropped on command)");
        return false;
    }
    return takeAck();
}

void Unit::sendAck(const char *tag) {
    if (takeAck()) emitSentence(tag);
}

// Switches to every rate change whose byte has been handed out.
void Unit::applyDueRateChanges() {
    for (auto it = rateChanges_.begin(); it != rateChanges_.end();) {
        if (it->atByte <= taken_) {
            outCode_ = inCode_ = it->code;
            it = rateChanges_.erase(it);
        } else {
            ++it;
        }
    }
}

std::string Unit::takeOutput(size_t max) {
    // Never hand out bytes across a rate change, so that the transport can pace
    // each chunk at one rate.
    applyDueRateChanges();
    size_t n = std::min(max, out_.size());
    if (!rateChanges_.empty()) n = std::min<size_t>(n, static_cast<size_t>(rateChanges_.front().atByte - taken_));
    std::string chunk = out_.substr(0, n);
    out_.erase(0, n);
    taken_ += n;
    applyDueRateChanges();
    return chunk;
}

int Unit::outputBaudRate() const { return baudRateForCode(outCode_); }
int Unit::inputBaudRate() const { return baudRateForCode(inCode_); }

// ---------------------------------------------------------------- settings

void Unit::setIdentity(const Identity &identity) {
    options_.identity = identity;
    upTimeBase_ = identity.upTimeSeconds;
    upTimeBaseMs_ = now_;
}

void Unit::setUpTime(uint32_t seconds) {
    upTimeBase_ = seconds;
    upTimeBaseMs_ = now_;
}

uint32_t Unit::upTimeSeconds() const { return upTimeBase_ + static_cast<uint32_t>((now_ - upTimeBaseMs_) / 1000); }

void Unit::setPortBaudCode(int code) {
    if (baudRateForCode(code) <= 0) return;
    options_.config.baudCode[0] = static_cast<uint8_t>(code);
    rateChanges_.clear();
    outCode_ = inCode_ = code;
}

void Unit::setChannelBaudCode(int channel, int code) {
    if (channel < 1 || channel > 8 || code < 0 || code > 7) return;
    options_.config.baudCode[static_cast<size_t>(channel)] = static_cast<uint8_t>(code);
}

void Unit::goSilent(uint64_t ms) {
    if (ms == 0)
        silentUntil_ = 0;
    else if (ms == UINT64_MAX)
        silentUntil_ = UINT64_MAX;
    else
        silentUntil_ = now_ + ms;
}

bool Unit::silent() const { return silentUntil_ != 0 && now_ < silentUntil_; }

bool Unit::passes(int channel, const std::string &formatter) const {
    if (channel < 0 || channel >= kImageChannels) return false;
    Selection sel;
    if (!readImage(image_, sel)) return false;
    const auto &ch = sel[static_cast<size_t>(channel)];
    if (formatter == "P") return ch.proprietary;
    int idx = sentenceIndex(formatter);
    return idx >= 0 && ch.sentence[static_cast<size_t>(idx)];
}

void Unit::restartFirmware() {
    stage_ = Stage::Firmware;
    sessionPcode_ = false;
    inLine_ = false;
    line_.clear();
    lastStatusMs_ = now_;
    windowStartMs_ = now_;
    inBytes_.fill(0);
    outBytesWindow_ = combinedBytesWindow_ = 0;
    combinedQueued_ = combinedCarried_ = 0.0;
    credit_.fill(0.0);
    lastIciChannel_ = 0;
    erasePending_ = false;
    log("   firmware started");
}

std::string Unit::describe() const {
    static constexpr const char *kStages[] = {"firmware", "bootloader", "programming-overlay", "memory-test-overlay"};
    return format(
               "product=%d firmware=%u unit-id=%X baud=%d stage=%s pcode=%s mode=%d uptime=%u silent=%s "
               "drop-acks=%d pass-acks=%d drop-done=%d status-b=%d bad-checksums=%d faults=%X pending=%zu "
               "combined-dropped=%llu",
               options_.identity.product, options_.identity.firmware, options_.identity.unitId, outputBaudRate(),
               kStages[static_cast<int>(stage_)], pcodeOutput() ? "on" : "off", options_.mode, upTimeSeconds(),
               silent() ? "yes" : "no", dropAcks_, passAcks_, dropDone_, statusB_, badChecksums_, faults_, out_.size(),
               static_cast<unsigned long long>(combinedDropped_)) +
           " config=" + configHex() + describeInclusion();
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

// " inclusion-crc=XXXX incl0=... incl4=...": per channel "all" (every
// sentence and the proprietary ones), "none", or the names passed joined
// by '+', "P" last for the proprietary sentences; "invalid" when the stored
// image's CRC or directory does not hold.
std::string Unit::describeInclusion() const {
    std::string text = format(" inclusion-crc=%04X", storedImageCrc(image_));
    Selection selection;
    if (storedImageCrc(image_) != imageCrc(image_) || !readImage(image_, selection)) return text + " incl=invalid";
    for (size_t c = 0; c < selection.size(); ++c) {
        const ChannelSelection &ch = selection[c];
        bool all = ch.proprietary, none = !ch.proprietary;
        for (bool f : ch.sentence) {
            all = all && f;
            none = none && !f;
        }
        std::string names;
        if (all) names = "all";
        if (none) names = "none";
        if (!all && !none) {
            for (size_t i = 0; i < ch.sentence.size(); ++i)
                if (ch.sentence[i]) names += std::string(names.empty() ? "" : "+") + sentenceNames()[i];
            if (ch.proprietary) names += names.empty() ? "P" : "+P";
        }
        text += format(" incl%zu=", c) + names;
    }
    return text;
}

// ---------------------------------------------------------------- time

void Unit::tick(uint64_t nowMs) {
    if (nowMs < now_) return;
    uint64_t dt = nowMs - now_;
    now_ = nowMs;
    if (silentUntil_ != 0 && silentUntil_ != UINT64_MAX && now_ >= silentUntil_) silentUntil_ = 0;
    switch (stage_) {
        case Stage::Firmware:
            runStatus();
            if (options_.traffic) runTraffic(dt);
            break;
        case Stage::Bootloader:
            if (now_ - lastInputMs_ > options_.bootTimeoutMs) restartFirmware();
            break;
        case Stage::ProgrammingOverlay:
            if (erasePending_ && now_ >= eraseDoneAt_) {
                erasePending_ = false;
                image_.fill(0xFF);
                log("-> \\xD3 (sector erased)");
                emit(std::string(1, static_cast<char>(kReplyEraseDone)));
            }
            if (!erasePending_ && now_ - lastInputMs_ > options_.bootTimeoutMs) restartFirmware();
            break;
        case Stage::MemoryTestOverlay: runMemTest(); break;
    }
}

// ---------------------------------------------------------------- input

void Unit::feed(std::string_view bytes) {
    if (silent()) return;
    lastInputMs_ = now_;
    inBytes_[0] += static_cast<uint32_t>(bytes.size());
    for (char c : bytes) {
        auto b = static_cast<uint8_t>(c);
        switch (stage_) {
            case Stage::Firmware:
            case Stage::MemoryTestOverlay: feedFirmware(b); break;
            case Stage::Bootloader: feedBootloader(b); break;
            case Stage::ProgrammingOverlay: feedOverlay(b); break;
        }
    }
}

// Collects the bytes of one line from its '$'. Returns true with the line
// in `line` once its end arrives; a CR ends the line only where crEnds is
// set (elsewhere it is dropped). An overlong line is thrown away.
bool Unit::collectLine(uint8_t b, bool crEnds, std::string *line) {
    if (b == '$') {
        line_.assign(1, '$');
        inLine_ = true;
        return false;
    }
    if (!inLine_) return false;
    if (b == '\n' || (b == '\r' && crEnds)) {
        inLine_ = false;
        line->swap(line_);
        line_.clear();
        return true;
    }
    if (b == '\r') return false;
    if (line_.size() >= kMaxLine) {
        inLine_ = false;
        line_.clear();
        return false;
    }
    line_ += static_cast<char>(b);
    return false;
}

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

void Unit::feedBootloader(uint8_t b) {
    // "PQVRIOC" and the start command end in CR LF, overlay lines in LF.
    std::string line;
    if (collectLine(b, false, &line)) handleBootloaderLine(line);
}

void Unit::feedOverlay(uint8_t b) {
    if (inLine_ && line_.size() == 1 && b == kCmdClose) {
        inLine_ = false;
        line_.clear();
        log("<- $\\xE0");
        handleProgrammingClose();
        return;
    }
    std::string line;
    if (collectLine(b, false, &line)) handleProgrammingLine(line);
}

bool Unit::handleAccessCode(const std::string &line) {
    static constexpr std::string_view kStart = "$PQVRRCO,";
    if (line.compare(0, kStart.size(), kStart) != 0) return false;
    log("<- " + printable(line));
    std::string code = line.substr(kStart.size());
    size_t star = code.find('*');
    if (star != std::string::npos) code.resize(star);
    if (code != options_.accessCode) {
        log("   wrong access code, bootloader not started");
        return true;
    }
    stage_ = Stage::Bootloader;
    sessionPcode_ = false;
    erasePending_ = false;
    lastInputMs_ = now_;
    clearLoaded();
    log("   bootloader started");
    sendAck("PQVRACO");
    return true;
}

void Unit::handleFirmwareLine(const std::string &line) {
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
    sessionPcode_ = false;
    log("   session ended");
}

void Unit::onSetUpTime(const Fields &f) {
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
        options_.mode = 0;
        log("   working EEPROM reset");
    }
}

// ---------------------------------------------------------------- firmware exchanges

std::string Unit::fmtValue(uint32_t v) const {
    return options_.identity.product == kProductKmxB ? format("%u", v) : format("%X", v);
}

void Unit::sendHardwareInfo() {
    const Identity &id = options_.identity;
    std::string head = format("PQVRIHS,%X,", id.serialNumber);
    std::string prod = format("%X", static_cast<unsigned>(id.product));
    std::string counters;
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
    if (f.size() != 2 || f[1].size() != 42 || !parseHexBytes(f[1], v)) {
        log("   malformed configuration, not acknowledged");
        return;
    }
    std::bitset<9> seen;
    for (size_t i = 0; i < 9; ++i) {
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
    int oldCode = options_.config.baudCode[0];
    options_.config = c;
    options_.identity.counters[2]++;
    log("   configuration stored");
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
    if (f.size() != 2 || f[1].size() != 2 || !parseHexNumber(f[1], mode) || mode > 1) {
        log("   bad operating mode, not acknowledged");
        return;
    }
    options_.mode = static_cast<int>(mode);
    log(mode == 0 ? "   mode: combiner" : "   mode: autoswitch");
    sendAck("PQVRACN");
}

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
            uint16_t given = static_cast<uint16_t>((v[1] << 8) | v[2]);
            uint16_t computed = imageCrc(staging_);
            if (given != computed) {
                log(format("   CRC %04X does not match the image's %04X, list not stored", given, computed));
                return;
            }
            staging_[kImageSize - 2] = v[1];
            staging_[kImageSize - 1] = v[2];
            // The unit filters its inputs through the directory, so it keeps
            // only an image whose directory and pointers it can walk.
            Selection walked;
            if (!readImage(staging_, walked)) {
                log("   inclusion list directory inconsistent, list not stored");
                return;
            }
            image_ = staging_;
            stagingErased_ = false;
            options_.identity.counters[1]++;
            log("   inclusion list validated and stored");
            sendAck("PQVRACI");
            return;
        }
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
        body += format(",%02X", nmeaChecksum(body));
        emitSentence(body, options_.logTraffic);
    }
    emitSentence(format("PQVRIHI,%X,%u,%02X", lines * 16, storedImageCrc(image_), lines));
    log(format("   inclusion list sent, %d lines", lines));
}

// ---------------------------------------------------------------- status and traffic

void Unit::runStatus() {
    if (options_.statusIntervalMs == 0 || now_ - lastStatusMs_ < options_.statusIntervalMs) return;
    lastStatusMs_ = now_;
    uint64_t window = std::max<uint64_t>(1, now_ - windowStartMs_);
    for (size_t c = 0; c < 5; ++c) inRate_[c] = static_cast<uint32_t>(inBytes_[c] * 1000ULL / window);
    outRate_ = static_cast<uint32_t>(outBytesWindow_ * 1000ULL / window);
    combinedRate_ = static_cast<uint32_t>(combinedBytesWindow_ * 1000ULL / window);
    inBytes_.fill(0);
    outBytesWindow_ = combinedBytesWindow_ = 0;
    windowStartMs_ = now_;
    for (size_t c = 0; c < 5; ++c) rateHistory_[c][historyPos_] = inRate_[c];
    historyPos_ = (historyPos_ + 1) % 10;

    if (!pcodeOutput()) return;
    const Identity &id = options_.identity;
    int product = id.product;
    uint32_t total = 0;
    for (uint32_t r : inRate_) total += r;
    int bufLen = inputBufferLength(product);
    auto level = [&](size_t c) -> uint32_t {
        int code = options_.config.baudCode[c];
        uint32_t capacity = static_cast<uint32_t>(std::max(1, baudRateForCode(code) / 10));
        return std::min<uint32_t>(static_cast<uint32_t>(bufLen),
                                  inRate_[c] * static_cast<uint32_t>(bufLen) / (capacity * 4));
    };
    size_t queueCap = std::max<size_t>(512, static_cast<size_t>(outputBaudRate() / 10));
    uint32_t usedPct = static_cast<uint32_t>(std::min<size_t>(100, out_.size() * 100 / queueCap));
    uint32_t combinedPct =
        static_cast<uint32_t>(std::min(100.0, combinedQueued_ * 100.0 / combinedBufferBytes(options_.config)));
    std::string head = format("PQVRISS,%X,", id.unitId);
    std::string prod = format(",%X", static_cast<unsigned>(product));
    bool logIt = options_.logTraffic;
    if (product == kProductKmxB) {
        std::string t1 = head + "1" + prod, t2 = head + "2" + prod;
        for (size_t i = 0; i < 9; ++i) t1 += "," + fmtValue(i < 5 ? inRate_[i] : 0);
        // Output 0 is port 0 (RS-232), output 1 the combined output.
        t1 += "," + fmtValue(outRate_) + "," + fmtValue(combinedRate_);
        for (size_t i = 0; i < 9; ++i) t2 += "," + fmtValue(i < 5 ? level(i) : 0);
        uint32_t outLevel = static_cast<uint32_t>(std::min<size_t>(2048, out_.size()));
        t2 += "," + fmtValue(outLevel) + "," + fmtValue(combinedPct * 2048 / 100);
        emitSentence(t1, logIt);
        emitSentence(t2, logIt);
    } else if (isKnownProduct(product)) {
        std::string t3 = head + "3" + prod, t4 = head + "4" + prod, t5 = head + "5" + prod;
        for (size_t i = 0; i < 10; ++i) t3 += "," + fmtValue(i < 5 ? inRate_[i] : (i == 9 ? total : 0));
        t3 += "," + fmtValue(outRate_) + "," + fmtValue(combinedRate_) + "," + fmtValue(0);
        uint32_t totalLevel = 0;
        for (size_t i = 0; i < 10; ++i) {
            uint32_t l = i < 5 ? level(i) : 0;
            totalLevel += l;
            t4 += "," + fmtValue(i == 9 ? std::min<uint32_t>(totalLevel, static_cast<uint32_t>(bufLen)) : l);
        }
        t4 += "," + fmtValue(usedPct) + "," + fmtValue(combinedPct) + "," + fmtValue(0);
        if (isKmxDFamily(product)) {
            // The KMX-D reports free output space as a percentage.
            t4 += "," + fmtValue(100 - usedPct) + "," + fmtValue(100 - combinedPct) + "," + fmtValue(100);
        } else {
            // The others report free bytes of their small output buffers.
            uint32_t len0 = 31, len1 = id.firmware < 310 ? 7 : 4;
            t4 += "," + fmtValue(len0 - len0 * usedPct / 100) + "," + fmtValue(len1 - len1 * combinedPct / 100) + "," +
                  fmtValue(len1);
        }
        for (size_t i = 0; i < 9; ++i) {
            uint32_t peak = 0, sum = 0;
            if (i < 5)
                for (uint32_t r : rateHistory_[i]) {
                    peak = std::max(peak, r);
                    sum += r;
                }
            t5 += "," + fmtValue(peak);
            (void)sum;
        }
        for (size_t i = 0; i < 9; ++i) {
            uint32_t sum = 0;
            if (i < 5)
                for (uint32_t r : rateHistory_[i]) sum += r;
            t5 += "," + fmtValue(sum / 10);
        }
        emitSentence(t3, logIt);
        emitSentence(t4, logIt);
        emitSentence(t5, logIt);
    }
    if (faults_ != 0) {
        auto flag = [&](unsigned bit) { return (faults_ & bit) ? "01" : "00"; };
        std::string body = format("PQVRIES,%X,%X", id.unitId, static_cast<unsigned>(product));
        if (product == kProductKmxB)
            body += format(",%s,%s,%s", flag(kFaultEeprom), flag(kFaultRam), flag(kFaultUart));
        else
            body += format(",%s,%s", flag(kFaultEeprom), flag(kFaultWatchdog));
        emitSentence(body);
    }
}

// A quarter of a second of the combined output, at least one long sentence.
double Unit::combinedBufferBytes(const PortConfig &config) {
    return std::max(164.0, std::max(0, baudRateForCode(config.baudCode[1])) / 10.0 * 0.25);
}

void Unit::runTraffic(uint64_t dtMs) {
    size_t queueCap = std::max<size_t>(512, static_cast<size_t>(outputBaudRate() / 10));
    double combinedCapacity = std::max(0, baudRateForCode(options_.config.baudCode[1])) / 10.0;
    double combinedBuffer = combinedBufferBytes(options_.config);
    double drained = std::min(combinedQueued_, static_cast<double>(dtMs) * combinedCapacity / 1000.0);
    combinedQueued_ -= drained;
    combinedCarried_ += drained;
    auto carried = static_cast<uint32_t>(combinedCarried_);
    combinedBytesWindow_ += carried;
    combinedCarried_ -= carried;
    for (size_t ch = 1; ch <= 4; ++ch) {
        double capacity = std::max(0, baudRateForCode(options_.config.baudCode[ch])) / 10.0;
        credit_[ch] = std::min(credit_[ch] + static_cast<double>(dtMs) * capacity * kTrafficLoad / 1000.0,
                               capacity * 0.5 + 100.0);
    }
    Selection sel;
    bool haveSel = readImage(image_, sel);
    for (int round = 0; round < 200; ++round) {
        bool any = false;
        for (int i = 0; i < 4; ++i) {
            int ch = 1 + (trafficTurn_ + i) % 4;
            auto c = static_cast<size_t>(ch);
            if (nextSentence_[c].empty()) nextSentence_[c] = traffic_.next(ch, now_);
            const std::string &s = nextSentence_[c];
            if (credit_[c] < static_cast<double>(s.size())) continue;
            credit_[c] -= static_cast<double>(s.size());
            inBytes_[c] += static_cast<uint32_t>(s.size());
            any = true;
            std::string fmt = Traffic::formatterOf(s);
            bool pass = haveSel && (fmt == "P" ? sel[c].proprietary && pcodeOutput()
                                               : sentenceIndex(fmt) >= 0 &&
                                                     sel[c].sentence[static_cast<size_t>(sentenceIndex(fmt))]);
            if (pass) {
                if (combinedQueued_ + static_cast<double>(s.size()) <= combinedBuffer)
                    combinedQueued_ += static_cast<double>(s.size());
                else
                    ++combinedDropped_;
            }
            if (pass && out_.size() < queueCap) {
                if (pcodeOutput() && (ch != lastIciChannel_ || now_ - lastIciMs_ > 1000)) {
                    emitSentence(format("PQVRICI,%d", ch), options_.logTraffic);
                    lastIciChannel_ = ch;
                    lastIciMs_ = now_;
                }
                if (options_.logTraffic && !silent()) log("-> " + printable(s));
                emit(s);
            }
            nextSentence_[c].clear();
        }
        trafficTurn_ = (trafficTurn_ + 1) % 4;
        if (!any) break;
    }
}

void Unit::runMemTest() {
    uint64_t elapsed = now_ - memTestStart_;
    uint64_t duration = std::max<uint64_t>(options_.memTestDurationMs, 2000);
    if (memTestStep_ == 0 && elapsed >= 1000) {
        emitSentence(format("PQVRMTB,8000,01,%04u", memErrorsFirst_));
        memTestStep_ = 1;
    }
    // Intermediate lines every 500 ms between the first and the final result.
    while (memTestStep_ >= 1 && memTestStep_ < 100 && elapsed >= 1000 + 500ULL * static_cast<unsigned>(memTestStep_) &&
           1000 + 500ULL * static_cast<unsigned>(memTestStep_) < duration) {
        unsigned address = 0x0900 + 0x0800 * static_cast<unsigned>(memTestStep_ - 1);
        static constexpr uint8_t kPatterns[] = {0x55, 0xAA, 0x00, 0xFF};
        unsigned errors = memTestStep_ == 1 ? memErrorsFinal_ : 0;
        emitSentence(format("PQVRMTD,%04X,%02X,%04u", address & 0xFFFF, kPatterns[memTestStep_ % 4], errors));
        ++memTestStep_;
    }
    if (memTestStep_ < 100 && elapsed >= duration) {
        emitSentence(format("PQVRMTI,8000,02,%04u", memErrorsFinal_));
        memTestStep_ = 100;
    }
    if (memTestStep_ == 100 && elapsed >= duration + 1000) restartFirmware();
}

// ---------------------------------------------------------------- bootloader and overlays

void Unit::clearLoaded() {
    ram_.fill(0);
    ramLoaded_.reset();
    top_.fill(0);
    topLoaded_.reset();
}

bool Unit::storeOverlayLine(const std::vector<uint8_t> &m) {
    if (m.size() < 4 || m[0] != m.size()) return false;
    uint32_t address = (static_cast<uint32_t>(m[1]) << 16) | (static_cast<uint32_t>(m[2]) << 8) | m[3];
    size_t n = m.size() - 4;
    if (address >= 0x0100 && address + n <= ram_.size()) {
        for (size_t i = 0; i < n; ++i) {
            ram_[address + i] = m[4 + i];
            ramLoaded_.set(address + i);
        }
        return true;
    }
    if (address >= 0xFFFF00 && address + n <= 0x1000000) {
        for (size_t i = 0; i < n; ++i) {
            top_[address - 0xFFFF00 + i] = m[4 + i];
            topLoaded_.set(address - 0xFFFF00 + i);
        }
        return true;
    }
    return false;
}

bool Unit::overlayComplete(Stage &kind) const {
    // An overlay is complete when its code forms one block from the load
    // address on and its entry vector is present.
    if (!ramLoaded_.test(kOverlayStart)) return false;
    uint32_t end = kOverlayStart;
    while (end < ram_.size() && ramLoaded_.test(end)) ++end;
    for (uint32_t a = end; a < ram_.size(); ++a)
        if (ramLoaded_.test(a)) return false;
    for (uint32_t a = 0; a < kOverlayStart; ++a)
        if (ramLoaded_.test(a)) return false;
    for (uint32_t a = kEntryVector; a < kEntryVector + 4; ++a)
        if (!topLoaded_.test(a - 0xFFFF00)) return false;
    kind = (end - 1 >= kProgrammingOverlayReach) ? Stage::ProgrammingOverlay : Stage::MemoryTestOverlay;
    return true;
}

void Unit::handleBootloaderLine(const std::string &line) {
    if (handleAccessCode(line)) return;
    if (line == "$PQVRIOC") {
        log("<- $PQVRIOC\\r\\n");
        Stage kind = Stage::Bootloader;
        if (!overlayComplete(kind)) {
            log("   overlay incomplete, not started");
            return;
        }
        if (takeDone()) {
            log("-> \\xD0");
            emit(std::string(1, static_cast<char>(kReplyOverlayStarted)));
        }
        stage_ = kind;
        if (kind == Stage::MemoryTestOverlay) {
            memTestStart_ = now_;
            memTestStep_ = 0;
            log("   memory test overlay running");
        } else {
            log("   programming overlay running");
        }
        return;
    }
    static constexpr std::string_view kLine = "$PQVRIOL,";
    if (line.compare(0, kLine.size(), kLine) != 0) {
        log("<- " + printable(line) + "   (ignored by the bootloader)");
        return;
    }
    if (options_.logTraffic) log("<- " + printable(line));
    std::string_view rest = std::string_view(line).substr(kLine.size());
    size_t star = rest.rfind('*');
    char status = kGood;
    std::vector<uint8_t> message, check;
    if (star == std::string_view::npos || !decodeNibbles(rest.substr(0, star), message) ||
        !decodeNibbles(rest.substr(star + 1), check) || check.size() != 1 ||
        check[0] != codedCheck(rest.substr(0, star))) {
        status = kBad;
        log("   overlay line check failed");
    } else if (statusB_ > 0) {
        --statusB_;
        status = kBad;
        log("   overlay line refused on command");
    } else if (!storeOverlayLine(message)) {
        status = kBad;
        log("   overlay line with bad count or address");
    }
    if (!takeAck()) return;
    std::string ack = std::string("$PQVRAOL") + status + "\r\n";
    if (options_.logTraffic || status != kGood) log("-> " + printable(ack));
    emit(ack);
}

void Unit::handleProgrammingLine(const std::string &line) {
    if (handleAccessCode(line)) return;
    if (line.size() < 2) return;
    auto command = static_cast<uint8_t>(line[1]);
    if (command != kCmdErase && command != kCmdData) {
        log("<- " + printable(line) + "   (ignored by the programming overlay)");
        return;
    }
    if (command == kCmdErase || options_.logTraffic) log("<- " + printable(line));
    std::string_view rest = std::string_view(line).substr(2);
    size_t star = rest.rfind('*');
    std::vector<uint8_t> message, check;
    bool good = star != std::string_view::npos && decodeNibbles(rest.substr(0, star), message) &&
                decodeNibbles(rest.substr(star + 1), check) && check.size() == 1 &&
                check[0] == codedCheck(rest.substr(0, star));
    auto reply = [&](char status) {
        if (!takeAck()) return;
        std::string r = std::string(1, static_cast<char>(kReplyLine)) + status;
        if (options_.logTraffic || status != kGood || command == kCmdErase) log("-> " + printable(r));
        emit(r);
    };
    if (command == kCmdErase) {
        if (!good || message.size() != 1 || message[0] != kInclusionSector || erasePending_) {
            log("   erase refused");
            reply(kBad);
            return;
        }
        reply(kGood);
        erasePending_ = true;
        eraseDoneAt_ = now_ + kEraseTimeMs;
        return;
    }
    if (!good) {
        log("   data line check failed");
        reply(kBad);
        return;
    }
    if (statusB_ > 0) {
        --statusB_;
        log("   data line refused on command");
        reply(kBad);
        return;
    }
    if (message.size() < 4 || message[0] != message.size() || message.size() > 20) {
        log("   data line with bad count");
        reply(kBad);
        return;
    }
    uint32_t address =
        (static_cast<uint32_t>(message[1]) << 16) | (static_cast<uint32_t>(message[2]) << 8) | message[3];
    size_t n = message.size() - 4;
    if (address < kFlashImageBase || address + n > kFlashImageBase + kImageSize) {
        log("   data line outside the inclusion list sector");
        reply(kBad);
        return;
    }
    reply(kGood);
    // Flash can only clear bits: writing over data that was not erased fails.
    bool written = !erasePending_;
    size_t offset = address - kFlashImageBase;
    for (size_t i = 0; written && i < n; ++i)
        if ((image_[offset + i] & message[4 + i]) != message[4 + i]) written = false;
    if (written)
        for (size_t i = 0; i < n; ++i) image_[offset + i] = message[4 + i];
    else
        log("   flash write failed (sector not erased)");
    std::string confirm = std::string(1, static_cast<char>(kReplyWritten)) + (written ? kGood : kBad);
    if (options_.logTraffic || !written) log("-> " + printable(confirm));
    emit(confirm);
}

void Unit::handleProgrammingClose() {
    if (takeDone()) {
        log("-> \\xE1");
        emit(std::string(1, static_cast<char>(kReplyClosed)));
    }
    options_.identity.counters[1]++;
    stage_ = Stage::Bootloader;
    lastInputMs_ = now_;
    clearLoaded();
    log("   programming overlay closed, back in the bootloader");
}

}  // namespace kmxsim
