// The configuration file (every setting that outlives a run, in one text
// file of the ".ini" kind) and the user's Save and Load of such files. Its
// start and end also start and end the spool files (settings/SpoolFile) and
// read the bootloader access code (settings/BootloaderAccessCode). What each
// key of the file means, and how it is read and written, is the table of
// settings/ConfigKeys.
#pragma once

#include <sys/types.h>
#include <cstddef>
#include <cstdint>

enum {
    CONFIG_FILE_SIZE = 16384,  // always written whole: the text, then zero bytes
    CONFIG_MAX_FIELDS = 12,
    CONFIG_FIELD_SIZE = 200,  // a field holds at most 199 characters
};

// One line as the reader splits it. value: the field read as a number,
// -1.0 when it is not one, 0.0 for fields the line does not have.
struct ConfigLineTokens {
    char field[CONFIG_MAX_FIELDS][CONFIG_FIELD_SIZE];
    double value[CONFIG_MAX_FIELDS];
};

// Start-up: reads "Quaydesk.ini" in the program directory; 0 when its values
// are to be used, anything else when the defaults are.
// The port the command line opens at start, before InitFileHandler: the
// file's port is then not opened. With remember 0 (the demo's port, which
// ends with the program) the file goes on naming the port it named before
// while that port is in use.
void SetCommandLinePort(int port, int remember);
int InitFileHandler(void);
// Shutdown: ends recording and playback, then writes "Quaydesk.ini".
void CloseFileHandler(void);

// -1: no such file; -10: older than version 2.00 (after its pop-up); -3:
// not a regular file; -4: refused (a value that is not a whole number in
// range, a text that is not the tool's kind; GetConfigFileError names the
// file and the line); another negative value: the file could not be read.
// 0: read and applied.
int ReadConfigFile(const char *path);
// The same reading of a file's contents already in memory (count bytes),
// except that the port the file names (-1: none) is handed back, not opened.
int ReadConfigFromArray(const void *data, int count, int *portNumber);
// Writes the settings to path through a temporary file in the same folder,
// so that the old file stays whole until the new one is; 0 when written.
int WriteConfigFile(const char *path);
// Why the last read or write failed (the system's message), "" after success.
const char *GetConfigFileError(void);
// Fills a CONFIG_FILE_SIZE buffer with the file's contents.
void CreateConfigString(char *buffer);
// 1: a line was split into tokens; -1: the text ended before a line feed, or
// a field reached CONFIG_FIELD_SIZE characters.
int ReadConfigFileLine(ConfigLineTokens *tokens);
// The next character of the text read, or -1 at its end.
int ReadConfigFileByte(void);

// The main menu's save and load of a settings file chosen by the user.
void UserSelectWriteConfigFile(void);
// Loads a settings file as File > Load does, without its pop-ups: the port
// configuration and the inclusion lists become the edited copies, counted as
// not yet sent; a file that fails part way leaves the settings as they
// were. Results as ReadConfigFile.
int LoadSettingsFile(const char *path);
// What a load needs the file to set, or it is refused (-4).
enum {
    SETTINGS_NEED_NONE = 0,
    SETTINGS_NEED_PORT_CONFIG = 1,  // every value a port configuration send takes
    SETTINGS_NEED_INCLUSION = 2,    // every flag and count of the five slots the unit stores
    SETTINGS_NEED_ANY = 4,          // a port configuration or inclusion list value at all
    SETTINGS_KEEP_PORT = 8,         // added to the needs: the port the file names is not opened
    SETTINGS_FILE_INCOMPLETE = -5,  // the result of a file that does not set what is needed
};
int LoadSettingsFileFor(const char *path, int needs);
// A batch run (nonzero) does not write "Quaydesk.ini" at exit, and a load
// opens no port the file names.
void SetBatchFileRules(int batch);
void UserSelectReadConfigFile(void);

// Tests replace the write of the configuration file to make it fail part
// way (nullptr: the system's write).
void SetConfigFileWriter(ssize_t (*writer)(int fd, const void *data, size_t count));
