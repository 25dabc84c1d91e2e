/*
 * Simulates a boat under way and prints its state as NMEA sentences. Both sentence makers first
 * bring the shared position, course, wind and depth up to the caller's time, then format fields
 * from them; one walks a fixed rotation per channel, the other answers for a given address field.
 * They draw on one random state, so the output repeats only if the seed and the sequence of calls
 * and times are the same. Times are expected to rise; an earlier time leaves the state as it is.
 */
#include "sim/traffic.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "sim/protocol.h"

namespace kmxsim {

namespace {

// Ready-made AIS payloads (position reports and static data).
constexpr const char *kAisPayloads[] = {"13u?etPv2;0n:dDPwUM1U1Cb069D", "15RTgt0PAso;90TKcjM8h6g208CQ",
                                        "16:=?;0P00`SstvFnFbeGH6L088h", "177KQJ5000G?tO`K>RA1wUbN0TKH",
                                        "33aDqfhP00PD2OnMDdF@QOvN205A", "B6CdCm0t3`tba35f@V9faHi7kP06",
                                        "H42O55i18tMET00000000000000",  "403OviQuMGCqWrRO9>E6fE700@GO"};

constexpr uint64_t kDayMs = 86400000ULL;
// Added to the simulated clock, so a unit at 0 ms reports 091230.00.
constexpr uint64_t kStartOfDayMs = (9ULL * 3600 + 12 * 60 + 30) * 1000;  // 09:12:30 UTC

// The checksum covers only the body, so exchanging the start character after framing leaves it
// valid.
std::string aisFrame(const std::string &body) {
    std::string s = frameSentence(body);
    s[0] = '!';
    return s;
}

}  // namespace

// Zero is replaced because the shifts and XORs in random() would turn a zero state into zero
// forever.
Traffic::Traffic(uint32_t seed) : state_(seed ? seed : 1) {}

uint32_t Traffic::random() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
}

// Draws one of 10000 equal steps from lo up to, but not including, hi. Each call consumes one
// random number, so adding or moving a call changes the values that follow for a given seed.
double Traffic::uniform(double lo, double hi) { return lo + (hi - lo) * (random() % 10000) / 10000.0; }

void Traffic::advance(uint64_t nowMs) {
    // Several channels may ask for the same moment; only the first call moves the boat. This also
    // keeps the unsigned subtraction below from wrapping.
    if (nowMs <= lastMs_) return;
    double dt = static_cast<double>(nowMs - lastMs_) / 1000.0;
    lastMs_ = nowMs;
    clockMs_ = nowMs;
    // Knots times seconds over 3600 gives nautical miles: 6.2 knots for 10 s is about 0.017.
    double distNm = sog_ * dt / 3600.0;
    double rad = cog_ * std::numbers::pi / 180.0;
    // One nautical mile is one minute of latitude, hence the division by 60. A minute of longitude
    // shrinks with the cosine of the latitude, so the east-west step is divided by that as well.
    lat_ += distNm * std::cos(rad) / 60.0;
    lon_ += distNm * std::sin(rad) / (60.0 * std::cos(lat_ * std::numbers::pi / 180.0));
    trip_ += distNm;
    total_ += distNm;
    // Steps of 0.2 s or less move the position and the logs but leave the other values alone and
    // draw no random numbers. Otherwise closely spaced calls would make the values wander faster,
    // since the size of a drift does not depend on dt.
    if (dt > 0.2) {
        // Adding 360 before fmod keeps the result in 0 to 360 when the drift goes below north: 0.2
        // - 0.5 becomes 359.7.
        cog_ = std::fmod(cog_ + uniform(-0.5, 0.5) + 360.0, 360.0);
        heading_ = std::fmod(cog_ - 3.0 + uniform(-1.0, 1.0) + 360.0, 360.0);
        sog_ = std::clamp(sog_ + uniform(-0.1, 0.1), 4.0, 8.0);
        windAngle_ = std::clamp(windAngle_ + uniform(-2.0, 2.0), 20.0, 160.0);
        windSpeed_ = std::clamp(windSpeed_ + uniform(-0.4, 0.4), 5.0, 25.0);
        depth_ = std::clamp(depth_ + uniform(-0.3, 0.3), 4.0, 60.0);
    }
}

std::string Traffic::utcTime() const {
    // The time of day wraps at midnight; the dates in the sentences are constants and do not
    // follow it.
    uint64_t ms = (kStartOfDayMs + clockMs_) % kDayMs;
    unsigned h = static_cast<unsigned>(ms / 3600000), m = static_cast<unsigned>(ms / 60000 % 60);
    double s = static_cast<double>(ms % 60000) / 1000.0;
    return format("%02u%02u%05.2f", h, m, s);
}

// Degrees and decimal minutes run together, with the sign turned into a letter: 50.8120 becomes
// 5048.7200,N.
std::string Traffic::latText() const {
    double a = std::fabs(lat_);
    int deg = static_cast<int>(a);
    return format("%02d%07.4f,%c", deg, (a - deg) * 60.0, lat_ >= 0 ? 'N' : 'S');
}

// As latText, but with three degree digits: -1.3105 becomes 00118.6300,W.
std::string Traffic::lonText() const {
    double a = std::fabs(lon_);
    int deg = static_cast<int>(a);
    return format("%03d%07.4f,%c", deg, (a - deg) * 60.0, lon_ >= 0 ? 'E' : 'W');
}

std::string Traffic::next(int channel, uint64_t nowMs) {
    advance(nowMs);
    // An unknown channel yields an empty string, though the clock has already been advanced.
    if (channel < 1 || channel > 4) return {};
    // Each channel counts its own sentences, so the order on one does not depend on how often the
    // others are asked. Slot 0 of the array stays unused.
    unsigned step = rotation_[static_cast<size_t>(channel)]++;
    switch (channel) {
        case 1: {
            switch (step % 9) {
                case 0:
                    return frameSentence(format("GPGGA,%s,%s,%s,1,%02u,0.9,%.1f,M,47.0,M,,", utcTime().c_str(),
                                                latText().c_str(), lonText().c_str(), 8 + random() % 3,
                                                uniform(8.0, 12.0)));
                case 1:
                    return frameSentence(format("GPRMC,%s,A,%s,%s,%.1f,%.1f,010624,2.1,W,A", utcTime().c_str(),
                                                latText().c_str(), lonText().c_str(), sog_, cog_));
                case 2: return frameSentence("GPGSA,A,3,02,05,09,12,15,18,21,25,,,,,1.6,0.9,1.3");
                case 3:
                case 4:
                case 5: {
                    // Steps 3, 4 and 5 become parts 1, 2 and 3 of one group. The parts carry 4, 4
                    // and 3 satellites, which must add up to the 11 announced in the body.
                    unsigned part = step % 9 - 2;
                    std::string body = format("GPGSV,3,%u,11", part);
                    for (unsigned i = 0; i < (part == 3 ? 3u : 4u); ++i) {
                        // Gives a different number to each of the 11 satellites: 8, 11, 14, 17,
                        // then 15, 18, 21, 24, then 22, 25, 28. Elevation and azimuth derive from
                        // it and so stay fixed; only the signal strength varies.
                        unsigned prn = part * 7 + i * 3 + 1;
                        body += format(",%02u,%02u,%03u,%02u", prn, 10 + (prn * 7) % 70, (prn * 37) % 360,
                                       25 + random() % 20);
                    }
                    return frameSentence(body);
                }
                case 6:
                    return frameSentence(format("GPVTG,%.1f,T,%.1f,M,%.1f,N,%.1f,K,A", cog_,
                                                std::fmod(cog_ + 2.1, 360.0), sog_, sog_ * 1.852));
                case 7:
                    return frameSentence(
                        format("GPGLL,%s,%s,%s,A,A", latText().c_str(), lonText().c_str(), utcTime().c_str()));
                default: return frameSentence(format("GPZDA,%s,01,06,2024,00,00", utcTime().c_str()));
            }
        }
        case 2: {
            switch (step % 5) {
                case 0: return frameSentence(format("WIMWV,%.1f,R,%.1f,N,A", windAngle_, windSpeed_));
                case 1:
                    return frameSentence(
                        format("WIMWV,%.1f,T,%.1f,N,A", std::fmin(windAngle_ + 8.0, 180.0), windSpeed_ - 3.0));
                case 2: {
                    // The relative wind angle is turned into a compass direction by adding the
                    // heading: 125 + 40 gives 165.
                    double dir = std::fmod(heading_ + windAngle_ + 360.0, 360.0);
                    // The drift keeps windSpeed_ at 5 or more, so taking 3 off cannot make it
                    // negative. The last field is the same speed in metres per second.
                    return frameSentence(format("WIMWD,%.1f,T,%.1f,M,%.1f,N,%.1f,M", dir, std::fmod(dir + 2.1, 360.0),
                                                windSpeed_ - 3.0, (windSpeed_ - 3.0) * 0.5144));
                }
                case 3: return frameSentence(format("WIMDA,29.9,I,1.013,B,%.1f,C,,,,,,,,,,,,,,", waterTemp_ + 3.2));
                default:
                    return frameSentence(format("WIMWV,%.1f,R,%.1f,N,A", windAngle_ + uniform(-1.0, 1.0), windSpeed_));
            }
        }
        case 3: {
            switch (step % 6) {
                case 0: return frameSentence(format("HCHDG,%.1f,,,2.1,W", heading_));
                case 1:
                    return frameSentence(
                        format("SDDBT,%.1f,f,%.1f,M,%.1f,F", depth_ * 3.2808, depth_, depth_ * 0.5468));
                case 2: return frameSentence(format("SDDPT,%.1f,0.5", depth_));
                case 3:
                    return frameSentence(format("VWVHW,%.1f,T,%.1f,M,%.1f,N,%.1f,K", heading_,
                                                std::fmod(heading_ + 2.1, 360.0), sog_ - 0.3, (sog_ - 0.3) * 1.852));
                case 4: return frameSentence(format("IIMTW,%.1f,C", waterTemp_));
                default: return frameSentence(format("VWVLW,%.1f,N,%.1f,N", total_, trip_));
            }
        }
        default: {
            const size_t n = sizeof kAisPayloads / sizeof kAisPayloads[0];
            // Picks the payload at the step or one of the two after it, modulo the table size, so
            // neighbouring sentences may repeat a payload.
            const char *payload = kAisPayloads[(step + random() % 3) % n];
            char radio = (step % 2) ? 'A' : 'B';
            return aisFrame(format("AIVDM,1,1,,%c,%s,0", radio, payload));
        }
    }
}

std::string Traffic::sentenceFor(const std::string &tag, uint64_t nowMs) {
    advance(nowMs);
    const std::string f = tag.size() == 5 ? tag.substr(2) : std::string();
    const std::string t = utcTime();
    std::string body;
    // Returns early because these need the '!' start character, which the common exit does not
    // set.
    if (f == "VDM" || f == "VDO") {
        const size_t n = sizeof kAisPayloads / sizeof kAisPayloads[0];
        return aisFrame(format("%s,1,1,,%c,%s,0", tag.c_str(), (random() % 2) ? 'A' : 'B', kAisPayloads[random() % n]));
    }
    if (f == "GGA")
        body = format(",%s,%s,%s,1,09,0.9,%.1f,M,47.0,M,,", t.c_str(), latText().c_str(), lonText().c_str(),
                      uniform(8.0, 12.0));
    else if (f == "RMC")
        body =
            format(",%s,A,%s,%s,%.1f,%.1f,010624,2.1,W,A", t.c_str(), latText().c_str(), lonText().c_str(), sog_, cog_);
    else if (f == "GLL")
        body = format(",%s,%s,%s,A,A", latText().c_str(), lonText().c_str(), t.c_str());
    else if (f == "VTG")
        body = format(",%.1f,T,%.1f,M,%.1f,N,%.1f,K,A", cog_, std::fmod(cog_ + 2.1, 360.0), sog_, sog_ * 1.852);
    else if (f == "ZDA")
        body = format(",%s,01,06,2024,00,00", t.c_str());
    else if (f == "HDG")
        body = format(",%.1f,,,2.1,W", heading_);
    else if (f == "HDT")
        body = format(",%.1f,T", heading_);
    else if (f == "HDM")
        body = format(",%.1f,M", std::fmod(heading_ + 2.1, 360.0));
    else if (f == "MWV")
        body = format(",%.1f,R,%.1f,N,A", windAngle_, windSpeed_);
    else if (f == "VWR")
        body = format(",%.1f,R,%.1f,N,,,,", windAngle_, windSpeed_);
    else if (f == "MWD")
        body = format(",%.1f,T,%.1f,M,%.1f,N,,", heading_, heading_, windSpeed_);
    else if (f == "DBT")
        body = format(",%.1f,f,%.1f,M,%.1f,F", depth_ * 3.2808, depth_, depth_ * 0.5468);
    else if (f == "DPT")
        body = format(",%.1f,0.5", depth_);
    else if (f == "DBS")
        body = format(",%.1f,f,%.1f,M,%.1f,F", depth_ * 3.2808 + 1.6, depth_ + 0.5, depth_ * 0.5468 + 0.3);
    else if (f == "VHW")
        body = format(",%.1f,T,%.1f,M,%.1f,N,%.1f,K", heading_, std::fmod(heading_ + 2.1, 360.0), sog_ - 0.3,
                      (sog_ - 0.3) * 1.852);
    else
        body = ",A";
    // Each body begins with its comma, so the tag goes directly in front: HEHDT with heading 125
    // frames "HEHDT,125.0,T".
    return frameSentence(tag + body);
}

std::string Traffic::formatterOf(const std::string &sentence) {
    if (sentence.size() < 2) return {};
    // Tested before the length check below, so a short proprietary sentence is still recognised.
    // The start character is not looked at, so '!' sentences work as well.
    if (sentence[1] == 'P') return "P";
    if (sentence.size() < 6) return {};
    // Skips the start character and the two-letter talker.
    return sentence.substr(3, 3);
}

}  // namespace kmxsim
