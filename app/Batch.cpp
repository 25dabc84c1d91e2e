#include "app/Batch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include <QString>
#include <QtGlobal>

#include "app/CommissioningReport.h"
#include "app/panels/PanelHandles.h"
#include "app/panels/Panels.h"
#include "app/toolkit/Toolkit.h"
#include "hardware/ConnectionLog.h"
#include "hardware/ProductTable.h"
#include "hardware/UnitIdentity.h"
#include "link/Comms.h"
#include "link/LinkCapture.h"
#include "link/PortMap.h"
#include "settings/FileHandler.h"
#include "settings/InclusionReadBack.h"
#include "settings/SpoolFile.h"
#include "settings/UIRInclusion.h"
#include "settings/UIRModeIDConfig.h"
#include "settings/UIRPortConfig.h"
#include "settings/UnitRead.h"
#include "transfer/UIRFlash.h"

namespace {

// How long a step may take before the batch gives up on it: a reply to a
// request, and a whole job (a KMX-B's list goes through its bootloader).
const double kReplySeconds = 15.0;
const double kJobSeconds = 600.0;

const CommandLineOptions *options;
bool interrupted;

// What the pop-ups said while a step ran; the first refusal or question
// the command line does not answer ends the step.
std::string popupFailure;

// The unit's configuration replies seen (the connection log's line).
unsigned configReplies;

// The job the batch started, and how it ended (its panel's outcome).
TransferDataType endedType = TRANSFER_NONE;
int endedSucceeded;
int jobsEnded;

// Confirmations the command line answers yes: a send of the file's
// settings is wanted even when they equal what the program held.
const char *const confirmedTitles[] = {
    "Port Configuration transfer to hardware",
    "Inclusion List transfer to hardware",
};

std::string OneLine(const char *text) {
    std::string s = text ? text : "";
    for (char &c : s)
        if (c == '\n' || c == '\r') c = ' ';
    // Runs of blanks left by the line breaks read as one.
    std::string out;
    for (char c : s)
        if (!(c == ' ' && !out.empty() && out.back() == ' ')) out += c;
    return out;
}

void Progress(const std::string &text) { std::fprintf(stderr, "quaydesk: %s\n", text.c_str()); }

void EchoLogLine(const char *text) {
    if (std::strcmp(text, " Port Config Received") == 0) ++configReplies;
    Progress(OneLine(text + (text[0] == ' ' ? 1 : 0)));
}

int AnswerPopup(PopupAskKind kind, const char *title, const char *text, char *reply, int replySize) {
    if (kind == POPUP_ASK_CONFIRM) {
        for (const char *t : confirmedTitles)
            if (std::strcmp(title, t) == 0) {
                Progress(std::string(title) + ": yes");
                return 1;
            }
    }
    // A batch has nobody to ask: what the send changes is printed, a line
    // each (the question left out), and the send goes ahead as the command
    // line asked.
    if (kind == POPUP_ASK_SEND) {
        Progress(std::string(title) + ":");
        for (const char *line = text; line && *line;) {
            const char *end = std::strchr(line, '\n');
            std::string one(line, end ? static_cast<size_t>(end - line) : std::strlen(line));
            if (!one.empty() && one.back() != '?') Progress(one);
            line = end ? end + 1 : nullptr;
        }
        return 1;
    }
    if (kind == POPUP_ASK_FILE && std::strcmp(title, "Save Spool File As") == 0 && options->batch == BATCH_RECORD) {
        std::snprintf(reply, static_cast<size_t>(replySize), "%s", options->batchFile.c_str());
        return VAL_NEW_FILE_SELECTED;
    }
    std::string what = OneLine(title) + ": " + OneLine(text);
    Progress(what);
    if (popupFailure.empty()) popupFailure = what;
    return 0;
}

void OnJobEnded(TransferDataType type, int succeeded) {
    endedType = type;
    endedSucceeded = succeeded;
    ++jobsEnded;
}

// Lets the program run (its events and timer ticks) until the condition
// holds: true, or false when the time is up or the batch was interrupted.
bool RunUntil(const std::function<bool()> &condition, double seconds) {
    double end = Timer() + seconds;
    for (;;) {
        ProcessSystemEvents();
        if (condition()) return true;
        if (interrupted || Timer() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// ---- The result ----

std::string JsonText(const std::string &text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", c);
            out += esc;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// The result's fields, in order; each value already in JSON form.
struct Result {
    std::string fields[40][2];
    int count = 0;
    void Add(const char *key, const std::string &json) {
        if (count == 40) return;
        fields[count][0] = key;
        fields[count][1] = json;
        ++count;
    }
    void Text(const char *key, const char *value) { Add(key, JsonText(value ? value : "")); }
    void Number(const char *key, long long value) { Add(key, std::to_string(value)); }
};

Result result;

int Finish(int code, const std::string &message) {
    result.Add("ok", code == BATCH_DONE ? "true" : "false");
    result.Number("exit", code);
    if (!message.empty()) result.Text("message", message.c_str());
    if (options->json) {
        std::string line = "{\"command\":" + JsonText(BatchCommandName(options->batch));
        for (int i = 0; i < result.count; ++i) line += "," + JsonText(result.fields[i][0]) + ":" + result.fields[i][1];
        std::printf("%s}\n", line.c_str());
    } else {
        for (int i = 0; i < result.count; ++i) {
            const std::string &key = result.fields[i][0];
            if (key == "ok" || key == "exit" || key == "message") continue;
            std::string value = result.fields[i][1];
            if (value.size() >= 2 && value.front() == '"') value = value.substr(1, value.size() - 2);
            std::printf("%s: %s\n", key.c_str(), value.c_str());
        }
    }
    std::fflush(stdout);
    if (code != BATCH_DONE) std::fprintf(stderr, "quaydesk: error: %s\n", message.c_str());
    return code;
}

// ---- Steps ----

std::string PortName(void) {
    int port = GetPortNumber(0);
    const char *device = GetSerialDevicePath(port);
    return "port " + std::to_string(port) + (device && *device ? std::string(" (") + device + ")" : "");
}

// The port that start-up opened: 0, or the exit code with its message.
int CheckPort(std::string *message) {
    if (GetPortNumber(0) != 0) {
        Progress("opened " + PortName() + " at " + std::to_string(GetPortBaudRate(0)) + " bit/s");
        return 0;
    }
    if (options->port == 0) {
        *message = "no serial port: give --port N (and --serial-device N=PATH for a device without a number)";
        return BATCH_USAGE;
    }
    *message = "serial port " + std::to_string(options->port) + " could not be opened" +
               (popupFailure.empty() ? "" : ": " + popupFailure);
    return BATCH_PORT_ERROR;
}

int FindUnit(std::string *message) {
    Progress("looking for the unit on " + PortName());
    int shownRate = GetPortBaudRate(0);
    bool found = RunUntil(
        [&] {
            if (GetPortBaudRate(0) != shownRate && GetPortNumber(0) != 0) {
                shownRate = GetPortBaudRate(0);
                Progress("trying " + std::to_string(shownRate) + " bit/s");
            }
            return GetPortNumber(0) == 0 || GetHardwareDetection() == 1;
        },
        options->timeout);
    if (GetPortNumber(0) == 0) {
        *message = "the serial port was lost" + (popupFailure.empty() ? "" : ": " + popupFailure);
        return BATCH_PORT_ERROR;
    }
    if (!found) {
        if (interrupted) {
            *message = "interrupted";
            return BATCH_FAILED;
        }
        *message = "no unit answered on " + PortName() + " within " + std::to_string(options->timeout) + " s";
        return BATCH_NO_UNIT;
    }
    // The unit's answers that complete its information follow its
    // identification closely; the mode only where the unit has one.
    const HardwareInfo *info = GetHardwareInfo();
    const ProductRow &product = ProductRules(info->productId);
    bool hasMode = FirmwareReaches(info->firmwareVersionNumber, product.modeFirmware);
    RunUntil([&] { return info->upTime[0] != 0 && (!hasMode || GetModeID() != MODE_INVALID); }, 3.0);
    // What the unit holds is read before anything is compared with it.
    RunUntil([] { return UnitReadPending() == 0; }, kReplySeconds);
    popupFailure.clear();
    return 0;
}

void DescribeUnit(void) {
    const HardwareInfo *info = GetHardwareInfo();
    char model[20];
    std::snprintf(model, sizeof model, "%s", info->productName);
    if (char *bracket = std::strstr(model, " (")) *bracket = 0;
    result.Text("product", model);
    result.Number("productId", info->productId);
    result.Text("serialNumber", info->serialNumber);
    result.Text("firmwareVersion", info->firmwareVersion);
    result.Text("firmwareDate", info->firmwareDate);
    result.Text("hardwareVersion", info->hardwareVersion);
    result.Text("secondaryVersion", info->secondaryVersion);
    result.Text("auxiliaryVersion", info->auxiliaryVersion);
    result.Text("runningTime", OneLine(info->upTime).c_str());
    result.Number("runningSeconds", info->upTimeSeconds);
    result.Number("port", GetPortNumber(0));
    result.Text("device", GetSerialDevicePath(GetPortNumber(0)));
    result.Number("baud", GetPortBaudRate(0));
    if (GetModeID() != MODE_INVALID) result.Text("mode", OneLine(GetModeIDText()).c_str());
}

void DescribeConfig(void) {
    const PortConfigData *c = GetConfirmedConfigData();
    std::string rates = "[", priority = "[";
    for (int i = 0; i < NO_SHOWN_CHANNELS; ++i) {
        int code = c->baudCode[i];
        rates += (i ? "," : "") + std::to_string(code >= 0 && code < NO_BAUD_CODES ? _BaudRateValue[code] : 0);
        priority += (i ? "," : "") + std::to_string(c->priority[i]);
    }
    result.Add("channelBaud", rates + "]");
    result.Add("priority", priority + "]");
    result.Add("pcode", c->pcodeEnable ? "true" : "false");
    result.Add("duplicateDelete", c->duplicateDelete ? "true" : "false");
    result.Add("cloneMode", c->cloneMode ? "true" : "false");
}

bool FileExists(const std::string &path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

// The settings file the command reads, which must set what needs says
// (SETTINGS_NEED_): 0, or the exit code.
int LoadFile(bool mustExist, int needs, std::string *message) {
    const std::string &file = options->batchFile;
    if (!mustExist && !FileExists(file)) return 0;
    Progress("reading " + file);
    int r = LoadSettingsFileFor(file.c_str(), needs);
    if (r != 0) {
        *message = std::string("cannot load: ") + GetConfigFileError();
        if (r == SETTINGS_FILE_INCOMPLETE && !options->partial) *message += " (--partial sends only what it sets)";
        return BATCH_FILE_ERROR;
    }
    return 0;
}

int SaveFile(std::string *message) {
    const std::string &file = options->batchFile;
    if (WriteConfigFile(file.c_str()) != 0) {
        *message = std::string("cannot save: ") + GetConfigFileError();
        return BATCH_FILE_ERROR;
    }
    Progress("wrote " + file);
    result.Text("file", file.c_str());
    return 0;
}

// Presses a panel's send button and waits for its job's end. The send
// succeeded when the job ended with success as its panel showed it (see
// SetTransferEndedHandler: whatever a job checks before it says so is part
// of this) and the settings it sent are no longer marked unsent.
int RunSendJob(const char *what, TransferDataType type, int (*press)(int, int, int, void *, int, int), int control,
               const std::function<bool()> &unsentCleared, std::string *message) {
    popupFailure.clear();
    const int before = jobsEnded;
    Progress(std::string("sending ") + what);
    press(_Main, control, EVENT_COMMIT, nullptr, 0, 0);
    if (!popupFailure.empty()) {
        *message = std::string(what) + " not sent: " + popupFailure;
        return BATCH_REFUSED;
    }
    if (FlashControllerActive() == 0 && jobsEnded == before) {
        *message = std::string(what) + " not sent: the job did not start";
        return BATCH_REFUSED;
    }
    if (!RunUntil([&] { return jobsEnded != before; }, kJobSeconds)) {
        *message = interrupted ? "interrupted" : std::string(what) + ": the job did not end";
        return BATCH_FAILED;
    }
    if (GetPortNumber(0) == 0) {
        *message = std::string(what) + ": the serial port was lost";
        return BATCH_PORT_ERROR;
    }
    if (endedType != type || endedSucceeded != 1) {
        *message = std::string(what) + " failed: the unit did not confirm it (see the lines above)" +
                   (popupFailure.empty() ? "" : "; " + popupFailure);
        return BATCH_REFUSED;
    }
    if (!unsentCleared()) {
        *message = std::string(what) + ": the job ended but the settings are still marked unsent";
        return BATCH_REFUSED;
    }
    Progress(std::string(what) + " sent and confirmed");
    return 0;
}

// Presses a page's Get button and waits for the unit's answer (the button
// itself is released after a second without one, for the user to try
// again). 0, or the exit code.
int RunGet(const char *what, int (*press)(int, int, int, void *, int, int), int control,
           const std::function<bool()> &answered, std::string *message) {
    popupFailure.clear();
    Progress(std::string("reading ") + what + " from the unit");
    press(_Main, control, EVENT_COMMIT, nullptr, 0, 0);
    if (!popupFailure.empty()) {
        *message = std::string("cannot read ") + what + ": " + popupFailure;
        return BATCH_REFUSED;
    }
    if (!RunUntil([&] { return answered() || !popupFailure.empty() || GetPortNumber(0) == 0; }, kReplySeconds)) {
        *message = interrupted ? "interrupted" : std::string("the unit did not answer the request for ") + what;
        return interrupted ? BATCH_FAILED : BATCH_REFUSED;
    }
    if (GetPortNumber(0) == 0) {
        *message = "the serial port was lost";
        return BATCH_PORT_ERROR;
    }
    // A pop-up (a corrupted answer) may follow the answer in the same pass.
    RunUntil([] { return false; }, 0.05);
    if (!popupFailure.empty()) {
        *message = std::string("cannot read ") + what + ": " + popupFailure;
        return BATCH_REFUSED;
    }
    return 0;
}

// ---- Commands ----

int Identify(std::string *) {
    DescribeUnit();
    return 0;
}

// Reads the unit's port configuration: it becomes the confirmed and the
// edited copy (a --partial send puts the file's values over it). 0, or the
// exit code.
int ReadUnitConfig(std::string *message) {
    const unsigned before = configReplies;
    int r = RunGet(
        "the port configuration", PortConfigGetHardwareCallback, MAIN_PORTCFG_GET_BUTTON,
        [before] { return configReplies != before; }, message);
    if (r == 0 && PortConfigDiffersFromUnit() != 0) {
        *message = "the unit's port configuration was not taken (see the lines above)";
        r = BATCH_REFUSED;
    }
    return r;
}

int GetConfig(std::string *message) {
    int r = LoadFile(false, SETTINGS_NEED_NONE, message);
    if (r == 0) r = ReadUnitConfig(message);
    if (r != 0) return r;
    DescribeConfig();
    return SaveFile(message);
}

int SendConfig(std::string *message) {
    int r = options->partial ? ReadUnitConfig(message) : 0;
    if (r == 0) r = LoadFile(true, options->partial ? SETTINGS_NEED_ANY : SETTINGS_NEED_PORT_CONFIG, message);
    if (r != 0) return r;
    r = RunSendJob(
        "the port configuration", TRANSFER_PORT_CONFIG, PortConfigSendHardwareCallback, MAIN_PORTCFG_SEND_BUTTON,
        [] { return PortConfigDiffersFromUnit() == 0 && GetPortConfigModified() == 0; }, message);
    if (r != 0) return r;
    DescribeConfig();
    if (options->mode != BATCH_MODE_KEEP) {
        if (GetModeID() == options->mode) {
            Progress("the unit is in that operating mode already");
        } else {
            const int wanted = options->mode;
            r = RunSendJob(
                "the operating mode", TRANSFER_MODE_ID, PortConfigSendModeIDCallback, MAIN_MODE_BUTTON,
                [wanted] { return GetModeID() == wanted; }, message);
            if (r != 0) return r;
        }
    }
    return 0;
}

// Reads the unit's inclusion lists into the page (the read-back logs what
// went wrong with the unit's answer). 0, or the exit code.
int ReadUnitInclusion(std::string *message) {
    SetConnectionLogEcho([](const char *text) {
        EchoLogLine(text);
        if (std::strncmp(text, " Inclusion List transfer - ", 27) == 0 && popupFailure.empty())
            popupFailure = OneLine(text + 1);
    });
    const unsigned before = GetIncListReadBacksEnded();
    int r = RunGet(
        "the inclusion lists", IncListGetHardwareCallback, MAIN_INCL_GET_BUTTON,
        [before] { return GetIncListReadBacksEnded() != before; }, message);
    SetConnectionLogEcho(EchoLogLine);
    return r;
}

int GetInclusion(std::string *message) {
    int r = LoadFile(false, SETTINGS_NEED_NONE, message);
    if (r == 0) r = ReadUnitInclusion(message);
    if (r != 0) return r;
    return SaveFile(message);
}

int SendInclusion(std::string *message) {
    int r = options->partial ? ReadUnitInclusion(message) : 0;
    if (r == 0) r = LoadFile(true, options->partial ? SETTINGS_NEED_ANY : SETTINGS_NEED_INCLUSION, message);
    if (r != 0) return r;
    // The list of changes is from the lists the unit holds: read them first
    // (the file's lists stay the edits).
    if (InclusionListCompatible()) {
        const unsigned before = GetIncListReadBacksEnded();
        Progress("reading the inclusion lists from the unit");
        RequestUnitInclusionList(0);
        RunUntil([before] { return GetIncListReadBacksEnded() != before; }, kReplySeconds);
    }
    return RunSendJob(
        "the inclusion lists", TRANSFER_INCLUSION_LIST, IncListSendHardwareCallback, MAIN_INCL_SEND_BUTTON,
        [] { return GetInclusionModified() == 0; }, message);
}

int Record(std::string *message) {
    popupFailure.clear();
    if (RecordNMEAFileHandler(0) != 0) {
        *message = std::string("cannot record to ") +
                   (GetRecordNMEAFileError()[0] != 0 ? GetRecordNMEAFileError() : options->batchFile.c_str()) +
                   (popupFailure.empty() ? "" : ": " + popupFailure);
        return BATCH_FILE_ERROR;
    }
    Progress("recording to " + options->batchFile + " for " + std::to_string(options->seconds) + " s");
    // A recording that cannot be written ends at once.
    RunUntil([] { return GetPortNumber(0) == 0 || GetRecordNMEAFileStatus() == 0; }, options->seconds);
    const bool written = RecordNMEAFileHandler(1) == 0 && GetRecordNMEAFileError()[0] == 0;
    long size = 0;
    GetFileInfo(options->batchFile.c_str(), &size);
    result.Text("file", options->batchFile.c_str());
    result.Number("bytes", size);
    if (interrupted) {
        *message = "interrupted";
        return BATCH_FAILED;
    }
    if (!written) {
        *message = std::string("the recording was not written: ") + GetRecordNMEAFileError();
        return BATCH_FILE_ERROR;
    }
    if (GetPortNumber(0) == 0) {
        *message = "the serial port was lost during the recording";
        return BATCH_PORT_ERROR;
    }
    Progress("recorded " + std::to_string(size) + " bytes");
    return 0;
}

// A timed capture of the link: what the program sends and receives, as
// the rate search and the unit's identification go on.
int Capture(std::string *message) {
    if (StartLinkCapture(options->batchFile.c_str()) != 0) {
        *message = "cannot record to " + options->batchFile + ": " + std::strerror(errno);
        return BATCH_FILE_ERROR;
    }
    Progress("capturing to " + options->batchFile + " for " + std::to_string(options->seconds) + " s");
    RunUntil([] { return GetPortNumber(0) == 0 || GetLinkCaptureError() != 0; }, options->seconds);
    const uint64_t bytes = GetLinkCaptureBytes();
    const int failed = StopLinkCapture();
    result.Text("file", options->batchFile.c_str());
    result.Number("bytes", static_cast<long long>(bytes));
    if (interrupted) {
        *message = "interrupted";
        return BATCH_FAILED;
    }
    if (failed != 0) {
        *message = std::string("the capture was not written: ") + std::strerror(failed);
        return BATCH_FILE_ERROR;
    }
    if (GetPortNumber(0) == 0) {
        *message = "the serial port was lost during the capture";
        return BATCH_PORT_ERROR;
    }
    Progress("captured " + std::to_string(bytes) + " bytes of the link");
    return 0;
}

// The report once the unit's settings are read and its sentences have
// been counted long enough for their rates.
int Report(std::string *message) {
    // The inclusion lists as the unit holds them.
    if (InclusionListCompatible()) {
        int r = ReadUnitInclusion(message);
        if (r != 0) return r;
    }
    const int seconds = options->seconds > 0 ? options->seconds : 15;
    Progress("counting the unit's sentences for " + std::to_string(seconds) + " s");
    RunUntil([] { return GetPortNumber(0) == 0; }, seconds);
    if (interrupted) {
        *message = "interrupted";
        return BATCH_FAILED;
    }
    std::string why;
    if (WriteCommissioningReport(options->batchFile.c_str(), &why) != 0) {
        *message = "cannot write " + options->batchFile + ": " + why;
        return BATCH_FILE_ERROR;
    }
    result.Text("file", options->batchFile.c_str());
    Progress("commissioning report written to " + options->batchFile);
    return 0;
}

}  // namespace

void PrepareBatch(const CommandLineOptions &o) {
    options = &o;
    // Standard error carries one line a step: the toolkit's own notes
    // (an off-screen window cannot be raised) are not steps.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
        if (type == QtFatalMsg) std::fprintf(stderr, "quaydesk: %s\n", text.toLocal8Bit().constData());
    });
    // No window is shown: the panels are built off screen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    SetBatchFileRules(1);
    // From the start: opening the port may already ask or refuse.
    SetPopupAnswerer(AnswerPopup);
    SetConnectionLogEcho(EchoLogLine);
    SetTransferEndedHandler(OnJobEnded);
}

void InterruptBatch(void) { interrupted = true; }

int RunBatch(const CommandLineOptions &o) {
    options = &o;
    std::string message;
    int code = CheckPort(&message);
    if (code == 0 && o.batch != BATCH_RECORD && o.batch != BATCH_CAPTURE) code = FindUnit(&message);
    if (code == 0) {
        switch (o.batch) {
            case BATCH_IDENTIFY: code = Identify(&message); break;
            case BATCH_GET_CONFIG: code = GetConfig(&message); break;
            case BATCH_SEND_CONFIG: code = SendConfig(&message); break;
            case BATCH_GET_INCLUSION: code = GetInclusion(&message); break;
            case BATCH_SEND_INCLUSION: code = SendInclusion(&message); break;
            case BATCH_RECORD: code = Record(&message); break;
            case BATCH_CAPTURE: code = Capture(&message); break;
            case BATCH_REPORT: code = Report(&message); break;
            case BATCH_NONE: break;
        }
    }
    if (code == 0 && o.batch != BATCH_RECORD && o.batch != BATCH_CAPTURE && o.batch != BATCH_IDENTIFY) {
        // Every command names the unit it worked with.
        Result saved = result;
        result = Result();
        DescribeUnit();
        for (int i = 0; i < saved.count; ++i) result.Add(saved.fields[i][0].c_str(), saved.fields[i][1]);
    }
    code = Finish(code, message);
    SetConnectionLogEcho(nullptr);
    SetTransferEndedHandler(nullptr);
    // The answerer stays for the shutdown: what it reports (a log that
    // cannot be kept) goes to standard error, with nobody to answer.
    return code;
}
