// The KMX unit as a state machine: fed the bytes the tool sends (feed) and
// the time (tick), it answers every exchange of its firmware, its bootloader
// and the two overlays the bootloader runs, and produces its status and
// NMEA traffic. Its output is a byte queue that a transport drains at the
// unit's port rate.
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/inclusion_image.h"
#include "sim/traffic.h"

namespace kmxsim {

// Product IDs.
constexpr int kProductKmxB = 0;
constexpr int kProductKmxC = 3;
constexpr int kProductPvxA = 4;
constexpr int kProductKmxCT = 6;
constexpr int kProductKmxD = 10;
constexpr int kProductKmxD11 = 11;
constexpr int kProductKmxDF = 13;

bool isKnownProduct(int product);
// KMX-D layout family: 10, 11, 13.
bool isKmxDFamily(int product);

struct BuildStamp {
    int year, month, day, hour, minute, second;
};

struct Identity {
    int product = kProductKmxD;
    uint32_t firmware = 1085;  // raw version number: 1085 reads 1.085 on a KMX-D
    uint32_t unitId = 0x2A17;
    uint32_t serialNumber = 210345;
    uint32_t hardwareVersion = 120;  // hundredths
    uint32_t secondaryVersion = 1012;
    uint32_t auxiliaryVersion = 101;
    BuildStamp firmwareBuild{2023, 11, 14, 10, 32, 8};
    BuildStamp secondaryBuild{2021, 3, 2, 16, 5, 40};
    std::array<uint32_t, 7> counters{41, 3, 7, 0, 2, 118, 5};  // [1]: inclusion list programmings
    uint32_t upTimeSeconds = 3 * 86400 + 5 * 3600 + 17 * 60 + 4;
};

// Sensible identity of a product with current firmware.
Identity defaultIdentity(int product);

struct PortConfig {
    std::array<uint8_t, 9> priority{1, 2, 3, 4, 0, 5, 6, 7, 8};
    std::array<uint8_t, 9> baudCode{5, 2, 2, 2, 2, 2, 2, 2, 2};
    uint8_t pcodeEnable = 0;
    uint8_t duplicateDelete = 1;
    uint8_t cloneMode = 0;
};

// Hardware fault flags reported in "PQVRIES".
enum FaultBits : unsigned { kFaultEeprom = 1, kFaultRam = 2, kFaultUart = 4, kFaultWatchdog = 8 };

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
    void setAccessCode(const std::string &code) { options_.accessCode = code; }
    const std::string &accessCode() const { return options_.accessCode; }
    void setPortBaudCode(int code);  // port 0, at once
    void setChannelBaudCode(int channel, int code);
    const PortConfig &config() const { return options_.config; }
    void setStoredPcode(bool on) { options_.config.pcodeEnable = on ? 1 : 0; }
    void setMode(int mode) { options_.mode = mode; }
    int mode() const { return options_.mode; }
    bool pcodeOutput() const { return options_.config.pcodeEnable != 0 || sessionPcode_; }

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
    // Silent for ms milliseconds from now; 0 = speak again; UINT64_MAX = until told.
    void goSilent(uint64_t ms);
    bool silent() const;
    void setFaults(unsigned bits) { faults_ = bits; }
    unsigned faults() const { return faults_; }
    void setMemTestErrors(unsigned first, unsigned final) {
        memErrorsFirst_ = first;
        memErrorsFinal_ = final;
    }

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
    // Output.
    void emit(std::string_view bytes);
    void emitSentence(const std::string &body, bool logIt = true);
    bool takeAck();   // false when this acknowledgement is to be dropped
    bool takeDone();  // the closing byte of an overlay start or a programming close
    void sendAck(const char *tag);
    void log(const std::string &text);

    // Input per stage.
    bool collectLine(uint8_t b, bool crEnds, std::string *line);
    void applyDueRateChanges();
    void feedFirmware(uint8_t b);
    void feedBootloader(uint8_t b);
    void feedOverlay(uint8_t b);
    void handleFirmwareLine(const std::string &line);
    bool handleAccessCode(const std::string &line);  // true when the line was a bootloader start
    void handleBootloaderLine(const std::string &line);
    void handleProgrammingLine(const std::string &line);
    void handleProgrammingClose();

    // Firmware exchanges: the command table's handlers and what they use.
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

    // Periodic work.
    void runStatus();
    void runTraffic(uint64_t dtMs);
    void runMemTest();
    std::string fmtValue(uint32_t v) const;

    // Bootloader memory.
    void clearLoaded();
    bool storeOverlayLine(const std::vector<uint8_t> &message);
    bool overlayComplete(Stage &kind) const;

    UnitOptions options_;
    LogSink log_;
    Traffic traffic_;
    uint64_t now_ = 0;
    uint64_t started_ = 0;
    bool ticked_ = false;
    uint64_t upTimeBaseMs_ = 0;
    uint32_t upTimeBase_ = 0;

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

    Stage stage_ = Stage::Firmware;
    std::string line_;
    bool inLine_ = false;
    uint64_t lastInputMs_ = 0;
    bool sessionPcode_ = false;

    // Faults.
    int dropAcks_ = 0;
    int passAcks_ = 0;
    int dropDone_ = 0;
    int statusB_ = 0;
    int badChecksums_ = 0;
    uint64_t silentUntil_ = 0;
    unsigned faults_ = 0;
    unsigned memErrorsFirst_ = 0, memErrorsFinal_ = 0;

    // Status bookkeeping.
    uint64_t lastStatusMs_ = 0;
    uint64_t windowStartMs_ = 0;
    std::array<uint32_t, 5> inBytes_{};  // per channel in the current window (0 = PC port)
    uint32_t outBytesWindow_ = 0;
    uint32_t combinedBytesWindow_ = 0;
    // The combined output runs at input channel 1's rate: what passes waits
    // in its buffer, which drains at that rate; what finds it full is dropped.
    double combinedQueued_ = 0.0;
    double combinedCarried_ = 0.0;  // drained bytes not yet counted in the window
    uint64_t combinedDropped_ = 0;  // sentences the full buffer turned away
    std::array<uint32_t, 5> inRate_{};
    uint32_t outRate_ = 0, combinedRate_ = 0;
    std::array<std::array<uint32_t, 10>, 5> rateHistory_{};
    unsigned historyPos_ = 0;

    // Traffic.
    std::array<double, 5> credit_{};
    std::array<std::string, 5> nextSentence_{};
    int lastIciChannel_ = 0;
    uint64_t lastIciMs_ = 0;
    uint64_t lastTrafficMs_ = 0;
    int trafficTurn_ = 0;

    // Inclusion list.
    ImageBytes image_{};
    ImageBytes staging_{};
    bool stagingErased_ = false;

    // Bootloader and overlays.
    std::array<uint8_t, 0x900> ram_{};
    std::bitset<0x900> ramLoaded_;
    std::array<uint8_t, 0x100> top_{};
    std::bitset<0x100> topLoaded_;
    bool sectorErased_ = false;
    uint64_t eraseDoneAt_ = 0;
    bool erasePending_ = false;
    uint64_t memTestStart_ = 0;
    int memTestStep_ = 0;
};

}  // namespace kmxsim
