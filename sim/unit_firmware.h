// The unit's firmware: what the unit is (product, versions, build dates,
// counters) and the port configuration it stores, as its answers report
// them. The firmware's side of the exchanges (the command table, the
// identity, configuration, mode and inclusion-list replies) is defined in
// unit_firmware.cpp as members of Unit (unit.h).
#pragma once

#include <array>
#include <cstdint>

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

}  // namespace kmxsim
