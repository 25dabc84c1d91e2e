#include "settings/SpoolFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "app/toolkit/Toolkit.h"
#include "link/LinkEvents.h"

namespace {

FILE *playFile;
char playPath[MAX_PATHNAME_LEN];
char playDirectory[MAX_PATHNAME_LEN];
long playSize;
long playReadCount;
FILE *recordFile;
char recordPath[MAX_PATHNAME_LEN];
char recordDirectory[MAX_PATHNAME_LEN];

const char *const SPOOL_SPEC = "*.rso";
const char *const SPOOL_FILTER = "*.rso;*.txt;*.dat";

// dir/name in a MAX_PATHNAME_LEN buffer; "" when too long.
void JoinPath(char *path, const char *dir, const char *name) {
    int n = std::snprintf(path, MAX_PATHNAME_LEN, "%s/%s", dir, name);
    if (n < 0 || n >= MAX_PATHNAME_LEN) path[0] = 0;
}

// Both dialogs open in the program directory's Data folder, where the
// recordings are made, for the whole run.
void SpoolDirectory(char *directory) {
    if (directory[0] != 0) return;
    char dir[MAX_PATHNAME_LEN];
    GetProjectDir(dir);
    JoinPath(directory, dir, "Data");
}

void (*playbackEnded)(void);
void (*recordingFailed)(const char *why);
// Why the last recording failed: its path and the system's message.
char recordError[MAX_PATHNAME_LEN + 100];

void SetRecordError(int error) {
    std::snprintf(recordError, sizeof recordError, "%s: %s", recordPath, std::strerror(error != 0 ? error : EIO));
}

// A byte that cannot be written ends the recording there: a file with a
// gap is no recording.
void RecordWriteFailed(int error) {
    SetRecordError(error);
    std::fclose(recordFile);
    recordFile = nullptr;
    if (recordingFailed) recordingFailed(recordError);
}

void RecordByte(int byte) {
    errno = 0;
    if (std::fputc(byte, recordFile) == EOF) RecordWriteFailed(errno);
}

// A reply wait reads the port itself: what it reads goes into a running
// recording as the port handler's reads do.
void RecordReplyByte(int byte, int, const char *) {
    if (GetRecordNMEAFileStatus() != 0) WriteNMEAFileData(byte);
}

}  // namespace

void RegisterSpoolFile(void) { AddLinkHandler(LINK_REPLY_BYTE, RecordReplyByte); }

void SetPlaybackEndedHandler(void (*handler)(void)) { playbackEnded = handler; }

void SetRecordingFailedHandler(void (*handler)(const char *why)) { recordingFailed = handler; }

const char *GetRecordNMEAFileError(void) { return recordError; }

void InitSpoolFiles(void) {
    playFile = nullptr;
    recordFile = nullptr;
    playPath[0] = playDirectory[0] = recordPath[0] = recordDirectory[0] = recordError[0] = 0;
    playSize = playReadCount = 0;
}

void CloseSpoolFiles(void) {
    RecordNMEAFileHandler(1);
    PlayNMEAFileHandler(1);
}

int RecordNMEAFileHandler(int stop) {
    if (stop != 0) {
        if (!recordFile) return 0;
        // The close writes what is still buffered.
        errno = 0;
        int result = std::fclose(recordFile);
        recordFile = nullptr;
        if (result != 0) SetRecordError(errno);
        return result != 0 ? -1 : 0;
    }
    recordError[0] = 0;
    SpoolDirectory(recordDirectory);
    std::error_code exists;  // the dialog opens in it; it may exist already
    std::filesystem::create_directory(recordDirectory, exists);
    if (FileSelectPopup(recordDirectory, SPOOL_SPEC, SPOOL_FILTER, "Save Spool File As", VAL_SAVE_BUTTON, recordPath) <=
        0)
        return -1;
    recordFile = std::fopen(recordPath, "wb+");
    if (!recordFile) SetRecordError(errno);
    return recordFile ? 0 : -1;
}

int PlayNMEAFileHandler(int stop) {
    if (stop != 0) {
        if (!playFile) return 0;
        int result = std::fclose(playFile);
        playFile = nullptr;
        return result;
    }
    SpoolDirectory(playDirectory);
    if (FileSelectPopup(playDirectory, SPOOL_SPEC, SPOOL_FILTER, "Select Playback Spool File", VAL_LOAD_BUTTON,
                        playPath) <= 0)
        return -1;
    playFile = std::fopen(playPath, "rb");
    playSize = 0;
    GetFileInfo(playPath, &playSize);
    playReadCount = 0;
    return playFile ? 0 : -1;
}

int GetRecordNMEAFileStatus(void) { return recordFile ? 1 : 0; }

int GetPlayNMEAFileStatus(void) { return playFile ? 1 : 0; }

int WriteNMEAFileData(int byte) {
    if (!recordFile) return 0;
    // Only 7-bit bytes are kept. Line noise (a rate search, a pulled cable)
    // carries 0xFF like any other byte from 0x80 up: it is left out and the
    // recording goes on, as the Record toggle says.
    if ((byte & 0x80) == 0) RecordByte(byte & 0x7F);
    return 0;
}

int ReadNMEAFileData(void) {
    int v = -1;
    if (playFile) {
        int c = std::fgetc(playFile);
        v = c == EOF ? -1 : static_cast<int8_t>(c & 0xFF);
        ++playReadCount;
        if (v == -1) {
            PlayNMEAFileHandler(1);
            if (playbackEnded) playbackEnded();
        }
    }
    if (v >= 0 && recordFile) RecordByte(v);
    return v;
}

uint16_t GetPlayNMEAQueueLength(void) {
    if (!playFile) return 0;
    long left = playSize - playReadCount;
    if (left > PLAY_QUEUE_LIMIT) left = PLAY_QUEUE_LIMIT;
    if (left < 0) left = 0;
    return static_cast<uint16_t>(left);
}
