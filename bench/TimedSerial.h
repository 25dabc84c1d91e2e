// The real serial backend with a tap on it, for the probes that take a job
// apart: every read and write through the port is handed to the tap with
// the time of its system call (a read's after it returned, a write's before
// it was made), and every open with its time.
#pragma once

#include <cstdint>

#include "link/PosixSerial.h"
#include "link/RS232.h"

struct SerialTap {
    double (*now)(void);  // the probe's clock
    void (*read)(double ms, const uint8_t *bytes, int count);
    void (*written)(double ms, const uint8_t *bytes, int count);
    void (*opened)(double ms);
};

class TimedDevice : public SerialDevice {
  public:
    TimedDevice(SerialDevice *d, const SerialTap &tap) : d_(d), tap_(tap) {}
    ~TimedDevice() override { delete d_; }
    int Read(uint8_t *b, int n) override {
        int r = d_->Read(b, n);
        if (r > 0) tap_.read(tap_.now(), b, r);
        return r;
    }
    void WaitReadable(int ms) override { d_->WaitReadable(ms); }
    int Write(const uint8_t *b, int n) override {
        double t = tap_.now();
        int r = d_->Write(b, n);
        if (r > 0) tap_.written(t, b, r);
        return r;
    }
    void WaitWritable(int ms) override { d_->WaitWritable(ms); }
    int OutputQueueLength(void) override { return d_->OutputQueueLength(); }
    int LineErrors(void) override { return d_->LineErrors(); }
    void DiscardInput(void) override { d_->DiscardInput(); }

  private:
    SerialDevice *d_;
    SerialTap tap_;
};

class TimedBackend : public SerialBackend {
  public:
    explicit TimedBackend(const SerialTap &tap) : tap_(tap) {}
    SerialDevice *Open(int port, const char *path, long rate) override {
        SerialDevice *d = PosixSerialBackend()->Open(port, path, rate);
        if (!d) return nullptr;
        tap_.opened(tap_.now());
        return new TimedDevice(d, tap_);
    }

  private:
    SerialTap tap_;
};
