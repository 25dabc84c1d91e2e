// Verified sends: once the unit has acknowledged a port configuration, an
// operating mode or an inclusion list, it is asked for what it now holds
// (the requests it answers anyway: "PQVRRPC", the hardware information,
// "PQVRRIL"), and that is compared with what was sent. Each job's owner
// verifies its own data (the verify of its row in settings/TransferJobs);
// the steps they share are here. Runs inside the send job, after every wait
// the send itself takes; the job succeeds only when the two agree. An
// option, kept in the configuration file, turns the read-back off
// (GetVerifySends).
#pragma once

#include <cstdint>

struct SentenceFields;
struct SettingsDiff;

enum { READ_BACK_TRIES = 2 };  // a lost or spoilt reply is asked for once more

inline constexpr char VERIFY_EDITS_UNSENT[] = "the edits stay unsent";

// Sends the request and waits for the reply's sentence, split into fields
// with a good checksum: 1, or 0 when none came.
int AskUnit(const char *request, const char *reply, uint32_t timeoutMs, SentenceFields *fields);
// The next sentence of a reply that comes in lines, the same way.
int AwaitUnitSentence(const char *reply, uint32_t timeoutMs, SentenceFields *fields);
// A log line: format holds two %s, for what and detail.
void LogReadBack(const char *format, const char *what, const char *detail = "");
// " <what> verified in KMX": VERIFY_AGREES.
int ReadBackAgrees(const char *what);
// No usable read-back, logged and made the panel's reason: VERIFY_NO_REPLY.
int ReadBackNoReply(const char *what);
// The differences, sent -> held, a log line each; then the outcome:
// VERIFY_DIFFERS.
int ReadBackDiffers(const char *what, const SettingsDiff *diff, const char *outcome);
// The panel's reason from the differences as what the unit holds: "NMEA
// Port 2: 4800 -> 38400 bit/s" becomes "NMEA Port 2 at 38400 bit/s",
// "Duplicate deletion: off -> on" "Duplicate deletion on".
void TellHeldSettings(const SettingsDiff *diff);
// Sets the panel's reason, or appends to it whole or not at all.
void SetVerifyFailure(const char *text);
void AppendVerifyFailure(const char *piece);
