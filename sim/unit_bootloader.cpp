/*
 * Plays the unit from a bootloader start until its firmware runs again. The access code line,
 * heeded in every stage, leads to the bootloader with empty overlay memory; coded lines fill that
 * memory, and the start command picks the next stage from what was loaded. The programming overlay
 * erases and rewrites image_ and returns to the bootloader when closed, while the memory test
 * reports on a schedule and ends in a firmware restart. The run functions compare now_ with stored
 * times, so erase, test and idle timeout need no further input.
 */
#include "sim/unit_bootloader.h"

#include "sim/inclusion_image.h"
#include "sim/protocol.h"
#include "sim/unit.h"

namespace kmxsim {

namespace {

// All these codes have the top bit set, so none can be taken for an ASCII character of a sentence.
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
constexpr uint32_t kOverlayStart = 0x0280;
// The Programming Overlay reaches to about 0x08B0, the Memory Test Overlay to
// about 0x0717: an overlay whose code reaches this address is the former.
constexpr uint32_t kProgrammingOverlayReach = 0x0800;
constexpr uint32_t kEntryVector = 0xFFFFDC;  // both overlays carry 4 bytes here

}  // namespace

// ---------------------------------------------------------------- overlay memory

void OverlayMemory::clear() {
    // The loaded marks must go with the bytes: loaded() judges by the marks alone, so leftovers
    // would count towards the next overlay.
    ram_.fill(0);
    ramLoaded_.reset();
    top_.fill(0);
    topLoaded_.reset();
}

bool OverlayMemory::store(const std::vector<uint8_t> &m) {
    // The count includes itself and the three address bytes: 06 00 02 80 AA BB has count 6 and
    // puts two data bytes at 0x0280 and 0x0281.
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
    // The top page is kept as an array of its own, so address 0xFFFFDC lands at index 0xDC.
    if (address >= 0xFFFF00 && address + n <= 0x1000000) {
        for (size_t i = 0; i < n; ++i) {
            top_[address - 0xFFFF00 + i] = m[4 + i];
            topLoaded_.set(address - 0xFFFF00 + i);
        }
        return true;
    }
    return false;
}

// Looks only at which addresses were written, not at the bytes there. A single gap in the code, or
// a byte outside the one block, makes the overlay incomplete.
LoadedOverlay OverlayMemory::loaded() const {
    if (!ramLoaded_.test(kOverlayStart)) return LoadedOverlay::None;
    uint32_t end = kOverlayStart;
    while (end < ram_.size() && ramLoaded_.test(end)) ++end;
    // Marks beyond the end of the first run mean that a line in between never arrived.
    for (uint32_t a = end; a < ram_.size(); ++a)
        if (ramLoaded_.test(a)) return LoadedOverlay::None;
    for (uint32_t a = 0; a < kOverlayStart; ++a)
        if (ramLoaded_.test(a)) return LoadedOverlay::None;
    for (uint32_t a = kEntryVector; a < kEntryVector + 4; ++a)
        if (!topLoaded_.test(a - 0xFFFF00)) return LoadedOverlay::None;
    // The last code byte decides: a block up to 0x0717 is the memory test, one up to 0x08B0 the
    // Programming Overlay.
    return end - 1 >= kProgrammingOverlayReach ? LoadedOverlay::Programming : LoadedOverlay::MemoryTest;
}

// ---------------------------------------------------------------- bootloader

bool Unit::handleAccessCode(const std::string &line) {
    static constexpr std::string_view kStart = "$PQVRRCO,";
    // True means the line was consumed, also with a wrong code, so callers must stop there. The
    // stage changes only when the code matches.
    if (line.compare(0, kStart.size(), kStart) != 0) return false;
    log("<- " + printable(line));
    std::string code = line.substr(kStart.size());
    // Whatever follows the star is cut off unchecked; a start without a checksum works as well.
    size_t star = code.find('*');
    if (star != std::string::npos) code.resize(star);
    if (code != options_.accessCode) {
        log("   wrong access code, bootloader not started");
        return true;
    }
    stage_ = Stage::Bootloader;
    sessionPcode_ = false;
    // A pending erase is forgotten before it has touched image_, because the sector is filled only
    // once its time has come.
    erasePending_ = false;
    lastInputMs_ = now_;
    overlay_.clear();
    log("   bootloader started");
    sendAck("PQVRACO");
    return true;
}

void Unit::feedBootloader(uint8_t b) {
    // "PQVRIOC" and the start command end in CR LF, overlay lines in LF.
    std::string line;
    if (collectLine(b, false, &line)) handleBootloaderLine(line);
}

void Unit::handleBootloaderLine(const std::string &line) {
    if (handleAccessCode(line)) return;
    if (line == "$PQVRIOC") {
        log("<- $PQVRIOC\\r\\n");
        LoadedOverlay loaded = overlay_.loaded();
        if (loaded == LoadedOverlay::None) {
            log("   overlay incomplete, not started");
            return;
        }
        Stage kind = loaded == LoadedOverlay::Programming ? Stage::ProgrammingOverlay : Stage::MemoryTestOverlay;
        // The overlay starts even if its reply is dropped; the tool then sees silence from a unit
        // that has already changed stage.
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
    // The check covers the characters as sent, before decoding. The tests run in this order so
    // that a damaged line does not use up a commanded refusal, and a refused line is never stored.
    if (star == std::string_view::npos || !decodeNibbles(rest.substr(0, star), message) ||
        !decodeNibbles(rest.substr(star + 1), check) || check.size() != 1 ||
        check[0] != codedCheck(rest.substr(0, star))) {
        status = kBad;
        log("   overlay line check failed");
    } else if (faultPlan_.takeStatusB()) {
        status = kBad;
        log("   overlay line refused on command");
    } else if (!overlay_.store(message)) {
        status = kBad;
        log("   overlay line with bad count or address");
    }
    // By now a good line is in memory, so a dropped reply loses only the answer; the same line
    // sent again just overwrites its bytes.
    if (!takeAck()) return;
    std::string ack = std::string("$PQVRAOL") + status + "\r\n";
    if (options_.logTraffic || status != kGood) log("-> " + printable(ack));
    emit(ack);
}

void Unit::runBootloader() {
    // Strictly more than the timeout: with 3000 ms, the restart comes at 3001 ms of idle time.
    if (now_ - lastInputMs_ > options_.bootTimeoutMs) restartFirmware();
}

// ---------------------------------------------------------------- programming overlay

void Unit::feedOverlay(uint8_t b) {
    // The close command has no line end, so it must be caught before collectLine. It counts only
    // directly behind the opening character; later in a line the same byte is ordinary content.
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
    // Answers the line itself, which may be dropped on command. The outcome of an erase or a write
    // follows as a separate reply.
    auto reply = [&](char status) {
        if (!takeAck()) return;
        std::string r = std::string(1, static_cast<char>(kReplyLine)) + status;
        if (options_.logTraffic || status != kGood || command == kCmdErase) log("-> " + printable(r));
        emit(r);
    };
    if (command == kCmdErase) {
        // A second erase while one is running is refused, so eraseDoneAt_ is not pushed back.
        if (!good || message.size() != 1 || message[0] != kInclusionSector || erasePending_) {
            log("   erase refused");
            reply(kBad);
            return;
        }
        reply(kGood);
        // Only the deadline is set here; runProgrammingOverlay() clears the sector and reports it
        // 350 ms later.
        erasePending_ = true;
        eraseDoneAt_ = now_ + kEraseTimeMs;
        return;
    }
    if (!good) {
        log("   data line check failed");
        reply(kBad);
        return;
    }
    if (faultPlan_.takeStatusB()) {
        log("   data line refused on command");
        reply(kBad);
        return;
    }
    // At most 16 data bytes fit: 4 bytes of count and address plus 16 make 20.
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
    // Accepting the line comes first, the result of the write second, so a line can be answered G
    // and its write still B.
    reply(kGood);
    // Flash can only clear bits: writing over data that was not erased fails.
    bool written = !erasePending_;
    size_t offset = address - kFlashImageBase;
    // The whole line is tested before a byte changes, so a failed write leaves image_ as it was.
    // Writing 5A over FF passes (FF & 5A = 5A); over 0F it fails (0F & 5A = 0A).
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
    // Like the overlay start, closing takes effect whether or not its byte is sent.
    if (takeDone()) {
        log("-> \\xE1");
        emit(std::string(1, static_cast<char>(kReplyClosed)));
    }
    if (faultPlan_.takeHoldOther(kHoldInclusion)) {
        image_ = imageBeforeErase_;
        log("   (keeps its old list, on command)");
    }
    options_.identity.counters[1]++;
    stage_ = Stage::Bootloader;
    lastInputMs_ = now_;
    // The overlay counts as gone, so it must be loaded again before another start command works.
    overlay_.clear();
    log("   programming overlay closed, back in the bootloader");
}

void Unit::runProgrammingOverlay() {
    if (erasePending_ && now_ >= eraseDoneAt_) {
        erasePending_ = false;
        // The copy must precede the fill, or a held-other list would have only the blank sector to
        // go back to.
        imageBeforeErase_ = image_;
        image_.fill(0xFF);
        log("-> \\xD3 (sector erased)");
        emit(std::string(1, static_cast<char>(kReplyEraseDone)));
    }
    // The idle timeout waits while an erase is pending, since the tool is then waiting for the
    // unit.
    if (!erasePending_ && now_ - lastInputMs_ > options_.bootTimeoutMs) restartFirmware();
}

// ---------------------------------------------------------------- memory test overlay

void Unit::runMemTest() {
    uint64_t elapsed = now_ - memTestStart_;
    // The floor of 2000 ms leaves room for the first result at 1000 ms and one intermediate line
    // at 1500 ms.
    uint64_t duration = std::max<uint64_t>(options_.memTestDurationMs, 2000);
    if (memTestStep_ == 0 && elapsed >= 1000) {
        emitSentence(format("PQVRMTB,8000,01,%04u", faultPlan_.memErrorsFirst()));
        memTestStep_ = 1;
    }
    // Intermediate lines every 500 ms between the first and the final result.
    while (memTestStep_ >= 1 && memTestStep_ < 100 && elapsed >= 1000 + 500ULL * static_cast<unsigned>(memTestStep_) &&
           1000 + 500ULL * static_cast<unsigned>(memTestStep_) < duration) {
        unsigned address = 0x0900 + 0x0800 * static_cast<unsigned>(memTestStep_ - 1);
        static constexpr uint8_t kPatterns[] = {0x55, 0xAA, 0x00, 0xFF};
        // The first intermediate line carries the whole final count and the others zero, so
        // together they agree with the closing result.
        unsigned errors = memTestStep_ == 1 ? faultPlan_.memErrorsFinal() : 0;
        emitSentence(format("PQVRMTD,%04X,%02X,%04u", address & 0xFFFF, kPatterns[memTestStep_ % 4], errors));
        ++memTestStep_;
    }
    if (memTestStep_ < 100 && elapsed >= duration) {
        emitSentence(format("PQVRMTI,8000,02,%04u", faultPlan_.memErrorsFinal()));
        memTestStep_ = 100;
    }
    // Step 100 marks the test as over; the unit lingers one more second before the firmware
    // returns.
    if (memTestStep_ == 100 && elapsed >= duration + 1000) restartFirmware();
}

}  // namespace kmxsim
