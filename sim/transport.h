// Where the unit's port 0 lives: a new pseudo-terminal (the tool opens its
// other side) or a real serial device (a null-modem cable to the tool).
#pragma once

#include <sys/types.h>
#include <string>

namespace kmxsim {

class Transport {
  public:
    virtual ~Transport() = default;
    // Opens (or re-opens) the port; false with a reason on failure.
    virtual bool open(std::string &error) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // Descriptor to poll for input; -1 when closed.
    virtual int fd() const = 0;
    // Path the tool opens.
    virtual std::string path() const = 0;
    // Bit rate the tool has set on its side, -1 when unknown (a mismatch).
    virtual int peerRate() const = 0;
    // Tells the transport the unit's current rate.
    virtual void setUnitRate(int rate) = 0;
    // Non-blocking; < 0 with errno EAGAIN when nothing can move.
    virtual ssize_t read(char *buffer, size_t size) = 0;
    virtual ssize_t write(const char *buffer, size_t size) = 0;
    // Called when output could not be written because nobody reads it.
    virtual void overrun() {}
};

// The master side of a new pseudo-terminal. The simulator keeps the slave
// side open itself, in raw mode, so that the tool can open and close it at
// will; the rate the tool sets there is read back through the master.
class PtyTransport : public Transport {
  public:
    ~PtyTransport() override { close(); }
    bool open(std::string &error) override;
    void close() override;
    bool isOpen() const override { return master_ >= 0; }
    int fd() const override { return master_; }
    std::string path() const override { return path_; }
    int peerRate() const override;
    void setUnitRate(int) override {}
    ssize_t read(char *buffer, size_t size) override;
    ssize_t write(const char *buffer, size_t size) override;
    void overrun() override;

  private:
    int master_ = -1;
    int slave_ = -1;
    std::string path_;
};

// A real serial device, 8N1, no handshake, at the unit's rate.
class DeviceTransport : public Transport {
  public:
    explicit DeviceTransport(std::string path) : path_(std::move(path)) {}
    ~DeviceTransport() override { close(); }
    bool open(std::string &error) override;
    void close() override;
    bool isOpen() const override { return fd_ >= 0; }
    int fd() const override { return fd_; }
    std::string path() const override { return path_; }
    int peerRate() const override { return rate_; }
    void setUnitRate(int rate) override;
    ssize_t read(char *buffer, size_t size) override;
    ssize_t write(const char *buffer, size_t size) override;

  private:
    int fd_ = -1;
    int rate_ = 38400;
    std::string path_;
};

}  // namespace kmxsim
