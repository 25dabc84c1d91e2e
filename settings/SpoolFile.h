// Spool files: recording of the serial traffic to a file and playback of
// such a file through the receive path ("*.rso", in the program
// directory's Data folder unless the user chooses another).
#pragma once

#include <cstdint>

enum { PLAY_QUEUE_LIMIT = 50000 };

// Registers the module's handler with the link (start-up): the bytes a
// reply wait reads are recorded too.
void RegisterSpoolFile(void);
// Called when a playback has played its file to the end (the playback
// toggle goes off).
void SetPlaybackEndedHandler(void (*handler)(void));
// Called when a byte could not be written to the recording, which has
// then ended (the record toggle goes off); why names the file and the
// system's message.
void SetRecordingFailedHandler(void (*handler)(const char *why));
// Start-up: nothing recorded or played (the configuration file's start
// calls it); shutdown: both stopped.
void InitSpoolFiles(void);
void CloseSpoolFiles(void);

// stop 0 starts (file dialog), anything else stops; 0 on success, -1 when
// cancelled or the file cannot be opened, or (stopping) when what was
// still to be written could not be.
int RecordNMEAFileHandler(int stop);
int PlayNMEAFileHandler(int stop);
int GetRecordNMEAFileStatus(void);  // 1 while recording
// Why the last recording could not be opened or written ("" when it
// could): the file and the system's message.
const char *GetRecordNMEAFileError(void);
int GetPlayNMEAFileStatus(void);  // 1 while playing
// Records one byte; bytes from 0x80 up (0xFF included) are
// dropped. Always 0.
int WriteNMEAFileData(int byte);
// The next played byte as a signed 8-bit value, or -1 (none, or the end).
int ReadNMEAFileData(void);
// Bytes still to play, at most PLAY_QUEUE_LIMIT; 0 when not playing.
uint16_t GetPlayNMEAQueueLength(void);
