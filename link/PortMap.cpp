/*
 * Keeps two tables from port number to device path, one given for this run and one remembered in a
 * file, and searches the device directory to fill gaps. A lookup tries the given path, then the
 * remembered one; an empty number from 5 up triggers a scan, while 1 to 4 fall back on a fresh
 * list of built-in ports. A scan numbers new devices and rewrites the file only if it added one.
 * Load has to run before Scan, or the save would replace numbers not yet read. Tables and scratch
 * arrays are plain statics, so calls must come from one thread at a time.
 */
#include "link/PortMap.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "app/toolkit/KeptFile.h"
#include "app/toolkit/Toolkit.h"

namespace {

constexpr int kFirstAssigned = 5;  // 1-4 are the built-in ports
constexpr int kMaxCandidates = 64;
constexpr int kMaxBuiltIn = 16;

// Both tables are indexed by the port number itself, with slot 0 unused, and an empty string means
// no device.
char given[MAX_SERIAL_PORT_NUMBER + 1][MAX_SERIAL_PATH];       // command line, this run only
char remembered[MAX_SERIAL_PORT_NUMBER + 1][MAX_SERIAL_PATH];  // serial-ports.txt
bool loaded;
char deviceDir[MAX_SERIAL_PATH] = "/dev";

// a/b into out; false (and out empty) when it does not fit.
bool JoinPath(char *out, size_t size, const char *a, const char *b) {
    size_t la = std::strlen(a), lb = std::strlen(b);
    out[0] = 0;
    // The two extra bytes are the slash and the terminator: with "/dev" and a size of 256, a name
    // of 250 characters just fits.
    if (la + 1 + lb + 1 > size) return false;
    std::memcpy(out, a, la);
    out[la] = '/';
    std::memcpy(out + la + 1, b, lb + 1);
    return true;
}

bool MapFilePath(char *out) {
    char dir[MAX_PATHNAME_LEN];
    GetProjectDir(dir);
    return JoinPath(out, MAX_PATHNAME_LEN, dir, "serial-ports.txt");
}

// The lines of the map into remembered: "NUMBER DEVICE", anything else is
// passed over. A line too long for a device path is refused whole (its tail
// is no line of its own); the count of those refused.
int ParseMap(KeptFileReader *reader) {
    int refused = 0;
    // "255 " and the longest device path.
    char line[4 + MAX_SERIAL_PATH];
    for (;;) {
        int n = ReadKeptFileLine(reader, line, sizeof line);
        if (n == KEPT_LINE_END || n == KEPT_LINE_ERROR) break;
        if (n == KEPT_LINE_REFUSED) {
            ++refused;
            continue;
        }
        char *end = nullptr;
        long number = std::strtol(line, &end, 10);
        // The space must follow the digits directly. A "#" line has no digits, so end stays at
        // line and it is passed over; a number too big for long is clamped by strtol and fails the
        // range test. When a number appears twice, the later line wins.
        if (end == line || number < 1 || number > MAX_SERIAL_PORT_NUMBER || *end != ' ') continue;
        const char *path = end + 1;
        if (*path && std::strlen(path) < MAX_SERIAL_PATH)
            std::snprintf(remembered[number], MAX_SERIAL_PATH, "%s", path);
    }
    return refused;
}

void Load(void) {
    if (loaded) return;
    // Set before the file is tried, so a missing or unreadable file is attempted once and not at
    // each lookup.
    loaded = true;
    char file[MAX_PATHNAME_LEN];
    if (!MapFilePath(file)) return;
    KeptFileReader reader;
    int result = OpenKeptFile(&reader, file);
    if (result != KEPT_FILE_OK) {
        // No file at all is the normal state of a first run and gives no message.
        if (result != KEPT_FILE_NONE)
            std::fprintf(stderr, "quaydesk: %s %s; no port numbers read from it\n", file, KeptFileResultText(result));
        return;
    }
    int refused = ParseMap(&reader);
    CloseKeptFile(&reader);
    if (refused > 0)
        std::fprintf(stderr, "quaydesk: %s: %d line%s too long for a device; ignored\n", file, refused,
                     refused == 1 ? "" : "s");
}

// Through a temporary file renamed over the old one: a kill or a full disk
// in the middle leaves the numbers as they were.
void Save(void) {
    char file[MAX_PATHNAME_LEN];
    if (!MapFilePath(file)) return;
    KeptFileWriter writer{};
    if (BeginKeptFile(&writer, file) == 0) {
        PrintKeptFile(&writer,
                      "# Quaydesk serial port numbers: NUMBER DEVICE, one a line. A number stays\n"
                      "# with its adapter; delete a line to free its number.\n");
        // Writes the whole table, since the new file replaces the old. Paths from the command line
        // are left out because they hold for this run only.
        for (int n = 1; n <= MAX_SERIAL_PORT_NUMBER; ++n)
            if (remembered[n][0]) PrintKeptFile(&writer, "%d %s\n", n, remembered[n]);
    }
    // Reached even when the beginning failed, so this one test reports a failure at whichever
    // stage the writer recorded.
    if (FinishKeptFile(&writer) != 0)
        std::fprintf(stderr, "quaydesk: the port numbers were not saved (%s %s: %s)\n",
                     KeptWriteStageText(writer.failed), file, std::strerror(writer.error));
}

// Compares names as text, not the devices behind them, and looks only at the remembered table. The
// path must not be empty, or it would match an unused slot.
bool Known(const char *path) {
    for (int n = 1; n <= MAX_SERIAL_PORT_NUMBER; ++n)
        if (std::strcmp(remembered[n], path) == 0) return true;
    return false;
}

// True only when a new number was recorded, which is what makes Scan save. False means the path is
// already known or no number is free.
bool Assign(const char *path) {
    if (Known(path)) return false;
    for (int n = kFirstAssigned; n <= MAX_SERIAL_PORT_NUMBER; ++n) {
        // Numbers taken on the command line are skipped too, because the given path would hide the
        // new adapter. With 5 and 6 remembered and 7 given, the next adapter gets 8.
        if (remembered[n][0] || given[n][0]) continue;
        std::snprintf(remembered[n], MAX_SERIAL_PATH, "%s", path);
        return true;
    }
    return false;
}

// Order for qsort over rows of characters. Where both names have a digit at the same point, the
// whole runs are compared as numbers: after the common "ttyUSB", 2 against 10 gives -1, although
// '2' sorts after '1' as a character. If one name ends first, it comes first.
int NaturalCompare(const void *a, const void *b) {
    const char *x = static_cast<const char *>(a), *y = static_cast<const char *>(b);
    while (*x && *y) {
        if (std::isdigit(static_cast<unsigned char>(*x)) && std::isdigit(static_cast<unsigned char>(*y))) {
            char *ex, *ey;
            unsigned long vx = std::strtoul(x, &ex, 10), vy = std::strtoul(y, &ey, 10);
            if (vx != vy) return vx < vy ? -1 : 1;
            x = ex;
            y = ey;
        } else if (*x != *y) {
            return static_cast<unsigned char>(*x) < static_cast<unsigned char>(*y) ? -1 : 1;
        } else {
            ++x;
            ++y;
        }
    }
    return *x ? 1 : (*y ? -1 : 0);
}

// Names in a directory that begin with prefix, sorted; numbers inside
// names compare by value, so ttyUSB2 comes before ttyUSB10.
int ListNames(const char *dir, const char *prefix, char (*names)[MAX_SERIAL_PATH], int max) {
    DIR *d = opendir(dir);
    // A directory that is not there counts as empty; by-id, for one, need not exist when no
    // adapter is attached.
    if (!d) return 0;
    int count = 0;
    size_t plen = std::strlen(prefix);
    while (dirent *e = readdir(d)) {
        if (e->d_name[0] == '.' || std::strncmp(e->d_name, prefix, plen) != 0) continue;
        if (count == max || std::strlen(e->d_name) >= MAX_SERIAL_PATH) continue;
        std::snprintf(names[count++], MAX_SERIAL_PATH, "%s", e->d_name);
    }
    closedir(d);
    std::qsort(names, static_cast<size_t>(count), MAX_SERIAL_PATH, NaturalCompare);
    return count;
}

// The computer's own UARTs by number from 1, an empty name where a number
// has no device; the count of numbers filled. A PC's ttyS0-3 are 1-4 by
// their names. A board with the Raspberry Pi's names numbers its UARTs in
// this order instead: /dev/serial0 and serial1 (the Pi's primary and
// secondary UART, links to ttyS0 or ttyAMA0), its other PL011 UARTs
// (ttyAMA*), UART HATs (ttySC*), then any ttyS0-3 left; a device reached
// by two of these names is listed once, under the first. Those past the
// fourth are numbered like adapters.
int ListBuiltInPorts(char (*ports)[MAX_SERIAL_PATH], int max) {
    static char names[kMaxCandidates][MAX_SERIAL_PATH];
    static char real[kMaxBuiltIn][PATH_MAX];
    const char *const pc[] = {"ttyS0", "ttyS1", "ttyS2", "ttyS3"};
    int count = 0;
    // Adds a name if it leads to a device not listed yet. The resolved path is kept beside each
    // entry only to detect repeats: if serial0 links to ttyAMA0, the later ttyAMA0 resolves to the
    // same file and is left out, while the entry keeps the name serial0.
    auto add = [&](const char *name) {
        char path[MAX_SERIAL_PATH], resolved[PATH_MAX];
        if (count == max || !JoinPath(path, sizeof path, deviceDir, name) || realpath(path, resolved) == nullptr)
            return;
        for (int k = 0; k < count; ++k)
            if (std::strcmp(real[k], resolved) == 0) return;
        std::snprintf(ports[count], MAX_SERIAL_PATH, "%s", path);
        std::snprintf(real[count++], PATH_MAX, "%s", resolved);
    };
    add("serial0");
    add("serial1");
    for (const char *prefix : {"ttyAMA", "ttySC"}) {
        int n = ListNames(deviceDir, prefix, names, kMaxCandidates);
        for (int i = 0; i < n; ++i) add(names[i]);
    }
    // Any hit so far means the board's naming applies, and the ttyS names are appended without
    // gaps.
    if (count > 0) {
        for (const char *name : pc) add(name);
        return count;
    }
    for (const char *name : pc) {
        // On a PC each name keeps its own slot even when absent: with only ttyS1 present, number 1
        // is empty, number 2 is /dev/ttyS1, and the count is still 4.
        ports[count][0] = 0;
        char path[MAX_SERIAL_PATH];
        struct stat st {};
        if (JoinPath(path, sizeof path, deviceDir, name) && stat(path, &st) == 0)
            std::snprintf(ports[count], MAX_SERIAL_PATH, "%s", path);
        ++count;
    }
    return count;
}

// Numbers new devices in a fixed order: by-id names, then UARTs past the fourth, then ttyACM and
// ttyUSB devices without a by-id name. The by-id pass must come first, because the last pass needs
// its list of resolved targets.
void Scan(void) {
    static char names[kMaxCandidates][MAX_SERIAL_PATH];
    static char linked[kMaxCandidates][PATH_MAX];
    char path[MAX_SERIAL_PATH];
    bool changed = false;
    int nLinked = 0;

    char byId[MAX_SERIAL_PATH];
    if (!JoinPath(byId, sizeof byId, deviceDir, "serial/by-id")) return;
    int n = ListNames(byId, "", names, kMaxCandidates);
    for (int i = 0; i < n; ++i) {
        if (!JoinPath(path, sizeof path, byId, names[i])) continue;
        // The count stops one short of the array size, so the slot written by the next realpath is
        // always inside linked.
        if (realpath(path, linked[nLinked]) && nLinked + 1 < kMaxCandidates) ++nLinked;
        // The |= calls Assign each time, whatever changed already holds; a short-circuiting ||
        // would stop numbering after the first new adapter.
        changed |= Assign(path);
    }
    static char ports[kMaxBuiltIn][MAX_SERIAL_PATH];
    int nBuiltIn = ListBuiltInPorts(ports, kMaxBuiltIn);
    // Index 4 is the fifth port. The first four are not stored, as lookups list them afresh; on a
    // PC the list has just four entries and this loop does nothing.
    for (int i = kFirstAssigned - 1; i < nBuiltIn; ++i) changed |= Assign(ports[i]);
    const char *const prefixes[] = {"ttyACM", "ttyUSB"};
    for (const char *prefix : prefixes) {
        n = ListNames(deviceDir, prefix, names, kMaxCandidates);
        for (int i = 0; i < n; ++i) {
            if (!JoinPath(path, sizeof path, deviceDir, names[i])) continue;
            char real[PATH_MAX];
            bool hasId = false;
            // Comparing resolved paths recognises /dev/ttyUSB0 as the target of a by-id link.
            // Without this the same adapter would get a second number.
            if (realpath(path, real))
                for (int k = 0; k < nLinked && !hasId; ++k) hasId = std::strcmp(linked[k], real) == 0;
            if (!hasId) changed |= Assign(path);
        }
    }
    if (changed) Save();
}

}  // namespace

int SetSerialDevicePath(int number, const char *path) {
    if (number < 1 || number > MAX_SERIAL_PORT_NUMBER || path == nullptr || std::strlen(path) >= MAX_SERIAL_PATH)
        return -1;
    std::snprintf(given[number], MAX_SERIAL_PATH, "%s", path);
    return 0;
}

// The result points into static storage, so a caller that keeps it past later calls into the map
// should copy it. A given path returns before the file or the directory is touched.
const char *GetSerialDevicePath(int number) {
    if (number < 1 || number > MAX_SERIAL_PORT_NUMBER) return "";
    if (given[number][0]) return given[number];
    Load();
    // Runs at each lookup of a number still empty, so such a lookup costs a directory search.
    if (!remembered[number][0] && number >= kFirstAssigned) Scan();
    if (remembered[number][0]) return remembered[number];
    if (number < kFirstAssigned) {
        static char builtIn[kMaxBuiltIn][MAX_SERIAL_PATH];
        if (number <= ListBuiltInPorts(builtIn, kMaxBuiltIn)) return builtIn[number - 1];
    }
    return "";
}

// Mirrors the order of GetSerialDevicePath, so the number returned leads back to the device. It
// does not scan: an adapter not yet numbered gives 0 until a refresh or a lookup finds it.
int FindSerialPortNumber(const char *path) {
    if (path == nullptr || *path == 0) return 0;
    Load();
    for (int n = 1; n <= MAX_SERIAL_PORT_NUMBER; ++n)
        if (std::strcmp(given[n], path) == 0) return n;
    // A remembered path hidden by a given one does not count. If 5 is remembered for A but given
    // as B, B finds 5 and A does not.
    for (int n = 1; n <= MAX_SERIAL_PORT_NUMBER; ++n)
        if (!given[n][0] && std::strcmp(remembered[n], path) == 0) return n;
    // A built-in port by any of its names (/dev/ttyS0 for /dev/serial0).
    char real[PATH_MAX], builtIn[PATH_MAX];
    bool resolved = realpath(path, real) != nullptr;
    for (int n = 1; n < kFirstAssigned; ++n) {
        // Numbers set in either table were compared above; only those served from the built-in
        // list remain.
        if (given[n][0] || remembered[n][0]) continue;
        const char *device = GetSerialDevicePath(n);
        if (std::strcmp(device, path) == 0) return n;
        if (resolved && *device && realpath(device, builtIn) && std::strcmp(builtIn, real) == 0) return n;
    }
    return 0;
}

void RefreshSerialPortMap(void) {
    Load();
    Scan();
}

int ReadSerialPortMapText(const void *data, size_t size) {
    std::memset(remembered, 0, sizeof remembered);
    // Keeps a later lookup from reading the file over these numbers. A scan that adds an adapter
    // still saves the table.
    loaded = true;
    KeptFileReader reader;
    OpenKeptText(&reader, data, size);
    return ParseMap(&reader);
}

const char *GetRememberedSerialDevice(int number) {
    return number >= 1 && number <= MAX_SERIAL_PORT_NUMBER ? remembered[number] : "";
}

void ResetSerialPortMap(void) {
    std::memset(given, 0, sizeof given);
    std::memset(remembered, 0, sizeof remembered);
    loaded = false;
}

int GetSerialDeviceIdentity(const char *path, char *byId, int size) {
    if (size > 0) byId[0] = 0;
    char real[PATH_MAX];
    if (path == nullptr || *path == 0 || realpath(path, real) == nullptr) return -1;
    char dir[MAX_SERIAL_PATH];
    if (!JoinPath(dir, sizeof dir, deviceDir, "serial/by-id")) return 0;
    size_t dirLen = std::strlen(dir);
    // The slash test makes sure the directory name ends there, so a sibling such as by-id2 does
    // not match.
    if (std::strncmp(path, dir, dirLen) == 0 && path[dirLen] == '/') {
        std::snprintf(byId, static_cast<size_t>(size), "%s", path);
        return 1;
    }
    static char names[kMaxCandidates][MAX_SERIAL_PATH];
    int n = ListNames(dir, "", names, kMaxCandidates);
    for (int i = 0; i < n; ++i) {
        char link[MAX_SERIAL_PATH], target[PATH_MAX];
        if (!JoinPath(link, sizeof link, dir, names[i]) || realpath(link, target) == nullptr) continue;
        if (std::strcmp(target, real) == 0) {
            std::snprintf(byId, static_cast<size_t>(size), "%s", link);
            return 1;
        }
    }
    return 0;
}

bool SerialDevicePresent(const char *path) {
    struct stat st {};
    return path != nullptr && *path && stat(path, &st) == 0;
}

// Applies from the next search on. Paths already remembered keep the old directory until the map
// is reset.
void SetSerialDeviceDirectory(const char *directory) {
    std::snprintf(deviceDir, sizeof deviceDir, "%s", directory ? directory : "/dev");
}
