// The electrical side of the unit's port 0, independent of any device:
// what the tool sees when its rate differs from the unit's, and how fast
// bytes leave the unit.
#pragma once

#include <cstdint>
#include <deque>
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

// Nanoseconds one byte takes on the line at a bit rate: ten bit times
// (start bit, 8 data bits, stop bit), rounded up, so that a long stream is
// never faster than the line.
uint64_t byteTimeNs(int rate);

// One direction of the line as --pace models it. A byte handed over at its
// ready time starts when both it is ready and the byte before it has gone,
// and arrives at the far end when its last bit has: ten bit times later.
// The arrival times are fixed when the byte is handed over, so a caller
// that comes late gets every byte due by then at once and the bytes after
// them keep their times: lateness does not add up over a stream, and no
// byte ever arrives before its time.
class Wire {
  public:
    // Queues bytes that may start from readyNs on, sent at rate bit/s.
    void send(std::string_view bytes, uint64_t readyNs, int rate);
    // Takes the next byte if it has arrived by nowNs.
    bool receive(uint64_t nowNs, char *byte, uint64_t *arrivalNs = nullptr);
    // Arrival time of the next queued byte; UINT64_MAX when none is queued.
    uint64_t nextArrivalNs() const { return queue_.empty() ? UINT64_MAX : queue_.front().arrivalNs; }
    size_t queued() const { return queue_.size(); }
    // Forgets the bytes on the way (the port has gone).
    void clear() { queue_.clear(); }

    // What the wire carried since the last resetAccount().
    struct Account {
        uint64_t bytes = 0;
        uint64_t wireNs = 0;         // their byte times, summed
        uint64_t firstReadyNs = 0;   // ready time of the first byte
        uint64_t lastArrivalNs = 0;  // when the last byte was due at the far end
        uint64_t lastTakenNs = 0;    // when it was taken there (receive's nowNs)
        uint64_t worstLateNs = 0;    // longest wait of a byte past its arrival
    };
    const Account &account() const { return account_; }
    void resetAccount() {
        account_ = Account{};
        counting_ = false;
    }

  private:
    struct Byte {
        char value;
        uint64_t arrivalNs;
        uint64_t timeNs;  // its byte time
    };
    std::deque<Byte> queue_;
    uint64_t freeAtNs_ = 0;  // when the last byte handed over has arrived
    Account account_;
    bool counting_ = false;  // a byte has been handed over since the reset
};

}  // namespace kmxsim
