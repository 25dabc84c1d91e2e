// Faults the unit can be told to show: acknowledgements and closing bytes
// dropped, overlay and data lines refused, checksums spoiled, silence,
// hardware fault flags and memory-test errors. The control channel and the
// tests set them; the unit uses each up as it works, asking here before
// every reply a fault could spoil. The unit's side (logging what was
// dropped, the "PQVRIES" report) is defined in unit_faults.cpp as members
// of Unit (unit.h).
#pragma once

#include <cstdint>
#include <string>

namespace kmxsim {

// Hardware fault flags reported in "PQVRIES".
enum FaultBits : unsigned { kFaultEeprom = 1, kFaultRam = 2, kFaultUart = 4, kFaultWatchdog = 8 };

// What the unit can be told to hold other than what it acknowledges next.
enum HoldOther : unsigned { kHoldPortConfig = 1, kHoldMode = 2, kHoldInclusion = 4 };

class FaultPlan {
  public:
    void dropAcks(int n) {
        passAcks_ = 0;
        dropAcks_ = n;
    }
    // Lets `pass` acknowledgements through, then drops the next n.
    void dropAcksAfter(int pass, int n) {
        passAcks_ = pass;
        dropAcks_ = n;
    }
    // The next n closing bytes (overlay started, programming closed) are
    // not sent, although the unit acts on the command.
    void dropDone(int n) { dropDone_ = n; }
    int dropAcksLeft() const { return dropAcks_; }
    void answerStatusB(int n) { statusB_ = n; }
    // Next n proprietary sentences get a wrong checksum; -1 = until cleared.
    void corruptChecksums(int n) { badChecksums_ = n; }
    // Silent for ms milliseconds from nowMs; 0 = speak again; UINT64_MAX = until told.
    void goSilent(uint64_t nowMs, uint64_t ms);
    bool silent(uint64_t nowMs) const;
    // Ends a timed silence whose time has come.
    void endSilenceDue(uint64_t nowMs);
    void setFaults(unsigned bits) { faults_ = bits; }
    unsigned faults() const { return faults_; }
    void setMemTestErrors(unsigned first, unsigned final) {
        memErrorsFirst_ = first;
        memErrorsFinal_ = final;
    }
    unsigned memErrorsFirst() const { return memErrorsFirst_; }
    // The next port configuration, operating mode or inclusion list the
    // unit acknowledges is not the one it then holds (once each).
    void holdOther(unsigned kinds) { holdOther_ = kinds; }
    unsigned memErrorsFinal() const { return memErrorsFinal_; }

    // Used up as the unit works.
    bool takeAck();                      // false: this acknowledgement is dropped
    bool takeDone();                     // false: this closing byte is dropped (before its acknowledgement rule)
    bool takeBadChecksum();              // true: this sentence's checksum is spoiled
    bool takeStatusB();                  // true: this overlay or data line is refused
    bool takeHoldOther(HoldOther kind);  // true: keep something else than this acknowledged data

    // "silent=... drop-acks=... pass-acks=... drop-done=... status-b=...
    // bad-checksums=... faults=... hold-other=..." for the unit's state line.
    std::string describe(uint64_t nowMs) const;

  private:
    int dropAcks_ = 0;
    int passAcks_ = 0;
    int dropDone_ = 0;
    int statusB_ = 0;
    int badChecksums_ = 0;
    uint64_t silentUntil_ = 0;
    unsigned faults_ = 0;
    unsigned holdOther_ = 0;
    unsigned memErrorsFirst_ = 0, memErrorsFinal_ = 0;
};

}  // namespace kmxsim
