// The port map of Windows: a number is the COM port Windows gave that
// number; an adapter is known by its device instance (maker's USB ids and
// serial number) from SetupAPI. A number given on the command line is used
// as given. Windows keeps the numbers itself, so no map file is kept.
#include <windows.h>
// windows.h first: SetupAPI's headers need its types.
#include <initguid.h>
// initguid.h before devguid.h: the Ports class GUID is defined here.
#include <devguid.h>
#include <setupapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "link/PortMap.h"

namespace {

char given[MAX_SERIAL_PORT_NUMBER + 1][MAX_SERIAL_PATH];  // command line, this run only
char present[MAX_SERIAL_PATH];
bool systemPorts = true;  // false while a test has its own device folder

// n of "COMn" or "\\.\COMn", 0 when path is neither.
int ComNumber(const char *path) {
    if (std::strncmp(path, "\\\\.\\", 4) == 0) path += 4;
    if (_strnicmp(path, "COM", 3) != 0) return 0;
    char *end = nullptr;
    long n = std::strtol(path + 3, &end, 10);
    if (end == path + 3 || *end != 0 || n < 1 || n > MAX_SERIAL_PORT_NUMBER) return 0;
    return static_cast<int>(n);
}

bool ComPresent(int n) {
    if (!systemPorts) return false;
    char name[16], target[512];
    std::snprintf(name, sizeof name, "COM%d", n);
    return QueryDosDeviceA(name, target, sizeof target) != 0;
}

}  // namespace

int SetSerialDevicePath(int number, const char *path) {
    if (number < 1 || number > MAX_SERIAL_PORT_NUMBER || path == nullptr || std::strlen(path) >= MAX_SERIAL_PATH)
        return -1;
    std::snprintf(given[number], MAX_SERIAL_PATH, "%s", path);
    return 0;
}

const char *GetSerialDevicePath(int number) {
    if (number < 1 || number > MAX_SERIAL_PORT_NUMBER) return "";
    if (given[number][0]) return given[number];
    if (!ComPresent(number)) return "";
    std::snprintf(present, sizeof present, "\\\\.\\COM%d", number);
    return present;
}

int FindSerialPortNumber(const char *path) {
    if (path == nullptr || *path == 0) return 0;
    for (int n = 1; n <= MAX_SERIAL_PORT_NUMBER; ++n)
        if (std::strcmp(given[n], path) == 0) return n;
    int n = ComNumber(path);
    return n != 0 && !given[n][0] ? n : 0;
}

void RefreshSerialPortMap(void) {}

int ReadSerialPortMapText(const void *, size_t) { return 0; }

const char *GetRememberedSerialDevice(int) { return ""; }

void ResetSerialPortMap(void) { std::memset(given, 0, sizeof given); }

bool SerialDevicePresent(const char *path) {
    if (path == nullptr || *path == 0) return false;
    int n = ComNumber(path);
    if (n != 0) return ComPresent(n);
    return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

int GetSerialDeviceIdentity(const char *path, char *byId, int size) {
    if (size > 0) byId[0] = 0;
    if (path == nullptr || !SerialDevicePresent(path)) return -1;
    int number = ComNumber(path);
    if (number == 0) return 0;
    HDEVINFO set = SetupDiGetClassDevsA(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
    if (set == INVALID_HANDLE_VALUE) return 0;
    int found = 0;
    SP_DEVINFO_DATA info{};
    info.cbSize = sizeof info;
    for (DWORD i = 0; !found && SetupDiEnumDeviceInfo(set, i, &info); ++i) {
        HKEY key = SetupDiOpenDevRegKey(set, &info, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
        if (key == INVALID_HANDLE_VALUE) continue;
        char portName[32] = "";
        DWORD type = 0, len = sizeof portName - 1;
        LONG r = RegQueryValueExA(key, "PortName", nullptr, &type, reinterpret_cast<BYTE *>(portName), &len);
        RegCloseKey(key);
        if (r != ERROR_SUCCESS || type != REG_SZ || ComNumber(portName) != number) continue;
        char instance[MAX_SERIAL_PATH];
        if (!SetupDiGetDeviceInstanceIdA(set, &info, instance, sizeof instance, nullptr)) continue;
        // A built-in port (ACPI\PNP0501\...) is no adapter that can come and go.
        if (_strnicmp(instance, "ACPI\\", 5) == 0) break;
        std::snprintf(byId, static_cast<size_t>(size), "%s", instance);
        found = 1;
    }
    SetupDiDestroyDeviceInfoList(set);
    return found;
}

void SetSerialDeviceDirectory(const char *directory) { systemPorts = directory == nullptr; }
