// An in-memory serial backend for tests: ports that appear and vanish, a
// far side that injects bytes, line errors and loss, and reads what the
// program wrote.
#pragma once

#include <functional>
#include <string>

// Installs the in-memory backend with no ports; UsePosixSerial goes back.
void UseMemorySerial(void);
void UsePosixSerial(void);

void MemorySerialAddPort(int port);     // a device now answers to the number
void MemorySerialRemovePort(int port);  // opens fail (an open device keeps working)
void MemorySerialInject(int port, const std::string &bytes);
void MemorySerialInjectLineErrors(int port, int comStatBits);  // seen by the next status query
void MemorySerialLosePort(int port);                           // the open device fails from now on; reopening fails
std::string MemorySerialTakeWritten(int port);
int MemorySerialWriteCalls(int port);  // write calls the open devices of the port got
// From now on a write takes at most bytesPerWrite bytes (0 = all), and the
// next `stalls` writes take none, as from a full queue.
void MemorySerialLimitWrites(int port, int bytesPerWrite, int stalls = 0);
int MemorySerialPending(int port);  // injected bytes not yet read
bool MemorySerialIsOpen(int port);
long MemorySerialBaudRate(int port);  // the rate of the last open, 0 if never opened
int MemorySerialOpenCount(int port);
// Runs on every read attempt; tests use it to move a fake clock, as time
// passes on a real line while a reader polls.
void MemorySerialSetPollHook(std::function<void()> hook);
