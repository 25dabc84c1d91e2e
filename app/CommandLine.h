// The program's command line.
#pragma once

#include <string>
#include <vector>

#include "app/ProgramLayout.h"

struct SerialDeviceOption {
    int number;
    std::string path;
};

// quaydesk --batch COMMAND: one job, no window, an exit code.
enum BatchCommand {
    BATCH_NONE,
    BATCH_IDENTIFY,
    BATCH_GET_CONFIG,
    BATCH_SEND_CONFIG,
    BATCH_GET_INCLUSION,
    BATCH_SEND_INCLUSION,
    BATCH_RECORD,
    BATCH_CAPTURE,  // a timed capture of the link
    BATCH_REPORT,   // the commissioning report
};

// Operating mode asked of send-config; BATCH_MODE_KEEP leaves the unit's.
enum { BATCH_MODE_KEEP = -1, BATCH_MODE_COMBINER = 0, BATCH_MODE_AUTOSWITCH = 1 };

struct CommandLineOptions {
    std::string configDir;   // empty: the default program directory
    std::string overlayDir;  // empty: <program directory>/overlays (--demo: the stand-ins)
    std::vector<SerialDeviceOption> devices;
    int port = 0;  // 0: none given
    bool demo = false;
    bool version = false;
    bool help = false;
    // --nmea-tcp [ADDRESS:]PORT
    bool nmeaTcp = false;
    std::string nmeaTcpAddress;
    int nmeaTcpPort = 0;
    int nmeaTcpMaxLength = 0;      // --nmea-tcp-max-length N; 0: not given
    bool nmeaTcpServeAll = false;  // --nmea-tcp-serve-all
    // --nmea-udp [ADDRESS:]PORT, --nmea-udp-broadcast
    bool nmeaUdp = false;
    std::string nmeaUdpAddress;
    int nmeaUdpPort = 0;
    bool nmeaUdpBroadcast = false;
    // --batch COMMAND [FILE] and its options
    BatchCommand batch = BATCH_NONE;
    std::string batchFile;
    int seconds = 0;  // record: how long
    bool json = false;
    int mode = BATCH_MODE_KEEP;
    // send-config, send-inclusion: only what the file sets is changed, the
    // rest is what the unit holds.
    bool partial = false;
    int timeout = 100;  // seconds to find the unit (the rate search takes up to about 80 s)
};

// The command's name as typed ("send-config"), "" for BATCH_NONE.
const char *BatchCommandName(BatchCommand command);

// 0 when the arguments are good; otherwise 2 with a message in error.
int ParseCommandLine(int argc, char **argv, CommandLineOptions *options, std::string *error);
const char *CommandLineUsage(void);

// The program directory: the given one, else the executable's directory when
// it is writable and not an installed <prefix>/bin, else
// $XDG_CONFIG_HOME/quaydesk (created when missing).
std::string ChooseProgramDirectory(const std::string &given, const char *argv0);
std::string ChooseProgramDirectory(const std::string &given, const ProgramLayout &layout);
