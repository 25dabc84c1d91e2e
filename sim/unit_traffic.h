// The unit's traffic and outputs: the NMEA data of its four input channels,
// what its inclusion list lets through to the combined output and to port
// 0, the output queue a transport drains, and the loads its status
// sentences report. The Unit members of this role are defined in
// unit_traffic.cpp (the class is in unit.h).
#pragma once

#include <array>
#include <cstdint>

namespace kmxsim {

// Bytes counted over one status interval and the rates they give: the
// loads the status sentences report.
struct LoadWindow {
    uint64_t lastStatusMs = 0;
    uint64_t startMs = 0;
    std::array<uint32_t, 5> inBytes{};  // per channel in the current window (0 = PC port)
    uint32_t outBytes = 0;
    uint32_t combinedBytes = 0;
    std::array<uint32_t, 5> inRate{};
    uint32_t outRate = 0, combinedRate = 0;
    std::array<std::array<uint32_t, 10>, 5> history{};  // input rates of the last ten windows
    unsigned historyPos = 0;

    // Whether a status is due at nowMs; never for an interval of 0.
    bool due(uint64_t nowMs, uint32_t intervalMs) const;
    // Ends the window at nowMs: its byte counts become rates and the
    // history moves on.
    void close(uint64_t nowMs);
    // Starts a new window at nowMs, the rates kept (as after a restart).
    void restart(uint64_t nowMs);
};

}  // namespace kmxsim
