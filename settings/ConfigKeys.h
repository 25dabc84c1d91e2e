// The keys of the settings file in one table: for each its heading, its
// valid range, how a line of it is read and how its lines are written. The
// file's reader (settings/FileHandler) applies each line through it, and its
// writer writes the whole text from it.
#pragma once

#include "settings/FileHandler.h"

enum { CONFIG_KEY_REFUSED = -4 };

// The port a file names (port -1: none) and the rate of channel 0 when its
// line was read.
struct ConfigFilePort {
    int port;
    int baudCode;
};

// Every channel slot of the inclusion list passing everything: what a file
// without inclusion lines gives.
void ResetFileInclusionLists(void);
// Before the first line of a text.
void BeginConfigKeysRead(void);
// Applies a line (tokens, beginning on line) by its key, into the edited
// copies: 0 when applied or ignored; CONFIG_KEY_REFUSED with
// ConfigKeyRefusal saying why; -10 at a file older than the oldest format
// (after its pop-up).
int ApplyConfigKeyLine(const ConfigLineTokens &tokens, int line, ConfigFilePort *port);
const char *ConfigKeyRefusal(void);
// The line that set a port configuration's CHECK_FIELD_, 0 when none did.
int ConfigKeyFieldLine(int field);
// Window lines of the last text ignored for values out of range.
int RefusedWindowLines(void);
// NMEA over TCP and UDP as the last text named them, handed to the server
// and the feed, and whether the sentence monitor was open.
void HandOnFileNmeaTcp(void);
// 0 when the last text set what needs asks (SETTINGS_NEED_), else
// SETTINGS_FILE_INCOMPLETE with what it lacks, naming path, in error.
int CheckConfigKeysSet(const char *path, int needs, char *error, int errorSize);
// Fills a CONFIG_FILE_SIZE buffer: the text of every key, naming portNumber
// as the serial port, then zero bytes.
void WriteConfigKeys(char *buffer, int portNumber);

// The file's keys, in the order written: the one table the reader and the
// writer work from. lines: how many lines of the key the file holds (of
// _UnsentEdits, while there are unsent edits). nullptr past the last.
int ConfigFileKeyCount(void);
const char *ConfigFileKey(int index, int *lines);
