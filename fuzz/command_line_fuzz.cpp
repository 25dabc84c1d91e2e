// Arbitrary command lines through the program's option reader: the input is
// cut at NUL bytes into the arguments after the program's name. Run with
// ASan and UBSan (the fuzz preset). Besides crashes it checks the reader's
// promise: 0 with no message and every value in its range, or 2 with a
// message.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/CommandLine.h"

namespace {

bool Allowed(const CommandLineOptions &o) {
    if (o.port < 0 || o.port > 255) return false;
    for (const SerialDeviceOption &d : o.devices)
        if (d.number < 1 || d.number > 255 || d.path.empty()) return false;
    if (o.nmeaTcp && (o.nmeaTcpPort < 1 || o.nmeaTcpPort > 65535 || o.nmeaTcpAddress.empty())) return false;
    if (o.seconds < 0 || o.seconds > 86400 || o.timeout < 1 || o.timeout > 3600) return false;
    if (o.mode < BATCH_MODE_KEEP || o.mode > BATCH_MODE_AUTOSWITCH) return false;
    const bool batch = o.batch != BATCH_NONE;
    if (batch != (BatchCommandName(o.batch)[0] != 0)) return false;
    if (!batch && (!o.batchFile.empty() || o.json || o.seconds != 0 || o.mode != BATCH_MODE_KEEP)) return false;
    if (batch && o.nmeaTcp) return false;
    // Record and capture run for the seconds given; a report may wait some.
    const bool timed = o.batch == BATCH_RECORD || o.batch == BATCH_CAPTURE;
    if (timed ? o.seconds <= 0 : o.seconds > 0 && o.batch != BATCH_REPORT) return false;
    if ((o.batch == BATCH_IDENTIFY) != o.batchFile.empty() && batch) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::vector<std::string> args{"quaydesk"};
    std::string arg;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            args.push_back(arg);
            arg.clear();
        } else {
            arg += static_cast<char>(data[i]);
        }
    }
    if (size > 0) args.push_back(arg);
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    CommandLineOptions options;
    std::string error;
    int result = ParseCommandLine(static_cast<int>(args.size()), argv.data(), &options, &error);
    if (result == 0 && (!error.empty() || !Allowed(options))) std::abort();
    if (result == 2 && error.empty()) std::abort();
    if (result != 0 && result != 2) std::abort();
    return 0;
}
