// Ordinary NMEA data of the unit's four input channels: a GPS on channel 1,
// wind and weather instruments on channel 2, heading, depth and speed on
// channel 3 and an AIS receiver on channel 4. Values drift slowly so that
// the data looks alive; a fixed seed makes the output repeatable.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace kmxsim {

class Traffic {
  public:
    explicit Traffic(uint32_t seed = 1);

    // The next framed sentence (with CR LF) of input channel 1..4 at the given
    // time in milliseconds since the unit started.
    std::string next(int channel, uint64_t nowMs);
    // A framed sentence with the given address field ("HEHDT", "AIVDM"),
    // its fields from the same drifting values.
    std::string sentenceFor(const std::string &tag, uint64_t nowMs);

    // The formatter of a framed sentence ("GGA" for "$GPGGA,..."), or "P" for a
    // proprietary one.
    static std::string formatterOf(const std::string &sentence);

  private:
    uint32_t random();
    double uniform(double lo, double hi);
    void advance(uint64_t nowMs);
    std::string utcTime() const;
    std::string latText() const;
    std::string lonText() const;

    uint32_t state_;
    std::array<unsigned, 5> rotation_{};
    uint64_t lastMs_ = 0;
    uint64_t clockMs_ = 0;
    double lat_ = 50.8120, lon_ = -1.3105;  // degrees, west negative
    double sog_ = 6.2, cog_ = 128.0, heading_ = 125.0;
    double windAngle_ = 40.0, windSpeed_ = 14.0, depth_ = 18.5, waterTemp_ = 15.8;
    double trip_ = 12.4, total_ = 4821.7;
};

}  // namespace kmxsim
