#include "settings/FileHandler.h"

#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "app/panels/WindowTable.h"
#include "app/toolkit/KeptFile.h"
#include "app/toolkit/Toolkit.h"
#include "hardware/BootloaderAccessCode.h"
#include "link/Comms.h"
#include "settings/ConfigKeys.h"
#include "settings/SettingsCheck.h"
#include "settings/SpoolFile.h"
#include "settings/TransferJobs.h"
#include "settings/UIRInclusion.h"
#include "settings/UIRPortConfig.h"

namespace {

// Windows has no sockets among its files.
bool IsSocket(unsigned mode) {
#ifdef S_ISSOCK
    return S_ISSOCK(mode);
#else
    (void)mode;
    return false;
#endif
}

const char *const CONFIG_FILE_NAME = "Quaydesk.ini";
// Reading stops two short of the buffer, as files of this format always have.
const int READ_LIMIT = CONFIG_FILE_SIZE - 2;

// ---- Reading ----------------------------------------------------------------

char readBuffer[CONFIG_FILE_SIZE];
int readPosition;
char lastError[MAX_PATHNAME_LEN + 200];

// ---- What a file may hold ----------------------------------------------------
//
// A value that is to reach the unit is a whole decimal number, or the file
// is refused with its line: nothing of a refused file is kept. The text is
// the tool's own kind: characters, LF or CR LF line ends, zero bytes only
// after it, and no more than the reader takes.

const int CONFIG_FILE_REFUSED = -4;
const int CONFIG_NOT_A_FILE = -3;

int readCount;       // bytes of the read buffer that came from the file
long long fileSize;  // bytes in the file, which may be more
int lineNumber;      // the line the next character is on
int tokenLine;       // the line the last split line began on
bool fieldTooLong;   // the last split stopped at a field of CONFIG_FIELD_SIZE characters
const char *readName = "the settings";

int Refuse(int line, const char *format, ...) __attribute__((format(printf, 2, 3)));
int Refuse(int line, const char *format, ...) {
    char what[200];
    va_list args;
    va_start(args, format);
    std::vsnprintf(what, sizeof what, format, args);
    va_end(args);
    if (line > 0)
        std::snprintf(lastError, sizeof lastError, "%s, line %d: %s", readName, line, what);
    else
        std::snprintf(lastError, sizeof lastError, "%s: %s", readName, what);
    return CONFIG_FILE_REFUSED;
}

// The line of the text that holds byte offset at.
int LineAt(int at) {
    int line = 1;
    for (int i = 0; i < at; ++i)
        if (readBuffer[i] == '\n') ++line;
    return line;
}

// 0 when the read bytes are a settings text; else the refusal.
int CheckConfigText(void) {
    int textEnd = readCount;
    for (int i = 0; i < readCount; ++i) {
        const unsigned char c = static_cast<unsigned char>(readBuffer[i]);
        if (c == 0) {
            // The tool's files end in zero bytes; anything after one is not.
            for (int j = i + 1; j < readCount; ++j)
                if (readBuffer[j] != 0) return Refuse(LineAt(i), "a zero byte inside the text");
            textEnd = i;
            break;
        }
        if (c == '\r' && (i + 1 >= readCount || readBuffer[i + 1] != '\n'))
            return Refuse(LineAt(i), "a line ends in CR alone (CR LF or LF expected)");
        if ((c < 0x20 && c != '\t' && c != '\r' && c != '\n') || c == 0x7F)
            return Refuse(LineAt(i), "not a text file (byte 0x%02X)", c);
    }
    // What lies past the reader's reach would be dropped unseen.
    if (fileSize > CONFIG_FILE_SIZE)
        return Refuse(0, "%lld bytes, more than the %d a settings file holds", fileSize, CONFIG_FILE_SIZE);
    if (textEnd > READ_LIMIT) return Refuse(LineAt(READ_LIMIT), "the text goes on past %d bytes", READ_LIMIT);
    return 0;
}

// A port named by the file opens once the whole file has been read, at the
// rate channel 0 had when its line was read.
using PendingPort = ConfigFilePort;

void SetError(const char *what, const char *path, int error) {
    std::snprintf(lastError, sizeof lastError, "%s %s: %s", what, path, std::strerror(error));
}

double FieldValue(const char *text) {
    const char *end = text + std::strlen(text);
    double v = 0.0;
    auto r = std::from_chars(text, end, v);
    if (r.ec == std::errc::result_out_of_range) return text[0] == '-' ? -HUGE_VAL : HUGE_VAL;
    if (r.ec != std::errc() || r.ptr == text) return -1.0;
    return v;
}

// The port the command line opens at start (0: none), and whether the file
// is to remember it; the port the file named when the program started.
int commandLinePort;
int commandLinePortRemembered = 1;
int startFilePort;

// Applies the lines of the read buffer: 0, or -10 at a version older than
// 2.00 (the lines before it stay applied).
int ApplyConfigText(PendingPort *pending) {
    readPosition = 0;
    lineNumber = 1;
    fieldTooLong = false;
    pending->port = -1;
    BeginConfigKeysRead();
    int result = CheckConfigText();
    if (result != 0) return result;
    PortConfigData *config = GetConfigureTempData();
    // The file is judged by what the configuration becomes; what it does
    // not set is not its fault when that was wrong before.
    const bool wholeBefore = CheckPortConfig(config, CHECK_FROM_FILE, nullptr, 0, nullptr) == 0;
    ConfigLineTokens t;
    while (result == 0 && ReadConfigFileLine(&t) == 1) {
        result = ApplyConfigKeyLine(t, tokenLine, pending);
        if (result == CONFIG_KEY_REFUSED) result = Refuse(tokenLine, "%s", ConfigKeyRefusal());
    }
    if (result != 0) return result;
    if (fieldTooLong) return Refuse(tokenLine, "a field longer than %d characters", CONFIG_FIELD_SIZE - 1);
    char why[CHECK_WHY_SIZE];
    int field = 0;
    if (CheckPortConfig(config, CHECK_FROM_FILE, why, sizeof why, &field) != 0) {
        if (ConfigKeyFieldLine(field) != 0) return Refuse(ConfigKeyFieldLine(field), "%s", why);
        if (wholeBefore) return Refuse(0, "%s, with the settings the file does not set", why);
    }
    return 0;
}

void OpenPendingPort(const PendingPort &pending) {
    // Port 0 was written by a program that had no port open: nothing to
    // open, and a port opened since stays as it is. A port that cannot be
    // opened is reported by the serial layer and stays closed.
    if (pending.port > 0) OpenCommPort(0, pending.port, pending.baudCode, OPEN_AS_USER);
}

// Reads path into the read buffer: 0, -1 when there is no file, -2 when it
// cannot be read. After a failure the buffer holds no text.
int LoadFile(const char *path) {
    std::memset(readBuffer, 0, sizeof readBuffer);
    readCount = 0;
    // What is not a file is told as what it is, and never opened (a FIFO
    // would wait for a writer).
    struct stat st {};
    if (stat(path, &st) != 0) {
        std::snprintf(lastError, sizeof lastError, "%s: %s", path, std::strerror(errno));
        return -1;
    }
    const char *kind = S_ISDIR(st.st_mode)    ? "a folder"
                       : S_ISFIFO(st.st_mode) ? "a FIFO"
                       : S_ISCHR(st.st_mode)  ? "a character device"
                       : S_ISBLK(st.st_mode)  ? "a block device"
                       : IsSocket(st.st_mode) ? "a socket"
                       : S_ISREG(st.st_mode)  ? nullptr
                                              : "not a regular file";
    if (kind) {
        std::snprintf(lastError, sizeof lastError, "%s is %s, not a settings file", path, kind);
        return CONFIG_NOT_A_FILE;
    }
    fileSize = static_cast<long long>(st.st_size);
    int count = st.st_size < CONFIG_FILE_SIZE ? static_cast<int>(st.st_size) : CONFIG_FILE_SIZE;
    // Read without waiting, and only a regular file: it may have become a
    // FIFO since it was looked at.
    errno = 0;
    int n = ReadKeptFileBytes(path, readBuffer, static_cast<size_t>(count));
    if (n < 0) {
        int error = errno != 0 ? errno : EIO;
        std::memset(readBuffer, 0, sizeof readBuffer);
        if (n == KEPT_FILE_NOT_REGULAR)
            std::snprintf(lastError, sizeof lastError, "%s is not a regular file", path);
        else
            std::snprintf(lastError, sizeof lastError, "%s: cannot read: %s", path, std::strerror(error));
        return -2;
    }
    readCount = n;
    return 0;
}

// A batch run leaves the configuration file as the user's last window left
// it, and its loads open no port: the command line names the port.
int writeAtExit = 1;
bool openPortOnLoad = true;
// The port the last file read named, opened once the file is taken.
PendingPort lastPending{-1, 0};

int ReadConfigAndOpenPort(const char *path, bool openPort, int *filePort = nullptr) {
    lastError[0] = 0;
    int result = LoadFile(path);
    if (result != 0) return result;
    PendingPort pending{};
    readName = path;
    const int verify = GetVerifySends();
    result = ApplyConfigText(&pending);
    readName = "the settings";
    if (result != 0) SetVerifySends(verify != 0);
    if (RefusedWindowLines() > 0)
        std::fprintf(stderr, "quaydesk: %s: %d window line%s out of range; ignored\n", path, RefusedWindowLines(),
                     RefusedWindowLines() == 1 ? "" : "s");
    if (result == 0 && filePort != nullptr && pending.port > 0) *filePort = pending.port;
    lastPending = pending;
    if (result == 0 && openPort) OpenPendingPort(pending);
    if (result == -10) std::snprintf(lastError, sizeof lastError, "%s is older than version 2.00", path);
    return result;
}

// ---- Writing ----------------------------------------------------------------

char writeBuffer[CONFIG_FILE_SIZE];
ssize_t (*configWriter)(int, const void *, size_t) = nullptr;

// dir/name in a MAX_PATHNAME_LEN buffer; false (and "") when too long.
bool JoinPath(char *path, const char *dir, const char *name) {
    int n = std::snprintf(path, MAX_PATHNAME_LEN, "%s/%s", dir, name);
    if (n >= 0 && n < MAX_PATHNAME_LEN) return true;
    path[0] = 0;
    return false;
}

void ConfigPath(char *path) {
    char dir[MAX_PATHNAME_LEN];
    GetProjectDir(dir);
    JoinPath(path, dir, CONFIG_FILE_NAME);
}

}  // namespace

// ================================================================= file ====

int InitFileHandler(void) {
    ReadBootloaderAccessCodeFile();
    readPosition = 0;
    std::memset(readBuffer, 0, sizeof readBuffer);
    lastError[0] = 0;
    InitSpoolFiles();
    ResetFileInclusionLists();
    char path[MAX_PATHNAME_LEN];
    ConfigPath(path);
    // A run that ended in the middle of a save left its temporary file.
    RemoveKeptFileLeftovers(path);
    startFilePort = 0;
    // A port given on the command line is the one the user wants now: the
    // file's is not tried first (it may name an adapter that is not there).
    int result = ReadConfigAndOpenPort(path, commandLinePort == 0, &startFilePort);
    if (result == -2) std::fprintf(stderr, "quaydesk: %s; the default settings are used\n", GetConfigFileError());
    // The file's inclusion lines apply only when the whole file does.
    if (result != 0) ResetFileInclusionLists();
    // No file is a first run; an old one has had its own message.
    if (result != 0 && result != -1 && result != -10) {
        // The settings written at exit must not take the place of a file
        // that was refused: it is kept beside them, for the user to mend.
        char kept[MAX_PATHNAME_LEN + 16] = "";
        struct stat st {};
        if (stat(path, &st) == 0 && S_ISREG(st.st_mode)) {
            std::snprintf(kept, sizeof kept, "%s.refused", path);
            if (MoveKeptFile(path, kept) != 0) kept[0] = 0;
        }
        char text[sizeof lastError + sizeof kept + 160];
        int n =
            std::snprintf(text, sizeof text, "The settings file was not read:\n%s\n\nThe default settings are used.",
                          GetConfigFileError());
        if (kept[0] && n > 0 && static_cast<size_t>(n) < sizeof text)
            std::snprintf(text + n, sizeof text - static_cast<size_t>(n), "\nThe file is kept as %s.", kept);
        std::fprintf(stderr, "quaydesk: %s\n", text);
        // Shown once the program runs: the start does not wait for a person.
        PostMessagePopup("Configuration file not loaded", text);
    }
    // NMEA over TCP belongs to this computer, not to a settings set: only
    // the start-up's read hands it on.
    if (result == 0) HandOnFileNmeaTcp();
    return result;
}

void SetBatchFileRules(int batch) {
    writeAtExit = batch ? 0 : 1;
    openPortOnLoad = batch ? 0 : 1;
}

void CloseFileHandler(void) {
    CloseSpoolFiles();
    if (!writeAtExit) return;
    char path[MAX_PATHNAME_LEN];
    ConfigPath(path);
    if (WriteConfigFile(path) != 0) {
        std::fprintf(stderr, "quaydesk: the settings were not saved (%s); the previous file is kept\n",
                     GetConfigFileError());
        char text[sizeof lastError + 200];
        std::snprintf(text, sizeof text,
                      "The settings of this session could not be saved:\n%s\n\nThe next start uses the settings "
                      "file that was there before, if any.",
                      GetConfigFileError());
        MessagePopup("Settings not saved", text);
    }
}

int ReadConfigFile(const char *path) { return ReadConfigAndOpenPort(path, true); }

void SetCommandLinePort(int port, int remember) {
    commandLinePort = port;
    commandLinePortRemembered = remember;
}

int ReadConfigFromArray(const void *data, int count, int *portNumber) {
    std::memset(readBuffer, 0, sizeof readBuffer);
    fileSize = count;
    if (count > CONFIG_FILE_SIZE) count = CONFIG_FILE_SIZE;
    if (data && count > 0) std::memcpy(readBuffer, data, static_cast<size_t>(count));
    readCount = count > 0 ? count : 0;
    lastError[0] = 0;
    PendingPort pending{};
    int result = ApplyConfigText(&pending);
    if (portNumber) *portNumber = pending.port;
    return result;
}

const char *GetConfigFileError(void) { return lastError; }

int ReadConfigFileByte(void) {
    if (readPosition < 0 || readPosition >= READ_LIMIT) return -1;
    int c = static_cast<unsigned char>(readBuffer[readPosition]);
    if (c == 0) return -1;
    ++readPosition;
    if (c == '\n') ++lineNumber;
    return c;
}

int ReadConfigFileLine(ConfigLineTokens *t) {
    // Lines are many and short: each field is kept terminated as it grows
    // rather than clearing the whole record.
    for (int i = 0; i < CONFIG_MAX_FIELDS; ++i) {
        t->field[i][0] = 0;
        t->value[i] = 0.0;
    }
    int index = 0;       // the field being filled
    int length = 0;      // its length
    bool begun = false;  // the line has characters
    bool extra = false;  // past the last field: the rest of the line is dropped
    auto endField = [&](bool startNext) {
        while (length > 0 && t->field[index][length - 1] == ' ') t->field[index][--length] = 0;
        if (!startNext) return;
        if (index + 1 < CONFIG_MAX_FIELDS) {
            ++index;
            length = 0;
        } else {
            extra = true;
        }
    };
    for (;;) {
        int c = ReadConfigFileByte();
        if (c < 0) return -1;  // the text ended before a line feed
        if (c == ';') {
            // Up to and including the next line feed; it does not end the line.
            do {
                c = ReadConfigFileByte();
            } while (c >= 0 && c != '\n');
            if (c < 0) return -1;
            continue;
        }
        if (c == '\r' || c == '\n') {
            if (!begun) continue;  // blank line
            if (c == '\n') {
                endField(false);
                break;
            }
            endField(true);
            continue;
        }
        if (c == '\t') continue;
        if (c == ' ' && length == 0) continue;  // blanks before a field
        if (!begun) tokenLine = lineNumber;
        begun = true;
        if (c == '=' || c == ',') {
            endField(true);
            continue;
        }
        if (extra) continue;
        if (length + 1 >= CONFIG_FIELD_SIZE) {
            fieldTooLong = true;
            return -1;
        }
        t->field[index][length++] = static_cast<char>(c);
        t->field[index][length] = 0;
    }
    for (int i = 0; i <= index; ++i) t->value[i] = FieldValue(t->field[i]);
    return 1;
}

void CreateConfigString(char *buffer) {
    // The shown channel's boxes are the newest word on its list.
    ScanInclusionListBoxes(GetIncListSelectedChannel());
    // A port that is not to be remembered (the demo's pseudo-terminal, gone
    // with the demo) leaves the file naming the port it named before.
    int port = GetPortNumber(0);
    if (port != 0 && port == commandLinePort && commandLinePortRemembered == 0) port = startFilePort;
    WriteConfigKeys(buffer, port);
}

void SetConfigFileWriter(ssize_t (*writer)(int, const void *, size_t)) { configWriter = writer; }

// The new file is written beside the old one under a temporary name, flushed
// to the disk and then renamed over it: a crash, a power cut or a full disk
// at any moment leaves either the old file or the new one, whole.
int WriteConfigFile(const char *path) {
    lastError[0] = 0;
    CreateConfigString(writeBuffer);
    KeptFileWriter writer{};
    writer.write = configWriter;
    if (BeginKeptFile(&writer, path) == 0) WriteKeptFile(&writer, writeBuffer, sizeof writeBuffer);
    int result = FinishKeptFile(&writer);
    if (result != 0) SetError(KeptWriteStageText(result), path, writer.error);
    return result;
}

void UserSelectWriteConfigFile(void) {
    char path[MAX_PATHNAME_LEN] = "";
    if (FileSelectPopup("", "*.ini", "*.ini", "Save Configuration Data As", VAL_SAVE_BUTTON, path) <= 0) return;
    // The name always ends in the filter's extension.
    size_t length = std::strlen(path);
    if (length < 4 || std::strcmp(path + length - 4, ".ini") != 0) {
        if (length + 4 >= sizeof path) return;
        std::strcat(path, ".ini");
    }
    if (WriteConfigFile(path) != 0) {
        char text[sizeof lastError + 200];
        std::snprintf(text, sizeof text,
                      "The configuration could not be saved:\n%s\n\nThe file that was there before, if any, is "
                      "unchanged.",
                      GetConfigFileError());
        MessagePopup("Configuration file not saved", text);
    }
}

int LoadSettingsFile(const char *path) { return LoadSettingsFileFor(path, SETTINGS_NEED_NONE); }

int LoadSettingsFileFor(const char *path, int needs) {
    // A file that fails part way leaves the settings as they were.
    PortConfigData config = *GetConfigureTempData();
    InclusionListData incl[NO_INCL_CHANNELS];
    std::memcpy(incl, GetIncListTempData(), sizeof incl);
    WindowEntry windows[NO_WINDOWS];
    for (int n = 0; n < NO_WINDOWS; ++n) windows[n] = *GetWindowEntry(n);
    const int verify = GetVerifySends();
    // The port is opened once the file is known to be whole.
    int result = ReadConfigAndOpenPort(path, false);
    if (result == 0) result = CheckConfigKeysSet(path, needs, lastError, sizeof lastError);
    if (result != 0) {
        SetVerifySends(verify);
        *GetConfigureTempData() = config;
        std::memcpy(GetIncListTempData(), incl, sizeof incl);
        for (int n = 0; n < NO_WINDOWS; ++n) SetWindowEntry(n, windows[n]);
        return result;
    }
    // The windows stay where the user has them now; their places are a
    // start-up matter.
    for (int n = 0; n < NO_WINDOWS; ++n) SetWindowEntry(n, windows[n]);
    if (openPortOnLoad && !(needs & SETTINGS_KEEP_PORT)) OpenPendingPort(lastPending);
    UpdateConfigurationDisplay();
    UpdateInclusionListDisplay();
    SetInclusionModified(1);
    SetPortConfigModified(1);
    return 0;
}

void UserSelectReadConfigFile(void) {
    char path[MAX_PATHNAME_LEN] = "";
    if (FileSelectPopup("", "*.ini", "*.ini", "Load Configuration Data From", VAL_LOAD_BUTTON, path) <= 0) return;
    int result = LoadSettingsFileFor(path, SETTINGS_NEED_ANY);
    if (result != 0) {
        // An old file has had its own message.
        if (result != -10) {
            char text[sizeof lastError + 200];
            std::snprintf(text, sizeof text,
                          "The configuration file could not be loaded:\n%s\n\nThe current settings are kept.",
                          GetConfigFileError());
            MessagePopup("Configuration file not loaded", text);
        }
        return;
    }
    MessagePopup("Success load of configuration file",
                 "The configuration file has been successfully loaded and the display changed\nto show these new "
                 "values.\n\nTo download these new setting to the attached hardware, please press the\n'Send to "
                 "hardware' button on both the 'Port Config' and 'Inclusion List' panels.");
}
