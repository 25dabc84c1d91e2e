// The KMX unit as a state machine: fed the bytes the tool sends (feed) and
// the time (tick), it answers every exchange of its firmware, its bootloader
// and the two overlays the bootloader runs, and produces its status and
// NMEA traffic. Its output is a byte queue that a transport drains at the
// unit's port rate.
//
// The class is defined along the unit's roles: unit.cpp (settings, time and
// input, the state line), unit_firmware.cpp (identity and the firmware's
// exchanges), unit_bootloader.cpp (bootloader and overlays),
// unit_traffic.cpp (traffic, status and the output queue) and
// unit_faults.cpp (faults on command). Each role's own types are in the
// header of the same name.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/inclusion_image.h"
#include "sim/traffic.h"
#include "sim/unit_bootloader.h"
#include "sim/unit_faults.h"
#include "sim/unit_firmware.h"
#include "sim/unit_traffic.h"

namespace kmxsim {

enum class Stage { Firmware, Bootloader, ProgrammingOverlay, MemoryTestOverlay };

struct UnitOptions {
    Identity identity;
    PortConfig config;
    int mode = 0;  // 0 combiner, 1 autoswitch, 2 OEM
    std::string accessCode = "KnockTwice";
    bool traffic = true;
    bool logTraffic = false;
    uint32_t statusIntervalMs = 1000;
    uint32_t bootTimeoutMs = 3000;  // bootloader idle time before the firmware restarts
    uint32_t memTestDurationMs = 4000;
    uint32_t seed = 1;
    bool blankInclusionList = false;  // start with an unprogrammed list instead of the factory one
};

class Unit {
  public:
    using LogSink = std::function<void(uint64_t nowMs, const std::string &line)>;

    explicit Unit(const UnitOptions &options = {});

    // One command the firmware answers: its tag and its handler, which gets
    // the checked sentence split at its commas (field 0 the tag).
    using Fields = std::vector<std::string_view>;
    struct Command {
        std::string_view tag;
        void (Unit::*handle)(const Fields &f);
    };
    // The firmware's command table, for its consistency test.
    static const Command *firmwareCommands(size_t *count);

    // Bytes from the tool, taken at the time of the last tick.
    void feed(std::string_view bytes);
    // Advances the unit's clock (milliseconds, never backwards).
    void tick(uint64_t nowMs);

    // Takes up to max bytes of output, oldest first.
    std::string takeOutput(size_t max = SIZE_MAX);
    size_t pendingOutput() const { return out_.size(); }
    // Bit rate of the unit's port 0 for the next byte taken (a changed rate
    // applies only behind the acknowledgement that announced it).
    int outputBaudRate() const;
    // Bytes the combined output's buffer holds.
    static double combinedBufferBytes(const PortConfig &config);
    // Bit rate at which the unit's port 0 receives now.
    int inputBaudRate() const;

    void setLogSink(LogSink sink) { log_ = std::move(sink); }

    // Settings and faults (also reachable through the control channel).
    void setIdentity(const Identity &identity);
    const Identity &identity() const { return options_.identity; }
    void setUpTime(uint32_t seconds);
    uint32_t upTimeSeconds() const;
    void setTraffic(bool on) { options_.traffic = on; }
    void setLogTraffic(bool on) { options_.logTraffic = on; }
    void setStatusInterval(uint32_t ms) { options_.statusIntervalMs = ms; }
    // Scripted data: from now on, every periodMs the sentence body on input
    // channel 1..4 (with its channel indicator), its checksum right, wrong
    // or left out. Beside the ordinary traffic, which "traffic off" stops.
    enum class Check { Good, Bad, None };
    bool addInjection(int channel, uint32_t periodMs, const std::string &body, Check check);
    void clearInjections() { injections_.clear(); }
    // Talkers: a channel that has any carries their sentences in place of
    // its ordinary traffic, each at its rate (sentences per second), all of
    // a burst at once every burstMs when that is not 0 (an AIS receiver).
    // They go through the inclusion list to the outputs like any input.
    bool addTalker(int channel, const std::string &tag, double perSecond, uint32_t burstMs);
    void clearTalkers(int channel);  // 0: of every channel
    bool setTalkerSilent(int channel, const std::string &tag, bool silent);
    // Input channel repeats every sentence of input from, just after it
    // (a loop, or one talker wired to two inputs); from 0 ends it.
    bool setMirror(int channel, int from);
    void setAccessCode(const std::string &code) { options_.accessCode = code; }
    const std::string &accessCode() const { return options_.accessCode; }
    void setPortBaudCode(int code);  // port 0, at once
    void setChannelBaudCode(int channel, int code);
    const PortConfig &config() const { return options_.config; }
    void setStoredPcode(bool on) { options_.config.pcodeEnable = on ? 1 : 0; }
    void setMode(int mode) { options_.mode = mode; }
    int mode() const { return options_.mode; }
    bool pcodeOutput() const { return options_.config.pcodeEnable != 0 || sessionPcode_; }

    // Faults on command (FaultPlan, unit_faults.h).
    void dropAcks(int n) { faultPlan_.dropAcks(n); }
    void dropAcksAfter(int pass, int n) { faultPlan_.dropAcksAfter(pass, n); }
    void dropDone(int n) { faultPlan_.dropDone(n); }
    int dropAcksLeft() const { return faultPlan_.dropAcksLeft(); }
    void answerStatusB(int n) { faultPlan_.answerStatusB(n); }
    void corruptChecksums(int n) { faultPlan_.corruptChecksums(n); }
    void goSilent(uint64_t ms) { faultPlan_.goSilent(now_, ms); }
    bool silent() const { return faultPlan_.silent(now_); }
    void setFaults(unsigned bits) { faultPlan_.setFaults(bits); }
    void holdOther(unsigned kinds) { faultPlan_.holdOther(kinds); }
    unsigned faults() const { return faultPlan_.faults(); }
    void setMemTestErrors(unsigned first, unsigned final) { faultPlan_.setMemTestErrors(first, final); }

    Stage stage() const { return stage_; }
    const ImageBytes &inclusionImage() const { return image_; }
    void setInclusionImage(const ImageBytes &image) { image_ = image; }
    // What the stored list passes per channel, as `state` reports it.
    std::string describeInclusion() const;
    // Whether the stored list lets a sentence of this formatter through on a channel.
    bool passes(int channel, const std::string &formatter) const;

    // Restarts the firmware (as after power-up): session ends, stage Firmware.
    void restartFirmware();

    // One line describing the state, for the control channel.
    std::string describe() const;
    std::string configHex() const;

  private:
    // unit.cpp: the log and the collection of input lines.
    void log(const std::string &text);
    bool collectLine(uint8_t b, bool crEnds, std::string *line);

    // unit_traffic.cpp: the output queue, status and traffic.
    void emit(std::string_view bytes);
    void emitSentence(const std::string &body, bool logIt = true);
    void applyDueRateChanges();
    void runStatus();
    void runTraffic(uint64_t dtMs);
    void runInjections();
    void runTalkers(uint64_t dtMs, const Selection *sel);
    bool hasTalkers(int channel) const;
    // One sentence of an input: counted, then passed to the outputs its
    // channel's list lets it through to.
    void routeInput(int channel, const std::string &framed, const Selection *sel);
    void routeMirrored(int channel, const std::string &framed, const Selection *sel);
    void emitOnChannel(int channel, const std::string &framed);
    std::string fmtValue(uint32_t v) const;

    // unit_faults.cpp: replies a fault may drop, the fault report.
    bool takeAck();   // false when this acknowledgement is to be dropped
    bool takeDone();  // the closing byte of an overlay start or a programming close
    void sendAck(const char *tag);
    void sendFaultReport();

    // unit_firmware.cpp: the firmware's command table, its handlers and
    // what they use.
    void feedFirmware(uint8_t b);
    void handleFirmwareLine(const std::string &line);
    void onPortConfigRequest(const Fields &f);
    void onSetConfig(const Fields &f);
    void onSessionConfig(const Fields &f);
    void onEndSession(const Fields &f);
    void onHardwareInfoRequest(const Fields &f);
    void onInclusionRequest(const Fields &f);
    void onSetUpTime(const Fields &f);
    void onResetEeprom(const Fields &f);
    void sendHardwareInfo();
    void sendPortConfig();
    void handleSetConfig(const std::vector<std::string_view> &f, bool session);
    void handleMode(const std::vector<std::string_view> &f);
    void handleInclusion(const std::vector<std::string_view> &f);
    void sendInclusionImage();

    // unit_bootloader.cpp: the bootloader and its overlays.
    void feedBootloader(uint8_t b);
    void feedOverlay(uint8_t b);
    bool handleAccessCode(const std::string &line);  // true when the line was a bootloader start
    void handleBootloaderLine(const std::string &line);
    void handleProgrammingLine(const std::string &line);
    void handleProgrammingClose();
    void runBootloader();
    void runProgrammingOverlay();
    void runMemTest();

    UnitOptions options_;
    LogSink log_;
    uint64_t now_ = 0;
    uint64_t upTimeBaseMs_ = 0;
    uint32_t upTimeBase_ = 0;

    // Input.
    Stage stage_ = Stage::Firmware;
    std::string line_;
    bool inLine_ = false;
    uint64_t lastInputMs_ = 0;
    bool sessionPcode_ = false;

    // Output queue.
    std::string out_;
    uint64_t produced_ = 0;  // bytes ever queued
    uint64_t taken_ = 0;     // bytes ever taken
    struct RateChange {
        uint64_t atByte;
        int code;
    };
    std::vector<RateChange> rateChanges_;
    int outCode_ = 5;  // port 0 code for output already taken
    int inCode_ = 5;   // port 0 code for input

    // Faults.
    FaultPlan faultPlan_;

    // Status and traffic.
    LoadWindow load_;
    // The combined output runs at input channel 1's rate: what passes waits
    // in its buffer, which drains at that rate; what finds it full is dropped.
    double combinedQueued_ = 0.0;
    double combinedCarried_ = 0.0;  // drained bytes not yet counted in the window
    uint64_t combinedDropped_ = 0;  // sentences the full buffer turned away
    Traffic traffic_;
    std::array<double, 5> credit_{};
    std::array<std::string, 5> nextSentence_{};
    int lastIciChannel_ = 0;
    uint64_t lastIciMs_ = 0;
    int trafficTurn_ = 0;
    struct Injection {
        int channel;
        uint32_t periodMs;
        std::string framed;
        uint64_t nextMs;
    };
    std::vector<Injection> injections_;
    struct Talker {
        int channel;
        std::string tag;
        double perSecond;
        uint32_t burstMs;
        bool silent = false;
        double owed = 0.0;  // sentences due and not yet sent
        uint64_t nextBurstMs = 0;
    };
    std::vector<Talker> talkers_;
    std::array<int, 5> mirrorOf_{};
    uint64_t injectedSent_ = 0;  // injected sentences sent since the start

    // Inclusion list.
    ImageBytes image_{};
    ImageBytes staging_{};
    ImageBytes imageBeforeErase_{};  // what a held-other list goes back to
    bool stagingErased_ = false;

    // Bootloader and overlays.
    OverlayMemory overlay_;
    uint64_t eraseDoneAt_ = 0;
    bool erasePending_ = false;
    uint64_t memTestStart_ = 0;
    int memTestStep_ = 0;
};

}  // namespace kmxsim
