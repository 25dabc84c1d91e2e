// Serial port numbers 1..255 and the devices behind them.
//
// On Windows (link/ComPortMap.cpp) a number is the COM port of that number,
// \\.\COMn, as Windows numbers its ports, and an adapter's identity comes
// from SetupAPI; the rest of this note is the POSIX map (link/PortMap.cpp).
//
// A number given on the command line (--serial-device N=PATH) is used as
// given for this run. Otherwise numbers 1-4 are the computer's own UARTs
// that are there, in this order: /dev/serial0 and /dev/serial1 (the
// Raspberry Pi's names), /dev/ttyAMA*, /dev/ttySC* (UART HATs), then
// /dev/ttyS0-3 (a PC's); one device under two names counts once. Any further
// UART, and every other adapter, gets a number the first time it is
// seen: the lowest free number from 5 up, kept for it in "serial-ports.txt"
// in the program directory, so the same adapter has the same number from run
// to run. Adapters are known by their /dev/serial/by-id name, which carries
// the maker, model and serial number; a /dev/ttyUSB* or /dev/ttyACM* device
// without such a name is known by its own name.
#pragma once

#include <cstddef>

enum { MAX_SERIAL_PORT_NUMBER = 255, MAX_SERIAL_PATH = 256 };

// 0, or -1 for a number outside 1..255 or a path too long (empty: clears).
int SetSerialDevicePath(int number, const char *path);
// The device behind a number, "" when none; an unknown number makes the
// map look for newly attached adapters first.
const char *GetSerialDevicePath(int number);
// The number a device path has, 0 when none.
int FindSerialPortNumber(const char *path);
// Looks for attached adapters and numbers the new ones.
void RefreshSerialPortMap(void);
// The map's file format from bytes, in place of the numbers remembered
// (the file is not touched): the count of lines refused as too long.
int ReadSerialPortMapText(const void *data, size_t size);
// The device the map remembers for a number ("" when none), whatever the
// command line gives.
const char *GetRememberedSerialDevice(int number);
// Forgets every number, loaded or given (the file stays).
void ResetSerialPortMap(void);
// Who a device is: the /dev/serial/by-id name that leads to the same device
// as path (path itself when it is one), into byId. 1 when found, 0 when
// the device has no such name (a built-in port, a pseudo-terminal), -1
// when path leads to no device.
int GetSerialDeviceIdentity(const char *path, char *byId, int size);
// Whether the device at path is there now (it may have gone since it
// was opened).
bool SerialDevicePresent(const char *path);
// The directory searched for devices, "/dev" unless a test says otherwise
// (null: back to it). On Windows a test's folder hides the system's COM
// ports: only the numbers given are there.
void SetSerialDeviceDirectory(const char *directory);
