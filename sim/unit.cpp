/*
 * Runs the simulated unit as a state machine driven from outside: tick() moves the clock and does
 * the timed work of the current stage, feed() hands received bytes to that stage's handler. The
 * clock moves only in tick(), so input, log entries and up time all carry the time of the latest
 * tick. Settings, the inclusion image and the line being collected are shared by the stages.
 */
#include "sim/unit.h"

#include <algorithm>

#include "sim/protocol.h"

namespace kmxsim {

namespace {

// Counts the '$' but not the line end.
constexpr size_t kMaxLine = 200;

}  // namespace

Unit::Unit(const UnitOptions &options) : options_(options), traffic_(options.seed) {
    outCode_ = inCode_ = options_.config.baudCode[0];
    upTimeBase_ = options_.identity.upTimeSeconds;
    if (options_.blankInclusionList) {
        // An unprogrammed image: readImage refuses it, so passes() lets nothing through. The other
        // branch starts with everything selected.
        image_.fill(0xFF);
    } else {
        buildImage(selectAll(), image_);
    }
    staging_.fill(0xFF);
}

// ---------------------------------------------------------------- log

void Unit::log(const std::string &text) {
    if (log_) log_(now_, text);
}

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

// Whole seconds since the base was set, added to the base: setUpTime(100) at 5000 ms reads 102 at
// 7900 ms. Base and base time must therefore be set together.
uint32_t Unit::upTimeSeconds() const { return upTimeBase_ + static_cast<uint32_t>((now_ - upTimeBaseMs_) / 1000); }

void Unit::setPortBaudCode(int code) {
    // A code without a rate is ignored, leaving the port as it was.
    if (baudRateForCode(code) <= 0) return;
    options_.config.baudCode[0] = static_cast<uint8_t>(code);
    rateChanges_.clear();
    outCode_ = inCode_ = code;
}

void Unit::setChannelBaudCode(int channel, int code) {
    // Channel 0 is refused here because the port also has its outCode_ and inCode_ to keep in
    // step; setPortBaudCode does that.
    if (channel < 1 || channel > 8 || code < 0 || code > 7) return;
    options_.config.baudCode[static_cast<size_t>(channel)] = static_cast<uint8_t>(code);
}

bool Unit::passes(int channel, const std::string &formatter) const {
    if (channel < 0 || channel >= kImageChannels) return false;
    Selection sel;
    // The image is decoded on each call, so a change to image_ takes effect at once. An unreadable
    // image blocks everything, the proprietary sentences included.
    if (!readImage(image_, sel)) return false;
    const auto &ch = sel[static_cast<size_t>(channel)];
    if (formatter == "P") return ch.proprietary;
    int idx = sentenceIndex(formatter);
    // A formatter missing from the table has index -1 and is blocked.
    return idx >= 0 && ch.sentence[static_cast<size_t>(idx)];
}

// Drops the half-collected line and the load and credit figures so that nothing from the previous
// stage carries over. The clock, baud codes, inclusion image and up-time base are left untouched.
void Unit::restartFirmware() {
    stage_ = Stage::Firmware;
    sessionPcode_ = false;
    inLine_ = false;
    line_.clear();
    load_.restart(now_);
    combinedQueued_ = combinedCarried_ = 0.0;
    credit_.fill(0.0);
    lastIciChannel_ = 0;
    erasePending_ = false;
    log("   firmware started");
}

std::string Unit::describe() const {
    // Indexed by the numeric value of stage_, so the order must match the Stage enumeration.
    static constexpr const char *kStages[] = {"firmware", "bootloader", "programming-overlay", "memory-test-overlay"};
    return format("product=%d firmware=%u unit-id=%X baud=%d stage=%s pcode=%s mode=%d uptime=%u ",
                  options_.identity.product, options_.identity.firmware, options_.identity.unitId, outputBaudRate(),
                  kStages[static_cast<int>(stage_)], pcodeOutput() ? "on" : "off", options_.mode, upTimeSeconds()) +
           faultPlan_.describe(now_) +
           format(" pending=%zu combined-dropped=%llu injected=%llu", out_.size(),
                  static_cast<unsigned long long>(combinedDropped_), static_cast<unsigned long long>(injectedSent_)) +
           " config=" + configHex() + describeInclusion();
}

// " inclusion-crc=XXXX incl0=... incl4=...": per channel "all" (every
// sentence and the proprietary ones), "none", or the names passed joined
// by '+', "P" last for the proprietary sentences; "invalid" when the stored
// image's CRC or directory does not hold.
std::string Unit::describeInclusion() const {
    std::string text = format(" inclusion-crc=%04X", storedImageCrc(image_));
    Selection selection;
    // The CRC is compared separately because readImage answers only for a programmed image and a
    // consistent directory.
    if (storedImageCrc(image_) != imageCrc(image_) || !readImage(image_, selection)) return text + " incl=invalid";
    for (size_t c = 0; c < selection.size(); ++c) {
        const ChannelSelection &ch = selection[c];
        // Starting from opposite values means all and none can never both hold. With only the
        // proprietary flag set both end up false, and the result is "P".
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
    // Time never runs backwards; the same time again is allowed and gives a dt of 0.
    if (nowMs < now_) return;
    uint64_t dt = nowMs - now_;
    now_ = nowMs;
    // Done before the stage's work, so that a silence due to end now no longer affects this tick.
    faultPlan_.endSilenceDue(now_);
    switch (stage_) {
        case Stage::Firmware:
            runStatus();
            runTraffic(dt);
            runInjections();
            break;
        case Stage::Bootloader: runBootloader(); break;
        case Stage::ProgrammingOverlay: runProgrammingOverlay(); break;
        case Stage::MemoryTestOverlay: runMemTest(); break;
    }
}

// ---------------------------------------------------------------- input

void Unit::feed(std::string_view bytes) {
    // Bytes arriving during a silence are lost: they are neither counted nor noted as the last
    // input.
    if (silent()) return;
    lastInputMs_ = now_;
    load_.inBytes[0] += static_cast<uint32_t>(bytes.size());
    for (char c : bytes) {
        auto b = static_cast<uint8_t>(c);
        // The stage is looked up for each byte, so if a handler changes it, the rest of the same
        // buffer goes to the new stage's handler.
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
    // A '$' starts afresh even inside a line, so a sentence cut short does not spoil the next one.
    if (b == '$') {
        line_.assign(1, '$');
        inLine_ = true;
        return false;
    }
    if (!inLine_) return false;
    // With crEnds set, CR LF ends the line at the CR; the LF is then ignored because no line is
    // open.
    if (b == '\n' || (b == '\r' && crEnds)) {
        inLine_ = false;
        // The swap leaves the caller's old text in line_, hence the clear after it.
        line->swap(line_);
        line_.clear();
        return true;
    }
    if (b == '\r') return false;
    // The 201st character discards the line, and what follows is ignored until the next '$'.
    if (line_.size() >= kMaxLine) {
        inLine_ = false;
        line_.clear();
        return false;
    }
    line_ += static_cast<char>(b);
    return false;
}

}  // namespace kmxsim
