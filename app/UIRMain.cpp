#include "app/UIRMain.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/Batch.h"
#include "app/CaptureControl.h"
#include "app/CommandLine.h"
#include "app/CommissioningReport.h"
#include "app/Demo.h"
#include "app/ProgramLayout.h"
#include "app/ProgramStop.h"
#include "app/SupportCapsule.h"
#include "app/panels/PanelHandles.h"
#include "app/panels/Panels.h"
#include "app/panels/WindowTable.h"
#include "app/toolkit/CallbackRegistry.h"
#include "app/toolkit/Toolkit.h"
#include "hardware/ConnectionLog.h"
#include "hardware/InputSupplies.h"
#include "hardware/UIRHardware.h"
#include "hardware/UnitIdentity.h"
#include "hardware/UnitInfoDecoder.h"
#include "hardware/UnitStatus.h"
#include "link/BufferDispatch.h"
#include "link/BufferHandler.h"
#include "link/CapturePlayer.h"
#include "link/Comms.h"
#include "link/LinkCapture.h"
#include "link/LinkEvents.h"
#include "link/NmeaTcpServer.h"
#include "link/NmeaUdpFeed.h"
#include "link/PortMap.h"
#include "link/ReplyWait.h"
#include "link/SentenceLog.h"
#include "link/Timers.h"
#include "settings/FileHandler.h"
#include "settings/InclusionJob.h"
#include "settings/InclusionReadBack.h"
#include "settings/OutputLoad.h"
#include "settings/SpoolFile.h"
#include "settings/UIRInclusion.h"
#include "settings/UIRModeIDConfig.h"
#include "settings/UIRPortConfig.h"
#include "settings/UnitRead.h"
#include "transfer/FlashDownload.h"
#include "transfer/FlashFileHandler.h"
#include "transfer/UIRFlash.h"
#include "transfer/UIRTest.h"
#include "ui/LinkState.h"
#include "ui/TabLibrary.h"
#include "ui/UIRMenu.h"
#include "ui/UIRSentenceMonitor.h"
#include "ui/UIRSentenceStats.h"
#include "ui/WindowLibrary.h"

namespace {

uint32_t idleTickInterval;
uint32_t lastIdleTickTime;
uint32_t lastSessionConfigTime;
uint32_t lastPortHandlerTime;
bool idleTickBusy;

// The idle tick runs as often as the line needs. A tick moves at most 251
// bytes; every 15 ms keeps 115200 bit/s at about 173 bytes a tick. A slower
// line ticks less often for the same bytes a tick, down to once every 45 ms
// with the display tick, and so does the program with no port open: on a
// battery the wake-ups are most of what an idle program costs. A playback
// keeps the designed 15 ms.
const int kFastestIdleTickMs = 15;
const int kSlowestIdleTickMs = 45;

}  // namespace

int IdleTickFor(int open, int playing, int bitsPerSecond) {
    if (playing) return kFastestIdleTickMs;
    if (!open) return kSlowestIdleTickMs;
    if (bitsPerSecond <= 0) return kFastestIdleTickMs;
    long ms = 15L * 115200L / bitsPerSecond;
    return ms < kFastestIdleTickMs   ? kFastestIdleTickMs
           : ms > kSlowestIdleTickMs ? kSlowestIdleTickMs
                                     : static_cast<int>(ms);
}

namespace {

// Display state of the main and port status panels.
int selectedRxChannel;
int rxBoxRefresh;
int rxBytesPerSecond;
int txBytesPerSecond;
uint32_t ledOnTime[2];
uint32_t lastShownUpTime;
uint32_t lastSentUpTime;   // the running time the box last wrote to the unit
uint32_t lastDataBoxTime;  // when the received-data box was last rewritten
const uint32_t kDataBoxMs = 250;

// Serving over TCP as the configuration file or the command line asks; a
// listen that fails is said on standard error and in the connection log,
// and the switch stays on so that the next start tries again.
void StartNmeaTcpFromStart(void) {
    if (StartNmeaTcpServer() == 0) {
        std::fprintf(stderr, "quaydesk: serving NMEA over TCP on %s port %d\n", GetNmeaTcpAddress(),
                     GetNmeaTcpListeningPort());
        char text[300];
        std::snprintf(text, sizeof text, " NMEA over TCP: serving on %s port %d", GetNmeaTcpAddress(),
                      GetNmeaTcpListeningPort());
        AddToConnStatusBox(text);
    } else {
        char text[300];
        std::snprintf(text, sizeof text, " NMEA over TCP: cannot listen on %s port %d: %s", GetNmeaTcpAddress(),
                      GetNmeaTcpPort(), GetNmeaTcpError());
        std::fprintf(stderr, "quaydesk:%s\n", text);
        AddToConnStatusBox(text);
    }
    SetNmeaTcpMenuTicks();
}

int LedIndex(int led) { return led == MAIN_TX_LED ? 1 : 0; }

// ---- What the lower layers report ----

void OnByteReceived(int, int, const char *) { SetMainLED(MAIN_RX_LED, 1); }
void OnByteSent(int, int, const char *) { SetMainLED(MAIN_TX_LED, 1); }

void OnRateSearch(int enabled, int, const char *) {
    if (_QDStatus > 0) SetCtrlVal(_QDStatus, QDSTATUS_AUTOBAUD, enabled);
}

void OnByteCounts(int rx, int tx, const char *) { PutByteCountToUIR(rx, tx); }

// A unit that sends no status is forgotten, except while a transfer job or
// a memory test has it in its bootloader, where it sends none.
void OnDispatchDone(int, int, const char *) {
    if (FlashControllerActive() == 0 && GetTestHardwareActive() == 0) ForgetSilentUnit();
}

void OnPlaybackEnded(void) { ResetControl(0); }

void TellRecordingNotWritten(const char *why) {
    char text[MAX_PATHNAME_LEN + 200];
    std::snprintf(text, sizeof text, "The recording stopped: it could not be written.\n%s", why);
    MessagePopup("Spool file not written", text);
}

void OnRecordingFailed(const char *why) {
    SetCtrlVal(_Simulate, SIMULATE_RECORD, 0);
    TellRecordingNotWritten(why);
}

void RegisterUIRMain(void) {
    REGISTER_CONTROL_CALLBACK(IdleTimerCallback);
    REGISTER_CONTROL_CALLBACK(MainUpdateTimerCallback);
    REGISTER_CONTROL_CALLBACK(SimUpdateTimerCallback);
    REGISTER_PANEL_CALLBACK(MainPanelCallback);
    REGISTER_CONTROL_CALLBACK(InclusionListTabCallback);
    REGISTER_CONTROL_CALLBACK(PortConfigureTabCallback);
    REGISTER_CONTROL_CALLBACK(TestHardwareTabCallback);
    REGISTER_CONTROL_CALLBACK(RxDataChannelSelectCallback);
    REGISTER_CONTROL_CALLBACK(QDStatusCloseCallback);
    REGISTER_CONTROL_CALLBACK(SimulateCloseCallback);
    REGISTER_CONTROL_CALLBACK(PlaybackNMEAFileCallback);
    REGISTER_CONTROL_CALLBACK(RecordNMEAFileCallback);
    REGISTER_CONTROL_CALLBACK(UpdateHardwareTOTCallback);
    REGISTER_CONTROL_CALLBACK(ResetWorkEEPROMCallback);
    AddLinkHandler(LINK_BYTE_RECEIVED, OnByteReceived);
    AddLinkHandler(LINK_BYTE_SENT, OnByteSent);
    AddLinkHandler(LINK_RATE_SEARCH, OnRateSearch);
    AddLinkHandler(LINK_BYTE_COUNTS, OnByteCounts);
    AddLinkHandler(LINK_DISPATCH_DONE, OnDispatchDone);
    SetPlaybackEndedHandler(OnPlaybackEnded);
    SetRecordingFailedHandler(OnRecordingFailed);
    SetExitQuery(ControlExitUserInterface);
}

}  // namespace

void RegisterQuaydeskModules(void) {
    // Lowest first. Handlers of one event run in the order registered here:
    // an identified unit is shown on its panel, then on its page, in the
    // menu and the port configuration; a forgotten unit's panel is emptied
    // before its mode is.
    RegisterComms();
    RegisterUnitIdentity();
    RegisterUnitStatus();
    RegisterInputSupplies();
    RegisterUnitInfoDecoder();
    RegisterUIRHardware();
    RegisterTabLibrary();
    RegisterUIRMenu();
    RegisterUIRSentenceStats();
    RegisterUIRSentenceMonitor();
    RegisterWindowLibrary();
    RegisterUIRPortConfig();
    RegisterUIRModeIDConfig();
    RegisterUIRInclusion();
    RegisterOutputLoad();
    RegisterInclusionReadBack();
    RegisterInclusionJob();
    RegisterUnitRead();
    RegisterSpoolFile();
    RegisterNmeaTcpServer();
    RegisterNmeaUdpFeed();
    RegisterFlashDownload();
    RegisterUIRFlash();
    RegisterUIRTest();
    RegisterCaptureControl();
    RegisterSupportCapsule();
    RegisterCommissioningReport();
    RegisterUIRMain();
}

int LoadQuaydeskPanels(void) {
    const struct {
        int resource;
        int *handle;
    } order[] = {{RES_MAIN, &_Main},       {RES_QDSTATUS, &_QDStatus},   {RES_KMXCONNEX, &_KMXConnex},
                 {RES_KMXINFO, &_KMXInfo}, {RES_KMXSTATUS, &_KMXStatus}, {RES_FLASH, &_Flash},
                 {RES_ERROR, &_Error},     {RES_ABOUT, &_About}};
    // The main panel is built at once; the others, hidden at start-up, when
    // first used.
    for (const auto &p : order) {
        *p.handle = p.resource == RES_MAIN ? LoadPanel(0, "Quaydesk.uir", p.resource)
                                           : LoadPanelWhenUsed(0, "Quaydesk.uir", p.resource);
        if (*p.handle < 0) return -1;
    }
    // The service panel is loaded too; the Window menu shows it. So is the
    // sentence statistics panel.
    _Simulate = LoadPanelWhenUsed(0, "Quaydesk.uir", RES_SIMULATE);
    if (_Simulate < 0) _Simulate = 0;
    _SentStats = LoadPanelWhenUsed(0, "Quaydesk.uir", RES_SENTSTATS);
    if (_SentStats < 0) _SentStats = 0;
    _Monitor = LoadPanelWhenUsed(0, "Quaydesk.uir", RES_MONITOR);
    if (_Monitor < 0) _Monitor = 0;
    return 0;
}

int QuaydeskMain(int argc, char **argv) {
    CommandLineOptions options;
    std::string error;
    if (ParseCommandLine(argc, argv, &options, &error) != 0) {
        std::fprintf(stderr, "quaydesk: %s\n%s", error.c_str(), CommandLineUsage());
        return 2;
    }
    if (options.help) {
        std::fputs(CommandLineUsage(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("quaydesk %s\n", QD_VERSION);
        return 0;
    }
    const ProgramLayout layout = ReadProgramLayout(ExecutableDirectory(argv[0]));
    SetProjectDir(ChooseProgramDirectory(options.configDir, layout).c_str());

    const bool batch = options.batch != BATCH_NONE;
    if (batch) PrepareBatch(options);
    LeaveOwnConsole(batch);
    InstallSignalHandlers();
    TellReady();
    if (InitCVIRTE(argc, argv) == 0) return -1;
    WatchSignalPipe();
    RegisterQuaydeskModules();
    if (LoadQuaydeskPanels() != 0) return -1;
    for (const SerialDeviceOption &d : options.devices) SetSerialDevicePath(d.number, d.path.c_str());
    int port = options.port;
    if (options.demo) {
        char demoError[300] = "";
        int demoPort = StartDemoUnit(demoError, sizeof demoError);
        if (demoPort == 0) {
            std::fprintf(stderr, "quaydesk: --demo: %s\n", demoError);
            return 2;
        }
        if (port == 0) port = demoPort;
        // The simulator's stand-in overlays, never the user's own files.
        if (options.overlayDir.empty()) options.overlayDir = DemoOverlayDirectory();
    }
    SetOverlayDirectory(options.overlayDir.c_str());
    // Installed, the maker's files are looked for where the desktop keeps
    // data, the user's own folder first.
    if (layout.installed) SetOverlaySearchFolders(UserOverlayFolders());
    SetCommandLinePort(port, options.demo && port != options.port ? 0 : 1);
    OpenQuaydesk();
    // The sentence monitor opens as the configuration file left it.
    if (GetSentenceMonitorOpen()) ShowSentenceMonitor(1);
    if (port != 0) OpenCommPort(0, port, -1, OPEN_AS_USER);
    if (batch) {
        int code = RunBatch(options);
        CloseQuaydesk();
        StopDemoUnit();
        return code;
    }
    if (options.nmeaTcp) {
        SetNmeaTcpEndpoint(options.nmeaTcpAddress.c_str(), options.nmeaTcpPort);
        SetNmeaTcpEnabled(1);
    }
    if (options.nmeaTcpMaxLength != 0) SetNmeaTcpMaxLength(options.nmeaTcpMaxLength);
    if (options.nmeaTcpServeAll) SetNmeaTcpServeAll(1);
    if (GetNmeaTcpEnabled()) StartNmeaTcpFromStart();
    if (options.nmeaUdp) {
        SetNmeaUdpEndpoint(options.nmeaUdpAddress.c_str(), options.nmeaUdpPort);
        SetNmeaUdpEnabled(1);
    }
    if (options.nmeaUdpBroadcast) SetNmeaUdpBroadcast(1);
    if (GetNmeaUdpEnabled()) StartNmeaUdpAtStart();
    if (options.demo) {
        // A demo shows the unit's panels that fit beside the main panel.
        for (int w : {WINDOW_QDSTATUS, WINDOW_KMXCONNEX, WINDOW_KMXINFO, WINDOW_KMXSTATUS})
            if (WindowFitsBesideMain(w)) SetWindowVisible(w, 1);
        DisplayActiveWindows();
    }
    RunUserInterface();
    CloseQuaydesk();
    StopDemoUnit();
    return 0;
}

void OpenQuaydesk(void) {
    idleTickInterval = 0;
    selectedRxChannel = 0;
    rxBoxRefresh = 0;
    rxBytesPerSecond = 0;
    txBytesPerSecond = 0;
    // The log of earlier runs first: this run's lines follow it.
    LoadKeptConnectionLog();
    InitMainMenu();
    InitCaptureControl();
    InitialiseComms();
    InitFlashFileHandler();
    int useDefaults = InitFileHandler();
    InitInclusionController(useDefaults);
    InitInclusionReadBack();
    InitConfigController(useDefaults);
    InitFlashController();
    InitDownloadController();
    InitTestController();
    InitHardwareController();
    InitDisplayTabs();
    SetInclusionPageShown(GetActiveTab() == 1);
    InitWindowLibrary(useDefaults);
    // The configuration file may have turned the read-back off, or chosen
    // a colour scheme.
    SetVerifyMenuTick();
    SetColourSchemeMenuTicks();
}

void CloseQuaydesk(void) {
    EndSessionPortConfig();
    Delay(0.5);
    ProcessSystemEvents();
    // The file's window lines are made whole first: a session that never
    // showed a floating panel builds them now, not while the file is written.
    CompleteWindowPlaces();
    CloseCaptureControl();
    CloseFileHandler();
    CloseFlashFileHandler();
    CloseInclusionController();
    CloseConfigController();
    CloseFlashController();
    CloseDownloadController();
    CloseTestController();
    CloseComms();
    CloseNmeaTcpServer();
    CloseNmeaUdpFeed();
    // Kept while the windows are still there to say that it was not.
    if (SaveKeptConnectionLog() != 0) {
        const char *why = std::strerror(errno);
        char text[300];
        std::snprintf(text, sizeof text,
                      "The connection log of this session could not be kept in the configuration folder:\n%s", why);
        std::fprintf(stderr, "quaydesk: the connection log was not saved (%s)\n", why);
        MessagePopup("Connection log not saved", text);
    }
    CloseWindowLibrary();
}

void ControlExitUserInterface(void) {
    int inc = GetInclusionModified();
    int pc = GetPortConfigModified();
    if (!inc && !pc) {
        QuitUserInterface(0);
        return;
    }
    std::string text = "The ";
    if (inc) text += "Inclusion List ";
    if (inc && pc) text += "and ";
    if (pc) text += "Port Configuration ";
    text +=
        "settings have been modified.\n\nClosing the Quaydesk program now will cancel any changes and stop the\n"
        "attached Kemmix unit from being updated with the new settings.\n\nDo you wish to cancel the "
        "modifications?";
    if (ConfirmPopup("Quaydesk data modified query", text.c_str()) == 1) {
        if (inc) CopyDisplayData(1);
        if (pc) CopyConfigData(1);
        QuitUserInterface(0);
    }
}

int ExitUserInterface(int, int, int event, void *, int, int) {
    if (event == EVENT_COMMIT) ControlExitUserInterface();
    return 0;
}

int MainPanelCallback(int panel, int event, void *callbackData, int eventData1, int eventData2) {
    // The window's close box asks to leave like File > Exit.
    if (event == EVENT_CLOSE) ControlExitUserInterface();
    // A moved main panel snaps like the others and takes the pop-ups along;
    // a new size is kept in its place.
    if (event == EVENT_PANEL_MOVE || event == EVENT_PANEL_SIZE)
        PanelMoveSnapCallback(panel, event, callbackData, eventData1, eventData2);
    return 0;
}

int IdleTimerCallback(int, int, int event, void *, int, int) {
    if (event != EVENT_TIMER_TICK) return 0;
    // A tick can run inside another (the session request waits with events
    // running); the inner one would read the bytes the wait is looking for.
    if (idleTickBusy) return 0;
    idleTickBusy = true;
    // A playback runs without a port too: a session recorded on board can
    // be looked at where there is no unit.
    bool open = GetPortNumber(0) != 0;
    TickLinkCapture();
    if (open || GetPlayNMEAFileStatus() != 0 || GetCapturePlaybackStatus() != 0) {
        // A reply wait reads the port itself, whoever started it.
        if (FlashControllerActive() == 0 && ReplyWaitActive() == 0) {
            if (open && GetHardwareDetection() == 0 && CompareTimes(&lastSessionConfigTime, 3000))
                TransmitSessionPortConfigData();
            if (GetTestHardwareActive() == 0) RS232PortHandler();
        }
        SeperateNMEAChannels();
    }
    uint32_t now = GetMilliseconds();
    idleTickInterval = now - lastIdleTickTime;
    lastIdleTickTime = now;
    int wanted = IdleTickFor(GetPortNumber(0) != 0, GetPlayNMEAFileStatus() != 0 || GetCapturePlaybackStatus() != 0,
                             GetPortBaudRate(0));
    int interval = 0;
    if (GetCtrlAttribute(_Main, MAIN_IDLE_TIMER, ATTR_INTERVAL_MS, &interval) == 0 && interval != wanted)
        SetCtrlAttribute(_Main, MAIN_IDLE_TIMER, ATTR_INTERVAL_MS, wanted);
    idleTickBusy = false;
    return 0;
}

uint32_t GetIdleTickInterval(void) { return idleTickInterval; }

void RS232PortHandler(void) {
    uint32_t now = GetMilliseconds();
    bool open = GetPortNumber(0) != 0;
    if (GetCapturePlaybackStatus() != 0) {
        PlayCaptureTick();
        return;
    }
    if (!open && GetPlayNMEAFileStatus() == 0) return;
    for (;;) {
        int b = GetTxByte();
        if (b < 0) break;
        if (!open) continue;  // playing without a port: what is sent goes nowhere
        int r = WriteCommsData(0, b & 0xFF);
        if (GetRecordNMEAFileStatus() != 0) WriteNMEAFileData(b & 0xFF);
        if (r < 0) break;
    }
    if (GetPlayNMEAFileStatus() == 0) {
        HandOverReplyLine();
        int count = 0;
        for (;;) {
            int c = ReadCommsData(0);
            if (c < 0) break;
            PutRxByte(c);
            if (GetRecordNMEAFileStatus() != 0) WriteNMEAFileData(c);
            if (count++ >= 250) break;
        }
        lastPortHandlerTime = now;
    } else {
        uint32_t elapsed = now - lastPortHandlerTime;
        if (elapsed < 25) return;
        uint32_t n = elapsed * 96u / 25u;
        for (uint32_t i = 0; i < n; ++i) PutRxByte(ReadNMEAFileData());
        lastPortHandlerTime = now;
    }
}

int MainUpdateTimerCallback(int, int, int event, void *, int, int) {
    if (event != EVENT_TIMER_TICK) return 0;
    if (GetWindowVisible(WINDOW_QDSTATUS)) QuaydeskPortStatusUpdate();
    // Not inside a transfer job, which owns the port while it runs.
    if (FlashControllerActive() == 0) WatchForReturningPort();
    ShowUnitLinkState();
    SetMainLED(MAIN_RX_LED, 0);
    SetMainLED(MAIN_TX_LED, 0);
    return 0;
}

int SimUpdateTimerCallback(int, int, int event, void *, int, int) {
    if (event != EVENT_TIMER_TICK) return 0;
    if (!GetWindowVisible(WINDOW_SIMULATE)) return 0;
    SetCtrlVal(_Simulate, SIMULATE_IDLE_INTERVAL, idleTickInterval);
    SetCtrlVal(_Simulate, SIMULATE_STATUS_INTERVAL, _SystemStatusLoopTime);
    // Written only when the unit's value changes, so that a value the user
    // is typing survives until then.
    uint32_t upTime = GetHardwareInfo()->upTimeSeconds;
    if (upTime != lastShownUpTime) {
        lastShownUpTime = upTime;
        SetCtrlVal(_Simulate, SIMULATE_UPTIME, upTime);
    }
    SystemStatusInfo *status = nullptr;
    GetKMXSystemStatus(&status);
    SetCtrlVal(_Simulate, SIMULATE_OUTBUF_0, status->outputBufferFree[0]);
    SetCtrlVal(_Simulate, SIMULATE_OUTBUF_1, status->outputBufferFree[1]);
    SetCtrlVal(_Simulate, SIMULATE_OUTBUF_2, status->outputBufferFree[2]);
    SetCtrlVal(_Simulate, SIMULATE_PLAY_QUEUE, static_cast<int>(GetPlayNMEAQueueLength()));
    ShowCapturePosition();
    return 0;
}

void SetMainLED(int led, int on) {
    int lit = 0;
    GetCtrlVal(_Main, led, &lit);
    uint32_t &stamp = ledOnTime[LedIndex(led)];
    if (on == 1 && !lit) {
        SetCtrlVal(_Main, led, 1);
        stamp = GetMilliseconds();
    } else if (lit && CalcTimeDifference(stamp) > 25) {
        SetCtrlVal(_Main, led, 0);
    }
}

void QuaydeskPortStatusUpdate(void) {
    int rate = GetPortBaudRate(0);
    // A playback without a port feeds the link at the pace of 38400 bit/s.
    if (rate == 0 && (GetPlayNMEAFileStatus() != 0 || GetCapturePlaybackStatus() != 0)) rate = 38400;
    if (rate == 0) return;  // offline: the last figures stay
    int capacity = rate / 10;
    SetCtrlVal(_QDStatus, QDSTATUS_BAUD, rate);
    // New lines show at most every kDataBoxMs: a full link brings some at
    // every display tick, and each rewrite draws the whole box again. A
    // channel choice shows at once.
    if (rxBoxRefresh == 1 || CalcTimeDifference(lastDataBoxTime) >= kDataBoxMs) {
        const char *text = GetRxNmeaBoxAsString(selectedRxChannel, 60, rxBoxRefresh);
        if (text != nullptr || rxBoxRefresh == 1) {
            rxBoxRefresh = 0;
            ResetTextBox(_QDStatus, QDSTATUS_DATA_BOX, text != nullptr ? text : "");
            lastDataBoxTime = GetMilliseconds();
        }
    }
    // A window is slightly longer than a second, so activity can pass 100.
    SetCtrlVal(_QDStatus, QDSTATUS_RX_ACTIVITY, 100 * rxBytesPerSecond / capacity);
    SetCtrlVal(_QDStatus, QDSTATUS_TX_ACTIVITY, 100 * txBytesPerSecond / capacity);
    SetCtrlVal(_QDStatus, QDSTATUS_RX_BUFFER, 100 * GetRxNum() / RX_RING_SIZE);
    SetCtrlVal(_QDStatus, QDSTATUS_TX_BUFFER, 100 * GetTxNum() / TX_RING_SIZE);
}

void PutByteCountToUIR(int rx, int tx) {
    rxBytesPerSecond = rx;
    txBytesPerSecond = tx;
}

int InclusionListTabCallback(int, int, int event, void *, int, int) {
    if (event == EVENT_LEFT_CLICK) {
        DisplayActiveTab(1);
        SetInclusionPageShown(1);
    }
    return 0;
}

int PortConfigureTabCallback(int, int, int event, void *, int, int) {
    if (event == EVENT_LEFT_CLICK) {
        DisplayActiveTab(2);
        SetInclusionPageShown(0);
    }
    return 0;
}

int TestHardwareTabCallback(int, int, int event, void *, int, int) {
    if (event == EVENT_LEFT_CLICK) {
        DisplayActiveTab(3);
        SetInclusionPageShown(0);
    }
    return 0;
}

int RxDataChannelSelectCallback(int panel, int control, int event, void *, int, int) {
    if (event != EVENT_COMMIT) return 0;
    GetCtrlVal(panel, control, &selectedRxChannel);
    // The shared last-seen state of the view would hide a ring that happens
    // to look like the previous one: rebuild whatever it holds.
    rxBoxRefresh = 1;
    return 0;
}

int QDStatusCloseCallback(int, int, int event, void *, int, int) {
    if (event != EVENT_COMMIT) return 0;
    SetWindowVisible(WINDOW_QDSTATUS, 0);
    DisplayActiveWindows();
    return 0;
}

int SimulateCloseCallback(int, int, int event, void *, int, int) {
    if (event != EVENT_COMMIT) return 0;
    SetWindowVisible(WINDOW_SIMULATE, 0);
    DisplayActiveWindows();
    return 0;
}

int PlaybackNMEAFileCallback(int panel, int control, int event, void *, int, int) {
    if (event != EVENT_COMMIT) return 0;
    if (GetPlayNMEAFileStatus() != 0) {
        PlayNMEAFileHandler(1);
        SetCtrlVal(panel, control, 0);
        return 0;
    }
    SetCtrlVal(panel, control, PlayNMEAFileHandler(0) == 0 ? 1 : 0);
    // The played bytes start from empty buffers and an undetected unit,
    // and are paced from now, not from the last read of a port.
    InitialiseBuffers();
    lastPortHandlerTime = GetMilliseconds();
    return 0;
}

int RecordNMEAFileCallback(int panel, int control, int event, void *, int, int) {
    if (event != EVENT_COMMIT) return 0;
    if (GetRecordNMEAFileStatus() != 0) {
        SetCtrlVal(panel, control, 0);
        if (RecordNMEAFileHandler(1) != 0) TellRecordingNotWritten(GetRecordNMEAFileError());
        return 0;
    }
    SetCtrlVal(panel, control, RecordNMEAFileHandler(0) == 0 ? 1 : 0);
    return 0;
}

void ResetControl(int flag) {
    if (flag == 0) SetCtrlVal(_Simulate, SIMULATE_PLAYBACK, 0);
}

// Bound to the running-time box and its Set button: the unit is written
// when the user commits a value (Enter in the box, or Set), never on each
// arrow step on the way to it.
// The box commits also when it loses the focus; it writes only a value the
// user has changed there.
int UpdateHardwareTOTCallback(int panel, int control, int event, void *, int, int) {
    if (event != EVENT_COMMIT) return 0;
    unsigned int v = 0;
    GetCtrlVal(panel, SIMULATE_UPTIME, &v);
    if (control == SIMULATE_UPTIME && (v == lastShownUpTime || v == lastSentUpTime)) return 0;
    lastSentUpTime = v;
    // The unit takes the counter least significant byte first.
    uint32_t w = ((v & 0xFFu) << 24) | ((v & 0xFF00u) << 8) | ((v >> 8) & 0xFF00u) | (v >> 24);
    char body[32];
    std::snprintf(body, sizeof body, "PQVRRCT,%lX", static_cast<unsigned long>(w));
    PutFullTxStringDirect(body);
    ClearAllHardwareInfo();
    return 0;
}

int ResetWorkEEPROMCallback(int, int, int event, void *, int, int) {
    if (event != EVENT_COMMIT) return 0;
    // It writes to the unit's EEPROM: only after the user has said so.
    if (ConfirmPopup("Reset working EEPROM",
                     "Reset the working EEPROM of the attached unit?\n\nThe unit then restarts from its stored "
                     "settings and is identified anew.") != 1)
        return 0;
    char body[32] = "PQVRRCE,01";
    PutFullTxStringDirect(body);
    ClearAllHardwareInfo();
    return 0;
}
