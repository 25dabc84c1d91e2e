/*
 * Switches the program between the live serial link and a played capture file, and drives
 * recording of the link to a file. Starting a playback saves the open port and its baud code,
 * closes the port and empties the rings; from then on each tick feeds due capture bytes into the
 * receive ring, and stopping reopens the saved port. A seek empties the rings and the unit's
 * information first, so nothing decoded before the jump mixes with what follows. Menu marks and
 * the position slider are redrawn from the player's and recorder's own state after a change, not
 * kept here.
 */
#include "app/CaptureControl.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/panels/PanelHandles.h"
#include "app/panels/Panels.h"
#include "app/panels/WindowTable.h"
#include "app/toolkit/CallbackRegistry.h"
#include "app/toolkit/Toolkit.h"
#include "hardware/ConnectionLog.h"
#include "hardware/UnitIdentity.h"
#include "link/BufferDispatch.h"
#include "link/BufferHandler.h"
#include "link/CapturePlayer.h"
#include "link/Comms.h"
#include "link/LinkCapture.h"
#include "ui/UIRMenu.h"

namespace {

const char kCaptureFilter[] = "*.qdcap;*.rso;*.txt;*.dat";

// The port closed for a playback, opened again when it ends.
int portBeforePlayback;
// Port 0 means that no port was open, so nothing is reopened; the baud code counts only beside a
// nonzero port.
int baudCodeBeforePlayback;

// The buffer must hold MAX_PATHNAME_LEN characters: the suffix is appended in place, limited to
// the room the project path leaves.
void CaptureFolder(char *dir) {
    GetProjectDir(dir);
    size_t n = std::strlen(dir);
    std::snprintf(dir + n, MAX_PATHNAME_LEN - n, "/Data");
}

void PutPlayed(int byte) { PutRxByte(byte); }

void MarkPlaybackMenu(void) {
    const int playing = GetCapturePlaybackStatus();
    // The loop dims by number, so the playback items must stay numbered without gaps from Pause to
    // Close.
    for (int item = MENUBAR_PLAYBACK_PAUSE; item <= MENUBAR_PLAYBACK_CLOSE; ++item)
        SetMenuBarAttribute(_Menu, item, ATTR_DIMMED, playing ? 0 : 1);
    SetMenuBarAttribute(_Menu, MENUBAR_PLAYBACK_PAUSE, ATTR_CHECKED, GetCapturePlaybackPaused());
    const int speed = GetCapturePlaybackSpeed();
    SetMenuBarAttribute(_Menu, MENUBAR_PLAYBACK_SPEED_1, ATTR_CHECKED, speed == 1);
    SetMenuBarAttribute(_Menu, MENUBAR_PLAYBACK_SPEED_2, ATTR_CHECKED, speed == 2);
    SetMenuBarAttribute(_Menu, MENUBAR_PLAYBACK_SPEED_10, ATTR_CHECKED, speed == 10);
    SetMenuBarAttribute(_Menu, MENUBAR_PLAYBACK_SPEED_FASTEST, ATTR_CHECKED, speed == PLAY_SPEED_FASTEST);
    SetMenuBarAttribute(_Menu, MENUBAR_FILE_RECORD_CAPTURE, ATTR_CHECKED, GetLinkCaptureStatus());
    // One menu item both opens and closes; its name has to follow the same status that
    // MenuFileOpenCapture tests.
    SetMenuBarAttribute(_Menu, MENUBAR_FILE_OPEN_CAPTURE, ATTR_ITEM_NAME,
                        playing ? "Close &capture" : "&Open capture...");
}

// The played session starts from empty rings and no unit, as a port
// opened afresh does.
void StartFromEmpty(void) {
    InitialiseBuffers();
    ClearAllHardwareInfo();
}

// "mm:ss" or seconds; -1 when neither.
long ReadPosition(const char *text) {
    // The trailing %c catches leftover text, so the count matches only when nothing follows the
    // numbers. "01:23" gives 83 and "90" gives 90; "1:75" fails the seconds limit here, then fails
    // the second form because of its colon, and gives -1.
    unsigned m = 0, s = 0;
    char end;
    if (std::sscanf(text, " %u:%u %c", &m, &s, &end) == 2 && s < 60) return static_cast<long>(m) * 60 + s;
    if (std::sscanf(text, " %u %c", &s, &end) == 1) return static_cast<long>(s);
    return -1;
}

void GoTo(void) {
    char reply[32] = "";
    char text[200];
    // Whole seconds, the fraction dropped: 605500000 us gives 605, shown as 10:05.
    const unsigned long length = static_cast<unsigned long>(GetPlayedCapture()->durationUs / 1000000u);
    std::snprintf(text, sizeof text, "Go to which time of the capture (mm:ss, 00:00 to %02lu:%02lu)?", length / 60,
                  length % 60);
    if (GenericMessagePopup("Go to", text, "OK", "Cancel", nullptr, reply, sizeof reply - 1) != 1) return;
    long s = ReadPosition(reply);
    if (s < 0) {
        MessagePopup("Go to", "Give the time as minutes and seconds (01:23) or seconds.");
        return;
    }
    // Emptied only once the time has been read, so a cancelled or unreadable reply leaves the
    // playback as it was.
    StartFromEmpty();
    SeekCapturePlayback(static_cast<uint64_t>(s) * 1000000u);
}

// Writes from the whole loaded capture, wherever the playback stands, and leaves the playback
// running. A cancelled file choice writes nothing.
void SaveAsSpool(void) {
    char dir[MAX_PATHNAME_LEN];
    CaptureFolder(dir);
    char path[MAX_PATHNAME_LEN] = "";
    if (FileSelectPopup(dir, "*.rso", "*.rso;*.txt;*.dat", "Save Received Bytes As Spool File", VAL_SAVE_BUTTON,
                        path) <= 0)
        return;
    if (WriteCaptureAsSpool(*GetPlayedCapture(), path) != 0) {
        char text[MAX_PATHNAME_LEN + 200];
        std::snprintf(text, sizeof text, "The spool file could not be written:\n%s\n\n%s", path, std::strerror(errno));
        MessagePopup("Spool file not written", text);
    }
}

}  // namespace

// Panels and menus find these functions by name, so a callback added here for one of them needs
// its registration too.
void RegisterCaptureControl(void) {
    REGISTER_CONTROL_CALLBACK(CapturePositionCallback);
    REGISTER_MENU_CALLBACK(MenuFileRecordCapture);
    REGISTER_MENU_CALLBACK(MenuFileOpenCapture);
    REGISTER_MENU_CALLBACK(MenuPlaybackControl);
}

// Recording and playback are both put in the off state before the menu is marked, since the marks
// are read from them.
void InitCaptureControl(void) {
    ResetLinkCapture();
    CloseCapturePlayback();
    MarkPlaybackMenu();
}

void CloseCaptureControl(void) {
    StopLinkCapture();
    // The port a playback closed is the one the configuration file is to
    // name: it is opened again before the file is written.
    const int port = portBeforePlayback;
    // Closed directly rather than through StopCapturePlayback, which would also write to the log,
    // the menu and the panel during shutdown.
    CloseCapturePlayback();
    portBeforePlayback = 0;
    if (port != 0) OpenCommPort(0, port, baudCodeBeforePlayback, 0);
}

// Drains what the program wants to send, then plays the bytes that are due, as far as the receive
// ring has room.
void PlayCaptureTick(void) {
    // Nothing goes to the unit from a played session.
    while (GetTxByte() >= 0) {
    }
    // Room for the dispatch to keep up: what it has not taken stays below
    // half the ring.
    int room = RX_RING_SIZE / 2 - GetRxNum();
    // A negative room would become a huge count in the cast to size_t below.
    if (room <= 0) return;
    // The player's clock is in microseconds: a Timer() of 12.5 s is passed as 12500000.
    PlayDueCaptureBytes(static_cast<uint64_t>(Timer() * 1e6), PutPlayed, static_cast<size_t>(room));
}

int StartCapturePlayback(const char *path) {
    // A playback already running is ended first, which reopens its port; otherwise the port saved
    // for the new playback would be the closed one and the user's port would be lost.
    StopCapturePlayback();
    int r = OpenCapturePlayback(path);
    if (r != 0) {
        char text[MAX_PATHNAME_LEN + 200];
        // Only -1 leaves its reason in errno; other nonzero results mean the content was not
        // accepted. Either way the live port has not been closed for this file.
        std::snprintf(text, sizeof text, "The capture could not be opened:\n%s\n\n%s", path,
                      r == -1 ? std::strerror(errno) : "It is a capture of another version, or its header is broken.");
        MessagePopup("Capture not opened", text);
        return -1;
    }
    StartCapturePlaybackOpened();
    return 0;
}

// The capture must be open in the player already, as its data is used without a check.
void StartCapturePlaybackOpened(void) {
    portBeforePlayback = GetPortNumber(0);
    baudCodeBeforePlayback = GetPortBaudCode(0);
    if (portBeforePlayback != 0) CloseCommPort(0);
    // After the port is closed, so bytes it had left in the rings are cleared as well.
    StartFromEmpty();
    char line[MAX_PATHNAME_LEN + 80];
    const CaptureData *c = GetPlayedCapture();
    std::snprintf(line, sizeof line, " Playback of %s: %llu bytes received%s", GetPlayedCaptureName(),
                  static_cast<unsigned long long>(c->rxBytes),
                  !c->timed     ? " (a spool file: no times)"
                  : c->complete ? ""
                                : " (cut off: played to its last whole second)");
    AddToConnStatusBox(line);
    MarkPlaybackMenu();
    // The service panel has the position slider.
    SetWindowVisible(WINDOW_SIMULATE, 1);
    DisplayActiveWindows();
    ShowCapturePosition();
}

void StopCapturePlayback(void) {
    // Makes the call harmless when nothing plays, which StartCapturePlayback relies on.
    if (!GetCapturePlaybackStatus()) return;
    CloseCapturePlayback();
    // Before the port reopens, so that played bytes and the played unit's identity are not taken
    // for the live unit's.
    StartFromEmpty();
    AddToConnStatusBox(" Playback ended");
    if (portBeforePlayback != 0) OpenCommPort(0, portBeforePlayback, baudCodeBeforePlayback, 1);
    portBeforePlayback = 0;
    MarkPlaybackMenu();
    ShowCapturePosition();
}

void ShowCapturePosition(void) {
    // The panel may not be loaded; then there is nothing to update.
    if (_Simulate <= 0) return;
    const CaptureData *c = GetPlayedCapture();
    const int playing = GetCapturePlaybackStatus();
    int at = 0;
    // The slider counts thousandths of the duration: 83 s of 600 s gives 138. A capture without a
    // duration stays at 0, which also avoids dividing by zero.
    if (playing && c->durationUs > 0) at = static_cast<int>(GetCapturePlaybackPosition() * 1000 / c->durationUs);
    SetCtrlAttribute(_Simulate, SIMULATE_CAPTURE_POSITION, ATTR_DIMMED, playing ? 0 : 1);
    SetCtrlVal(_Simulate, SIMULATE_CAPTURE_POSITION, at);
    const char *status = CapturePlaybackStatusText();
    // "01:23 of 10:00, 1x" without the file's name.
    const char *times = std::strstr(status, ", ");
    SetCtrlVal(_Simulate, SIMULATE_CAPTURE_TIME, playing && times ? times + 2 : "no capture open");
    // The spool file's count is shown otherwise (the simulation timer);
    // while a capture plays, its received bytes still to come.
    if (playing) {
        const uint64_t left = GetCapturePlaybackBytesLeft();
        SetCtrlVal(_Simulate, SIMULATE_PLAY_QUEUE, static_cast<int>(left > INT_MAX ? INT_MAX : left));
    }
}

int CapturePositionCallback(int panel, int control, int event, void *, int, int) {
    if (event != EVENT_COMMIT || !GetCapturePlaybackStatus()) return 0;
    int at = 0;
    GetCtrlVal(panel, control, &at);
    StartFromEmpty();
    // The reverse of the slider's scale, multiplied before dividing to keep precision: 138 of a
    // 600 s capture seeks to 82.8 s. A negative value counts as 0.
    SeekCapturePlayback(GetPlayedCapture()->durationUs * static_cast<uint64_t>(at < 0 ? 0 : at) / 1000);
    ShowCapturePosition();
    return 0;
}

// A toggle: it stops a running recording, or else asks for a file and starts one.
void MenuFileRecordCapture(int, int, void *, int) {
    if (GetLinkCaptureStatus()) {
        char path[MAX_PATHNAME_LEN];
        // Copied before the stop, so the failure message does not depend on what the recorder
        // reports afterwards.
        std::snprintf(path, sizeof path, "%s", GetLinkCapturePath());
        int e = StopLinkCapture();
        if (e != 0) {
            char text[MAX_PATHNAME_LEN + 200];
            std::snprintf(text, sizeof text, "The capture stopped: it could not be written.\n%s\n\n%s", path,
                          std::strerror(e));
            MessagePopup("Capture not written", text);
        }
        MarkPlaybackMenu();
        return;
    }
    char dir[MAX_PATHNAME_LEN];
    CaptureFolder(dir);
    char path[MAX_PATHNAME_LEN] = "";
    if (FileSelectPopup(dir, "*.qdcap", "*.qdcap", "Record Capture As", VAL_SAVE_BUTTON, path) <= 0) return;
    if (StartLinkCapture(path) != 0) {
        char text[MAX_PATHNAME_LEN + 200];
        std::snprintf(text, sizeof text, "The capture could not be started:\n%s\n\n%s", path, std::strerror(errno));
        MessagePopup("Capture not written", text);
    }
    // Reached after a failed start too; the check mark follows the recorder's status, so it then
    // stays off.
    MarkPlaybackMenu();
}

void MenuFileOpenCapture(int, int, void *, int) {
    if (GetCapturePlaybackStatus()) {
        StopCapturePlayback();
        return;
    }
    char dir[MAX_PATHNAME_LEN];
    CaptureFolder(dir);
    char path[MAX_PATHNAME_LEN] = "";
    if (FileSelectPopup(dir, "*.qdcap", kCaptureFilter, "Open Capture", VAL_LOAD_BUTTON, path) <= 0) return;
    StartCapturePlayback(path);
}

void MenuPlaybackControl(int, int menuItem, void *, int) {
    if (!GetCapturePlaybackStatus()) return;
    switch (menuItem) {
        case MENUBAR_PLAYBACK_PAUSE: SetCapturePlaybackPaused(!GetCapturePlaybackPaused()); break;
        case MENUBAR_PLAYBACK_STEP:
            // Paused first, so the playback stays where the step leaves it instead of running on
            // with the next tick.
            SetCapturePlaybackPaused(1);
            StepCapturePlayback(PutPlayed);
            break;
        case MENUBAR_PLAYBACK_SPEED_1: SetCapturePlaybackSpeed(1); break;
        case MENUBAR_PLAYBACK_SPEED_2: SetCapturePlaybackSpeed(2); break;
        case MENUBAR_PLAYBACK_SPEED_10: SetCapturePlaybackSpeed(10); break;
        case MENUBAR_PLAYBACK_SPEED_FASTEST: SetCapturePlaybackSpeed(PLAY_SPEED_FASTEST); break;
        case MENUBAR_PLAYBACK_GO_TO: GoTo(); break;
        case MENUBAR_PLAYBACK_RESTART:
            // Same order as in GoTo: empty the rings, then seek.
            StartFromEmpty();
            SeekCapturePlayback(0);
            break;
        case MENUBAR_PLAYBACK_SAVE_SPOOL: SaveAsSpool(); break;
        // Returns at once because StopCapturePlayback has already redrawn the menu and the
        // position.
        case MENUBAR_PLAYBACK_CLOSE: StopCapturePlayback(); return;
        default: break;
    }
    MarkPlaybackMenu();
    // A step or a seek shows at once, not at the panel's next refresh.
    ShowCapturePosition();
}
