/*
 * Models a serial line in time and in noise. A table maps termios constants to bit rates and back,
 * and a xorshift generator turns bytes into repeatable noise. Pacer holds a credit in bytes that
 * grows with time: the caller asks for an allowance, sends, and reports the amount with spend.
 * Wire instead gives each byte an arrival time in send, and receive hands the bytes out in order
 * once that time has come.
 */
#include "sim/link.h"

#include <termios.h>

#include <algorithm>

namespace kmxsim {

namespace {

struct SpeedRate {
    speed_t speed;
    int rate;
};

constexpr SpeedRate kSpeeds[] = {
    {B50, 50},         {B75, 75},         {B110, 110},       {B134, 134},       {B150, 150},        {B200, 200},
    {B300, 300},       {B600, 600},       {B1200, 1200},     {B1800, 1800},     {B2400, 2400},      {B4800, 4800},
    {B9600, 9600},     {B19200, 19200},   {B38400, 38400},   {B57600, 57600},   {B115200, 115200},  {B230400, 230400},
    {B460800, 460800}, {B500000, 500000}, {B576000, 576000}, {B921600, 921600}, {B1000000, 1000000}};

}  // namespace

int rateOfSpeed(unsigned long speed) {
    for (const auto &s : kSpeeds)
        if (s.speed == speed) return s.rate;
    return -1;
}

unsigned long speedOfRate(int rate) {
    for (const auto &s : kSpeeds)
        if (s.rate == rate) return s.speed;
    return 0;
}

std::string Garbler::garble(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        // Xorshift cannot leave state 0, which is why the constructor replaces a zero seed by 1.
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        auto b = static_cast<uint8_t>((static_cast<uint8_t>(c) * 0x1D) ^ (state_ >> 11));
        // Mostly high bytes, as a too-slow reader sees; never a framing character.
        if (b == '$' || b == '!' || b == '\r' || b == '\n') b = static_cast<uint8_t>(b | 0x80);
        // Three of the four values of the low bits set the top bit. This cannot create a framing
        // character, as those are all below 0x80.
        if ((state_ & 3) != 0) b = static_cast<uint8_t>(b | 0x80);
        out += static_cast<char>(b);
    }
    return out;
}

size_t Pacer::allowance(uint64_t nowUs, int rate) {
    if (rate <= 0) return 0;
    if (!started_) {
        started_ = true;
        lastUs_ = nowUs;
        credit_ = 1.0;
    }
    if (nowUs > lastUs_) {
        // At 38400 baud, 1000 us add 3.84 bytes. Fractions are kept, so short intervals lose
        // nothing.
        credit_ += static_cast<double>(nowUs - lastUs_) * rate / 10.0 / 1e6;
        lastUs_ = nowUs;
    }
    // At most a few milliseconds' worth of bytes in one burst.
    double burst = std::max(16.0, rate / 10.0 * 0.004);
    credit_ = std::min(credit_, burst);
    return credit_ >= 1.0 ? static_cast<size_t>(credit_) : 0;
}

void Pacer::spend(size_t bytes) { credit_ -= static_cast<double>(bytes); }

uint64_t byteTimeNs(int rate) {
    if (rate <= 0) return 1000000;  // no rate: a slow trickle rather than none
    auto r = static_cast<uint64_t>(rate);
    return (10ULL * 1000000000ULL + r - 1) / r;
}

void Wire::send(std::string_view bytes, uint64_t readyNs, int rate) {
    uint64_t t = byteTimeNs(rate);
    for (char c : bytes) {
        if (!counting_) {
            counting_ = true;
            account_.firstReadyNs = readyNs;
        }
        // After a pause the byte starts at readyNs, otherwise behind its predecessor. At 38400 two
        // bytes ready at 0 arrive at 260417 and 520834 ns.
        freeAtNs_ = std::max(freeAtNs_, readyNs) + t;
        queue_.push_back({c, freeAtNs_, t});
    }
}

bool Wire::receive(uint64_t nowNs, char *byte, uint64_t *arrivalNs) {
    if (queue_.empty() || queue_.front().arrivalNs > nowNs) return false;
    const Byte &b = queue_.front();
    *byte = b.value;
    if (arrivalNs) *arrivalNs = b.arrivalNs;
    ++account_.bytes;
    account_.wireNs += b.timeNs;
    account_.lastArrivalNs = b.arrivalNs;
    account_.lastTakenNs = nowNs;
    account_.worstLateNs = std::max(account_.worstLateNs, nowNs - b.arrivalNs);
    // Must come last, because b refers to the element removed here.
    queue_.pop_front();
    return true;
}

uint64_t Pacer::waitUs(int rate) const {
    if (rate <= 0) return 1000;
    if (credit_ >= 1.0) return 0;
    return static_cast<uint64_t>((1.0 - credit_) * 10.0 * 1e6 / rate) + 1;
}

}  // namespace kmxsim
