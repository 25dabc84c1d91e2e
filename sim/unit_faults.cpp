/*
 * Keeps the faults set on command and uses them up as replies are made. The plan holds plain
 * counters, flags and an end time, and each take function both answers and consumes, so it must be
 * asked exactly once per reply. The unit's wrappers add the log line and send what the plan lets
 * through.
 */
#include "sim/unit_faults.h"

#include "sim/protocol.h"
#include "sim/unit.h"

namespace kmxsim {

// ---------------------------------------------------------------- the plan

void FaultPlan::goSilent(uint64_t nowMs, uint64_t ms) {
    // Zero means not silent and UINT64_MAX silent without end, which endSilenceDue() therefore
    // leaves alone.
    if (ms == 0)
        silentUntil_ = 0;
    else if (ms == UINT64_MAX)
        silentUntil_ = UINT64_MAX;
    else
        silentUntil_ = nowMs + ms;
}

bool FaultPlan::silent(uint64_t nowMs) const { return silentUntil_ != 0 && nowMs < silentUntil_; }

void FaultPlan::endSilenceDue(uint64_t nowMs) {
    if (silentUntil_ != 0 && silentUntil_ != UINT64_MAX && nowMs >= silentUntil_) silentUntil_ = 0;
}

bool FaultPlan::takeAck() {
    // Passes are spent before drops: with pass 2 and drop 1, the answers are true, true, false,
    // then true.
    if (passAcks_ > 0) {
        --passAcks_;
        return true;
    }
    if (dropAcks_ > 0) {
        --dropAcks_;
        return false;
    }
    return true;
}

bool FaultPlan::takeDone() {
    if (dropDone_ > 0) {
        --dropDone_;
        return false;
    }
    return true;
}

bool FaultPlan::takeBadChecksum() {
    if (badChecksums_ == 0) return false;
    // A negative count is not decremented, so it spoils sentences until it is set anew.
    if (badChecksums_ > 0) --badChecksums_;
    return true;
}

bool FaultPlan::takeStatusB() {
    if (statusB_ <= 0) return false;
    --statusB_;
    return true;
}

bool FaultPlan::takeHoldOther(HoldOther kind) {
    if ((holdOther_ & kind) == 0) return false;
    // Clears only the kind asked for; the others stay armed.
    holdOther_ &= ~static_cast<unsigned>(kind);
    return true;
}

std::string FaultPlan::describe(uint64_t nowMs) const {
    return format(
        "silent=%s drop-acks=%d pass-acks=%d drop-done=%d status-b=%d bad-checksums=%d faults=%X hold-other=%X",
        silent(nowMs) ? "yes" : "no", dropAcks_, passAcks_, dropDone_, statusB_, badChecksums_, faults_, holdOther_);
}

// ---------------------------------------------------------------- the unit's side

bool Unit::takeAck() {
    if (faultPlan_.takeAck()) return true;
    log("   (acknowledgement dropped on command)");
    return false;
}

bool Unit::takeDone() {
    if (!faultPlan_.takeDone()) {
        log("   (closing byte dropped on command)");
        return false;
    }
    // A closing byte that survives its own counter still spends a pass or a drop of the
    // acknowledgements.
    return takeAck();
}

void Unit::sendAck(const char *tag) {
    if (takeAck()) emitSentence(tag);
}

// "PQVRIES": the KMX-B reports EEPROM, RAM and UART faults, the later
// products EEPROM and watchdog faults. Sent with every status while any
// flag is set.
void Unit::sendFaultReport() {
    unsigned faults = faultPlan_.faults();
    if (faults == 0) return;
    const Identity &id = options_.identity;
    int product = id.product;
    auto flag = [&](unsigned bit) { return (faults & bit) ? "01" : "00"; };
    std::string body = format("PQVRIES,%X,%X", id.unitId, static_cast<unsigned>(product));
    if (product == kProductKmxB)
        body += format(",%s,%s,%s", flag(kFaultEeprom), flag(kFaultRam), flag(kFaultUart));
    else
        body += format(",%s,%s", flag(kFaultEeprom), flag(kFaultWatchdog));
    emitSentence(body);
}

}  // namespace kmxsim
