/*
 * Turns the arguments into a CommandLineOptions and chooses the directory in which the program
 * keeps its files. ParseCommandLine looks each option up in the options table and hands its value
 * to that row's apply function, which checks the value and stores it. Rules that join two options
 * wait for CheckBatchOptions, after the last argument, so those options may come in any order; the
 * batch file is different and has to follow --batch. An error comes back as a message with the
 * result 2, and nothing is printed here.
 */
#include "app/CommandLine.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "link/NmeaTcpServer.h"

namespace {

// Takes a decimal number that fills the whole text and lies in 1..255: "12" gives 12, while "12a",
// "0" and "256" are refused. *value is written on success alone, so a refused text leaves the
// caller's default in place.
bool ReadPortNumber(const std::string &text, int *value) {
    if (text.empty()) return false;
    char *end = nullptr;
    // strtol sets errno on overflow but does not clear it, so an old error would make a good
    // number look bad.
    errno = 0;
    long v = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != 0 || v < 1 || v > 255) return false;
    *value = static_cast<int>(v);
    return true;
}

// Creates missing parents too. The error_code form reports a failure through the result instead of
// throwing, and a directory that already exists counts as success.
bool MakeDirectories(const std::string &dir) {
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    return !error;
}

// Like ReadPortNumber with the caller's limits, both inclusive. The limits have to fit an int,
// since the result is narrowed after the check.
bool ReadNumber(const std::string &text, long low, long high, int *value) {
    // For an empty text strtol gives 0 with end at the terminator, so a range that includes 0
    // would accept it.
    if (text.empty()) return false;
    char *end = nullptr;
    errno = 0;
    long v = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != 0 || v < low || v > high) return false;
    *value = static_cast<int>(v);
    return true;
}

// One row for each command except BATCH_NONE. The name is both what is typed and what the messages
// print, and takesFile makes a file either required or refused. A new command needs a row here and
// also its name in ApplyBatch's message and in the usage text.
const struct {
    BatchCommand command;
    const char *name;
    bool takesFile;
} batchCommands[] = {
    {BATCH_IDENTIFY, "identify", false},
    {BATCH_GET_CONFIG, "get-config", true},
    {BATCH_SEND_CONFIG, "send-config", true},
    {BATCH_GET_INCLUSION, "get-inclusion", true},
    {BATCH_SEND_INCLUSION, "send-inclusion", true},
    {BATCH_RECORD, "record", true},
    {BATCH_CAPTURE, "capture", true},
    {BATCH_REPORT, "report", true},
};

bool TakesFile(BatchCommand command) {
    for (const auto &c : batchCommands)
        if (c.command == command) return c.takesFile;
    return false;
}

// What the options read together allow: 0, or 2 with the message.
int CheckBatchOptions(const CommandLineOptions &o, bool batchOnlyGiven, const std::string &positional,
                      std::string *error) {
    // The checks run from top to bottom and the first conflict found is the one reported.
    if (o.batch == BATCH_NONE) {
        if (!positional.empty()) {
            *error = "unknown argument '" + positional + "'";
            return 2;
        }
        // The flag is needed because the stored values cannot show it: "--timeout 100" leaves the
        // default 100 unchanged, yet is refused without --batch.
        if (batchOnlyGiven) {
            *error = "--json, --seconds, --mode, --partial and --timeout go with --batch";
            return 2;
        }
        return 0;
    }
    const std::string name = BatchCommandName(o.batch);
    // Each option of the group is tested by itself, so --nmea-tcp-serve-all is refused here even
    // when --nmea-tcp was not given. A maximum length of 0 means not given.
    if (o.nmeaTcp || o.nmeaTcpMaxLength != 0 || o.nmeaTcpServeAll) {
        *error = "--nmea-tcp and its options cannot be used with --batch";
        return 2;
    }
    if (o.nmeaUdp || o.nmeaUdpBroadcast) {
        *error = "--nmea-udp and its options cannot be used with --batch";
        return 2;
    }
    if (TakesFile(o.batch) && o.batchFile.empty()) {
        *error = "--batch " + name + " needs a file";
        return 2;
    }
    if (!TakesFile(o.batch) && !o.batchFile.empty()) {
        *error = "--batch " + name + " takes no file, not '" + o.batchFile + "'";
        return 2;
    }
    // These two commands run for a set time and have no default for it. The report has a default,
    // so it takes --seconds but does not need it.
    const bool timed = o.batch == BATCH_RECORD || o.batch == BATCH_CAPTURE;
    // ApplySeconds accepts nothing below 1, so 0 means not given. "record" with 0 fails the first
    // branch; "identify" with 5 fails the second; "report" passes with 0 or with 5.
    if (timed ? o.seconds <= 0 : o.seconds > 0 && o.batch != BATCH_REPORT) {
        *error =
            timed ? "--batch " + name + " needs --seconds N" : "--seconds goes with --batch record, capture or report";
        return 2;
    }
    if (o.partial && o.batch != BATCH_SEND_CONFIG && o.batch != BATCH_SEND_INCLUSION) {
        *error = "--partial goes with --batch send-config or send-inclusion";
        return 2;
    }
    // Combiner is 0 and "keep" is -1, so the test has to compare with BATCH_MODE_KEEP and not with
    // 0.
    if (o.mode != BATCH_MODE_KEEP && o.batch != BATCH_SEND_CONFIG) {
        *error = "--mode goes with --batch send-config";
        return 2;
    }
    return 0;
}

}  // namespace

// The text is a literal that lasts for the whole run, and the result is not null, so callers may
// join it to a string directly.
const char *BatchCommandName(BatchCommand command) {
    for (const auto &c : batchCommands)
        if (c.command == command) return c.name;
    return "";
}

// The limits and names in this text are typed by hand and do not follow the options table or the
// apply functions: a changed range, such as 1..255 for a port, has to be changed here too.
const char *CommandLineUsage(void) {
    return "Usage: quaydesk [options]\n"
           "Configures and monitors a KMX NMEA 0183 combiner over a serial port.\n"
           "\n"
           "  --config-dir DIR         keep the configuration file and Data/ in DIR\n"
           "  --serial-device N=PATH   serial port number N (1..255) is the device PATH\n"
           "                           (may be given more than once)\n"
           "  --overlay-dir DIR        read the two overlay images (programming-overlay.s19,\n"
           "                           memory-test-overlay.s19) from DIR instead of\n"
           "                           overlays/ in the program directory (installed:\n"
           "                           $XDG_DATA_HOME/quaydesk/overlays, then\n"
           "                           quaydesk/overlays in each of $XDG_DATA_DIRS)\n"
           "  --port N                 open serial port N at start\n"
           "  --demo                   run against a simulated unit (kmx-sim) on a\n"
           "                           pseudo-terminal, with the simulator's stand-in\n"
           "                           overlays (never send those to a real unit)\n"
           "  --nmea-tcp [ADDRESS:]PORT  serve the received NMEA sentences to TCP clients\n"
           "                           (address 127.0.0.1 unless given; 10110 is usual)\n"
           "  --nmea-tcp-max-length N  serve sentences of up to N characters with CR LF\n"
           "                           (82, NMEA 0183's limit, unless given; at most 200)\n"
           "  --nmea-tcp-serve-all     serve every line as received, malformed ones too\n"
           "                           (for diagnosis)\n"
           "  --nmea-udp [ADDRESS:]PORT  send the sentences served over TCP as UDP\n"
           "                           datagrams (address 127.0.0.1 unless given)\n"
           "  --nmea-udp-broadcast     allow a broadcast address for --nmea-udp\n"
           "  --version                print the version and exit\n"
           "  --help                   print this help and exit\n"
           "\n"
           "Usage: quaydesk --batch COMMAND [FILE] [options]\n"
           "Runs one job without a window and exits with its outcome.\n"
           "\n"
           "  identify                 find the unit and print what it is\n"
           "  get-config FILE.ini      read the port configuration and operating mode into FILE\n"
           "  send-config FILE.ini     send FILE's port configuration [--mode combiner|autoswitch]\n"
           "  get-inclusion FILE.ini   read the inclusion lists into FILE\n"
           "  send-inclusion FILE.ini  send FILE's inclusion lists\n"
           "  record FILE --seconds N  record the serial traffic to a spool file for N seconds\n"
           "  capture FILE --seconds N record the link with its times (a .qdcap capture) for N s\n"
           "  report FILE.pdf|.html    write the commissioning report after --seconds N (default 15)\n"
           "                           of the unit's traffic\n"
           "\n"
           "  --port N, --serial-device N=PATH, --config-dir DIR, --overlay-dir DIR as above\n"
           "  --partial                send-config, send-inclusion: change only what FILE sets,\n"
           "                           keep the rest as the unit holds it (without it, FILE\n"
           "                           must set everything the send takes)\n"
           "  --json                   print the result as one JSON object\n"
           "  --timeout S              seconds to wait for the unit (default 100)\n"
           "\n"
           "Exit codes: 0 done, 1 unexpected failure, 2 usage, 3 no unit found, 4 unit refused\n"
           "or did not acknowledge, 5 port error, 6 file error.\n";
}

namespace {

// One option of the command line: its names, whether it takes a value (as
// the next argument or after "="), whether it goes with --batch only, and
// what it does with its value: false, with the message, when it is refused.
struct OptionRow {
    // The long form, which is also used in the "needs a value" message when the short form was
    // typed.
    const char *name;
    const char *shortName;  // nullptr: none
    bool takesValue;
    // Noted by ParseCommandLine and judged at the end, so such an option may stand before --batch.
    bool batchOnly;
    // A plain function pointer, so a lambda in the table must not capture anything.
    bool (*apply)(const std::string &value, CommandLineOptions *o, std::string *error);
};

// Stores the message and gives false, so that an apply function can refuse in one return
// statement.
bool Refused(std::string *error, const std::string &message) {
    *error = message;
    return false;
}

// An empty value, as from "--config-dir=", is refused because an empty configDir already means
// that none was given.
bool ApplyConfigDir(const std::string &value, CommandLineOptions *o, std::string *error) {
    if (value.empty()) return Refused(error, "--config-dir needs a directory");
    o->configDir = value;
    return true;
}

// Whether the directory exists is not checked here.
bool ApplyOverlayDir(const std::string &value, CommandLineOptions *o, std::string *error) {
    if (value.empty()) return Refused(error, "--overlay-dir needs a directory");
    o->overlayDir = value;
    return true;
}

bool ApplyPort(const std::string &value, CommandLineOptions *o, std::string *error) {
    if (!ReadPortNumber(value, &o->port))
        return Refused(error, "--port needs a port number from 1 to 255, not '" + value + "'");
    return true;
}

// Splits at the first "=", so the device path may hold more of them: "3=/dev/ttyS0" gives number 3
// and path "/dev/ttyS0".
bool ApplySerialDevice(const std::string &value, CommandLineOptions *o, std::string *error) {
    size_t sep = value.find('=');
    SerialDeviceOption d{0, ""};
    // The missing "=" has to be tested first, as the later parts use sep as a position. The last
    // part refuses an empty path: in "3=" sep is 1 and the size is 2.
    if (sep == std::string::npos || !ReadPortNumber(value.substr(0, sep), &d.number) || sep + 1 >= value.size())
        return Refused(error, "--serial-device needs N=PATH with N from 1 to 255, not '" + value + "'");
    d.path = value.substr(sep + 1);
    // Entries are kept in the order given, and a number given twice is stored twice.
    o->devices.push_back(d);
    return true;
}

// The address is parsed into a local buffer and copied to the options, with the nmeaTcp flag, once
// the parser has returned 0.
bool ApplyNmeaTcp(const std::string &value, CommandLineOptions *o, std::string *error) {
    char address[64];
    if (ParseNmeaTcpEndpoint(value.c_str(), address, sizeof address, &o->nmeaTcpPort) != 0)
        return Refused(error, "--nmea-tcp needs [ADDRESS:]PORT with PORT from 1 to 65535, not '" + value + "'");
    o->nmeaTcp = true;
    o->nmeaTcpAddress = address;
    return true;
}

// The limits come from the server's constants, but the message spells them out as 82 and 200, so
// both have to change together.
bool ApplyNmeaTcpMaxLength(const std::string &value, CommandLineOptions *o, std::string *error) {
    if (!ReadNumber(value, NMEA_TCP_NMEA_LENGTH, NMEA_TCP_MAX_SENTENCE, &o->nmeaTcpMaxLength))
        return Refused(error, "--nmea-tcp-max-length needs a length from 82 to 200, not '" + value + "'");
    return true;
}

// Uses the TCP option's parser, since both take the same [ADDRESS:]PORT form. Whether a broadcast
// address is allowed is a separate option and is not looked at here.
bool ApplyNmeaUdp(const std::string &value, CommandLineOptions *o, std::string *error) {
    char address[64];
    if (ParseNmeaTcpEndpoint(value.c_str(), address, sizeof address, &o->nmeaUdpPort) != 0)
        return Refused(error, "--nmea-udp needs [ADDRESS:]PORT with PORT from 1 to 65535, not '" + value + "'");
    o->nmeaUdp = true;
    o->nmeaUdpAddress = address;
    return true;
}

// A second --batch is refused, so a file already taken for one command cannot end up with another.
// Names have to match exactly, including case.
bool ApplyBatch(const std::string &value, CommandLineOptions *o, std::string *error) {
    if (o->batch != BATCH_NONE) return Refused(error, "--batch is given twice");
    for (const auto &c : batchCommands)
        if (value == c.name) o->batch = c.command;
    if (o->batch == BATCH_NONE)
        return Refused(error, "unknown batch command '" + value +
                                  "' (identify, get-config, send-config, get-inclusion, send-inclusion, record, "
                                  "capture, report)");
    return true;
}

// The upper limit is one day, 24 * 3600 seconds.
bool ApplySeconds(const std::string &value, CommandLineOptions *o, std::string *error) {
    if (!ReadNumber(value, 1, 86400, &o->seconds))
        return Refused(error, "--seconds needs a number of seconds from 1 to 86400, not '" + value + "'");
    return true;
}

bool ApplyTimeout(const std::string &value, CommandLineOptions *o, std::string *error) {
    if (!ReadNumber(value, 1, 3600, &o->timeout))
        return Refused(error, "--timeout needs a number of seconds from 1 to 3600, not '" + value + "'");
    return true;
}

// Accepts the word for any batch command, or none yet; CheckBatchOptions later limits it to
// send-config.
bool ApplyMode(const std::string &value, CommandLineOptions *o, std::string *error) {
    if (value == "combiner")
        o->mode = BATCH_MODE_COMBINER;
    else if (value == "autoswitch")
        o->mode = BATCH_MODE_AUTOSWITCH;
    else
        return Refused(error, "--mode needs combiner or autoswitch, not '" + value + "'");
    return true;
}

// A switch ignores a value given after "=".
const OptionRow options[] = {
    {"--help", "-h", false, false,
     [](const std::string &, CommandLineOptions *o, std::string *) { return o->help = true; }},
    {"--version", nullptr, false, false,
     [](const std::string &, CommandLineOptions *o, std::string *) { return o->version = true; }},
    {"--demo", nullptr, false, false,
     [](const std::string &, CommandLineOptions *o, std::string *) { return o->demo = true; }},
    {"--config-dir", nullptr, true, false, ApplyConfigDir},
    {"--overlay-dir", nullptr, true, false, ApplyOverlayDir},
    {"--port", nullptr, true, false, ApplyPort},
    {"--serial-device", nullptr, true, false, ApplySerialDevice},
    {"--nmea-tcp", nullptr, true, false, ApplyNmeaTcp},
    {"--nmea-tcp-max-length", nullptr, true, false, ApplyNmeaTcpMaxLength},
    {"--nmea-tcp-serve-all", nullptr, false, false,
     [](const std::string &, CommandLineOptions *o, std::string *) { return o->nmeaTcpServeAll = true; }},
    {"--nmea-udp", nullptr, true, false, ApplyNmeaUdp},
    {"--nmea-udp-broadcast", nullptr, false, false,
     [](const std::string &, CommandLineOptions *o, std::string *) { return o->nmeaUdpBroadcast = true; }},
    {"--batch", nullptr, true, false, ApplyBatch},
    {"--partial", nullptr, false, true,
     [](const std::string &, CommandLineOptions *o, std::string *) { return o->partial = true; }},
    {"--json", nullptr, false, true,
     [](const std::string &, CommandLineOptions *o, std::string *) { return o->json = true; }},
    {"--seconds", nullptr, true, true, ApplySeconds},
    {"--timeout", nullptr, true, true, ApplyTimeout},
    {"--mode", nullptr, true, true, ApplyMode},
};

// Names match in full, with no abbreviations. The short name is tested for null first, as a
// std::string cannot be compared with a null pointer.
const OptionRow *FindOption(const std::string &arg) {
    for (const OptionRow &row : options)
        if (arg == row.name || (row.shortName && arg == row.shortName)) return &row;
    return nullptr;
}

}  // namespace

// Reads from left to right and stops at the first error; what earlier options stored in *o stays
// there. --help and --version get no special treatment, so a bad argument after them still gives
// 2.
int ParseCommandLine(int argc, char **argv, CommandLineOptions *o, std::string *error) {
    bool batchOnlyGiven = false;
    std::string positional;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg.empty() || arg[0] != '-') {
            // The batch command's file; anything more is an error.
            if (!positional.empty() || o->batch == BATCH_NONE || !o->batchFile.empty()) {
                *error = "unknown argument '" + arg + "'";
                return 2;
            }
            o->batchFile = arg;
            positional = arg;
            continue;
        }
        std::string value;
        bool hasValue = false;
        size_t eq = arg.find('=');
        // Only long options are split: "-h=x" is looked up whole and is unknown. The cut is at the
        // first "=", so "--serial-device=3=/dev/ttyS0" leaves "3=/dev/ttyS0" as the value.
        if (arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            // The value has to be copied before arg is shortened, which drops the text behind the
            // "=".
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
            hasValue = true;
        }
        const OptionRow *row = FindOption(arg);
        if (!row) {
            *error = "unknown option '" + std::string(argv[i]) + "'";
            return 2;
        }
        // "--port=" counts as having a value, though an empty one, so the next argument is not
        // used up and ApplyPort refuses the empty text.
        if (row->takesValue && !hasValue) {
            if (i + 1 >= argc) {
                *error = std::string("option ") + row->name + " needs a value";
                return 2;
            }
            // The next argument is taken whatever it looks like: in "--port --demo" the value is
            // "--demo", which ApplyPort then refuses. Advancing i keeps it from being read again
            // as an option.
            value = argv[++i];
        }
        if (!row->apply(value, o, error)) return 2;
        if (row->batchOnly) batchOnlyGiven = true;
    }
    return CheckBatchOptions(*o, batchOnlyGiven, positional, error);
}

// Finds the layout from the executable's place and leaves the choice to the overload below, which
// depends on no argv.
std::string ChooseProgramDirectory(const std::string &given, const char *argv0) {
    return ChooseProgramDirectory(given, ReadProgramLayout(ExecutableDirectory(argv0)));
}

// The given directory and the user's configuration directory are created when missing. The
// executable's own directory is there already, so it is asked only for write permission.
std::string ChooseProgramDirectory(const std::string &given, const ProgramLayout &layout) {
    if (!given.empty()) {
        MakeDirectories(given);
        return given;
    }
    // An installed program never writes beside itself, not even when run by
    // someone who may write to <prefix>/bin.
    if (!layout.installed && access(layout.exeDir.c_str(), W_OK) == 0) return layout.exeDir;
    std::string dir = UserConfigDirectory();
    MakeDirectories(dir);
    return dir;
}
