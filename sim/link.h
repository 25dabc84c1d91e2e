// The electrical side of the unit's port 0, independent of any device:
// what the tool sees when its rate differs from the unit's, and how fast
// bytes leave the unit.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kmxsim {

// Bit rate of a termios speed constant; -1 for B0, BOTHER or anything this
// code does not know (such a rate counts as a mismatch).
int rateOfSpeed(unsigned long speed);
// termios speed constant of a bit rate, or 0 when there is none.
unsigned long speedOfRate(int rate);

// Turns bytes sent at one rate and read at another into the noise a UART
// would deliver. Deterministic; never produces '$', '!', CR or LF, so that
// no sentence can be framed from it.
class Garbler {
  public:
    explicit Garbler(uint32_t seed = 0x9E3779B9u) : state_(seed ? seed : 1) {}
    std::string garble(std::string_view bytes);

  private:
    uint32_t state_;
};

// Paces output at a bit rate: 10 bit times per byte (8N1).
class Pacer {
  public:
    // Bytes that may be sent at nowUs at the given rate; unspent allowance is
    // kept up to a small burst.
    size_t allowance(uint64_t nowUs, int rate);
    void spend(size_t bytes);
    // Microseconds until at least one byte may be sent.
    uint64_t waitUs(int rate) const;

  private:
    uint64_t lastUs_ = 0;
    bool started_ = false;
    double credit_ = 0.0;
};

}  // namespace kmxsim
