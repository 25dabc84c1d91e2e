#include "ui/WindowLibrary.h"

#include <initializer_list>

#include "app/panels/PanelHandles.h"
#include "app/panels/Panels.h"
#include "app/panels/WindowTable.h"
#include "app/toolkit/CallbackRegistry.h"
#include "app/toolkit/Toolkit.h"
#include "hardware/UIRHardware.h"
#include "transfer/UIRFlash.h"
#include "ui/UIRMenu.h"
#include "ui/UIRSentenceMonitor.h"

namespace {

struct PanelRect {
    int top, left, height, width;
};

PanelRect ReadPanel(int panel) {
    PanelRect r{0, 0, 0, 0};
    GetPanelAttribute(panel, ATTR_TOP, &r.top);
    GetPanelAttribute(panel, ATTR_LEFT, &r.left);
    GetPanelAttribute(panel, ATTR_HEIGHT, &r.height);
    GetPanelAttribute(panel, ATTR_WIDTH, &r.width);
    return r;
}

bool Within(int value, int low, int high) { return value >= low && value <= high; }

// The first of the four differences that lies within snapping distance, or 0.
int FirstSnap(const int (&differences)[4]) {
    for (int d : differences)
        if (d > -SNAP_DISTANCE && d < SNAP_DISTANCE) return d;
    return 0;
}

// The close box of a managed panel does what the panel's own close button
// does.
void CloseBox(int index) {
    switch (index) {
        case WINDOW_QDSTATUS:
        case WINDOW_KMXCONNEX:
        case WINDOW_KMXINFO:
        case WINDOW_KMXSTATUS:
        case WINDOW_SIMULATE:
            SetWindowVisible(index, 0);
            DisplayActiveWindows();
            break;
        case WINDOW_ERROR: ErrorStatusOKCallback(_Error, ERROR_OK_BUTTON, EVENT_COMMIT, nullptr, 0, 0); break;
        case WINDOW_FLASH:
            // As its Close button: only while the job is not talking to the unit.
            CloseFlashPopupCallback(_Flash, FLASH_CLOSE_BUTTON, EVENT_COMMIT, nullptr, 0, 0);
            break;
        default: break;
    }
}

}  // namespace

namespace {

// A column narrower than this is no place for a panel.
const int kNarrowestColumn = 300;

bool Overlap(const WindowEntry &a, const WindowEntry &b) {
    return a.outerLeft < b.outerRight && b.outerLeft < a.outerRight && a.outerTop < b.outerBottom &&
           b.outerTop < a.outerBottom;
}

// The designs place the floating panels for a large screen. On a smaller
// one (1366 x 768) a panel that would leave the screen or cover the main
// panel goes beside the main panel at the screen's right edge while there
// is room, else below it, else narrowed into the column right of it. The
// panels narrowed into that column are cascaded down it in the order they
// are shown, each a strip lower than the one before, so that every panel's
// title bar stays in sight; what still does not fit goes to the right edge,
// where it covers the least of the main panel's controls (they start at
// its left).
void FitPanelsToScreen(unsigned entries) {
    int width = GetScreenMetric(SCREEN_AREA_WIDTH), height = GetScreenMetric(SCREEN_AREA_HEIGHT);
    if (width <= 0 || height <= 0) return;
    const WindowEntry m = *GetWindowEntry(WINDOW_MAIN);
    // In the order DisplayActiveWindows shows them: the last one shown is
    // on top, and goes lowest in the cascade.
    const int floating[] = {WINDOW_QDSTATUS, WINDOW_KMXCONNEX, WINDOW_KMXINFO, WINDOW_KMXSTATUS, WINDOW_MONITOR};
    int column[5];
    int inColumn = 0;
    for (int i : floating) {
        if (!(entries & (1u << i))) continue;  // placed since, by the user or a file
        WindowEntry e = *GetWindowEntry(i);
        // A frame edge just beyond the screen's edge is no reason to move.
        bool inside = e.left >= 0 && e.top >= 0 && e.outerRight <= width && e.outerBottom <= height;
        if (inside && !Overlap(e, m)) continue;
        int w = e.outerRight - e.outerLeft, h = e.outerBottom - e.outerTop;
        int outerLeft = width - w, outerTop = e.outerTop;
        if (outerLeft < m.outerRight && m.outerBottom + h <= height) {
            outerTop = m.outerBottom;
            outerLeft = e.outerLeft;
        } else if (outerLeft < m.outerRight && width - m.outerRight >= kNarrowestColumn) {
            // No room beside or below: the panel narrows to the column right
            // of the main panel as far as its layout lets it; narrower, it
            // would cut its captions and fields off.
            int panel = GetWindowPanel(i), narrowest = 0;
            GetPanelAttribute(panel, ATTR_MIN_WIDTH, &narrowest);
            int room = width - m.outerRight - 2 * e.frameWidth;
            SetPanelAttribute(panel, ATTR_WIDTH, room > narrowest ? room : narrowest);
            PanelRect r = ReadPanel(panel);
            PlaceWindowEntry(&e, e.top, e.left, r.height, r.width);
            w = e.outerRight - e.outerLeft;
            h = e.outerBottom - e.outerTop;
            outerLeft = m.outerRight;
            column[inColumn++] = i;
        }
        outerLeft = outerLeft + w > width ? width - w : outerLeft;
        outerLeft = outerLeft < 0 ? 0 : outerLeft;
        outerTop = outerTop + h > height ? height - h : outerTop;
        outerTop = outerTop < 0 ? 0 : outerTop;
        int top = outerTop + e.captionHeight + e.frameWidth, left = outerLeft + e.frameWidth;
        PlaceWindowEntry(&e, top, left, e.outerBottom - e.top - e.frameWidth - 1, e.outerRight - e.left - e.frameWidth);
        SetWindowEntry(i, e);
        SetPanelPos(GetWindowPanel(i), top, left);
    }
    if (inColumn < 2) return;
    // The cascade: the lowest panel ends at the screen's foot, the others
    // share the height above its top evenly.
    const WindowEntry &last = *GetWindowEntry(column[inColumn - 1]);
    int lastTop = height - (last.outerBottom - last.outerTop);
    int step = lastTop > 0 ? lastTop / (inColumn - 1) : 0;
    for (int k = 0; k < inColumn; ++k) {
        WindowEntry e = *GetWindowEntry(column[k]);
        int h = e.outerBottom - e.outerTop;
        int outerTop = k * step;
        outerTop = outerTop + h > height ? height - h : outerTop;
        outerTop = outerTop < 0 ? 0 : outerTop;
        int top = outerTop + e.captionHeight + e.frameWidth, left = e.left;
        PlaceWindowEntry(&e, top, left, e.outerBottom - e.top - e.frameWidth - 1, e.outerRight - e.left - e.frameWidth);
        SetWindowEntry(column[k], e);
        SetPanelPos(GetWindowPanel(column[k]), top, left);
    }
}

}  // namespace

void RegisterWindowLibrary(void) { REGISTER_PANEL_CALLBACK(PanelMoveSnapCallback); }

namespace {

// The floating panels, each with a place of its own in the table.
const int kFloating[] = {WINDOW_QDSTATUS, WINDOW_KMXCONNEX, WINDOW_KMXINFO, WINDOW_KMXSTATUS, WINDOW_MONITOR};

// The entries (bit N: entry N) whose places are their designs' (a first
// start, or a settings file without their lines), still to be worked out
// for the panels not built.
unsigned designPlaces = 0;

// Each managed panel in designPlaces where its design puts it, then fitted
// to the screen, and the pop-ups centred on the main panel. This reads the
// panels' sizes, so it builds panels loaded to be built when used: it runs
// once at start-up when every one is built, else when one of them is first
// built or an entry it sets is first read.
void PlaceWindows(unsigned entries) {
    const unsigned designed = designPlaces & entries;
    designPlaces = 0;
    if (designed) {
        for (int i = WINDOW_ABOUT; i < NO_WINDOWS; ++i) {
            if (!(designed & (1u << i))) continue;
            WindowEntry e = *GetWindowEntry(i);
            PanelRect r = ReadPanel(GetWindowPanel(i));
            PlaceWindowEntry(&e, r.top, r.left, r.height, r.width);
            SetWindowEntry(i, e);
        }
        FitPanelsToScreen(designed);
    }
    const int popups[] = {WINDOW_ERROR, WINDOW_FLASH, WINDOW_ABOUT};
    for (int i : popups)
        if (entries & (1u << i)) CentreToMainWindow(i);
}

// A managed panel built on first use: the places are worked out before it
// is shown.
void PanelBuilt(int panel) {
    int index = GetWindowIndex(panel);
    if (index != 0) (void)GetWindowEntry(index);
}

// A floating panel narrowed into the column beside the main panel (a small
// screen) keeps that width at the next start: its entry's outer edges say
// it. Only panels that come up shown are looked at (the others are not
// built until used), and never narrower than their layout allows.
void RestoreNarrowedWidth(int index) {
    if (index == WINDOW_MAIN || index == WINDOW_ERROR || index == WINDOW_FLASH || !GetWindowVisible(index)) return;
    const WindowEntry &e = *GetWindowEntry(index);
    int stored = e.outerRight - e.left - e.frameWidth;
    int panel = GetWindowPanel(index), width = 0, narrowest = 0;
    if (stored <= 0 || GetPanelAttribute(panel, ATTR_WIDTH, &width) != 0 || stored >= width) return;
    GetPanelAttribute(panel, ATTR_MIN_WIDTH, &narrowest);
    SetPanelAttribute(panel, ATTR_WIDTH, stored > narrowest ? stored : narrowest);
}

// The main panel comes back at the size it had: its entry's outer edges
// say it, as they say every panel's. An entry without a size (a file
// without the main panel's line) leaves the design's.
void RestoreMainSize(void) {
    const WindowEntry &e = *GetWindowEntry(WINDOW_MAIN);
    int width = e.outerRight - e.left - e.frameWidth, height = e.outerBottom - e.top - e.frameWidth - 1;
    if (width > 0 && height > 0) SetPanelSize(_Main, height, width);
}

// A start from the panels' designs: the entries made from them, and the
// places to work out added to pending.
unsigned DesignEntries(int captionHeight, unsigned pending) {
    // The panels' own positions: the floating ones where their designs
    // put them, the main panel where the window system placed it.
    for (int i = WINDOW_ABOUT; i <= WINDOW_MONITOR; ++i) {
        if (i == WINDOW_SIMULATE) continue;
        WindowEntry e = *GetWindowEntry(i);
        e.frameWidth = WINDOW_FRAME_WIDTH;
        e.captionHeight = captionHeight;
        e.visible = i == WINDOW_MAIN ? 1 : 0;
        if (i == WINDOW_MAIN) {
            PanelRect r = ReadPanel(GetWindowPanel(i));
            PlaceWindowEntry(&e, r.top, r.left, r.height, r.width);
        } else {
            pending |= 1u << i;
        }
        SetWindowEntry(i, e);
    }
    designPlaces = pending;
    return pending;
}

// A start from the settings file's entries: those it lacks made, the
// others fitted to this system's title bar and restored, and the places to
// work out added to pending.
unsigned StoredEntries(int captionHeight, unsigned pending) {
    // A floating panel the file has no line for (a file older than the
    // panel, or one written by hand) goes where a first start puts it.
    for (int i : kFloating) {
        WindowEntry e = *GetWindowEntry(i);
        if (e.frameWidth != 0 || e.captionHeight != 0) continue;
        e = WindowEntry{e.visible, 0, 0, 0, 0, 0, 0, WINDOW_FRAME_WIDTH, captionHeight};
        SetWindowEntry(i, e);
        pending |= 1u << i;
        designPlaces |= 1u << i;
    }
    // The pop-ups are centred on the main panel: one without a line
    // needs only its frame.
    for (int i : {WINDOW_ABOUT, WINDOW_ERROR, WINDOW_FLASH}) {
        WindowEntry e = *GetWindowEntry(i);
        if (e.frameWidth != 0 || e.captionHeight != 0) continue;
        SetWindowEntry(i, WindowEntry{0, 0, 0, 0, 0, 0, 0, WINDOW_FRAME_WIDTH, captionHeight});
    }
    // Without a line for it the main panel stays where the window
    // system put it, at its design's size.
    WindowEntry m = *GetWindowEntry(WINDOW_MAIN);
    const bool mainStored = m.frameWidth != 0 || m.captionHeight != 0;
    if (!mainStored) {
        m = WindowEntry{1, 0, 0, 0, 0, 0, 0, WINDOW_FRAME_WIDTH, captionHeight};
        PanelRect r = ReadPanel(_Main);
        PlaceWindowEntry(&m, r.top, r.left, r.height, r.width);
        SetWindowEntry(WINDOW_MAIN, m);
    }
    // Entries written on a system with another title bar height keep
    // their client areas where they were relative to the title bars.
    for (int i = WINDOW_ABOUT; i <= WINDOW_MONITOR; ++i) {
        if (i == WINDOW_SIMULATE || (designPlaces & (1u << i)) || (i == WINDOW_MAIN && !mainStored)) continue;
        WindowEntry e = *GetWindowEntry(i);
        int change = captionHeight - e.captionHeight;
        if (change == 0) continue;
        e.top += change;
        e.outerTop += change;
        e.outerBottom += change;
        e.captionHeight = captionHeight;
        SetWindowEntry(i, e);
    }
    if (mainStored) RestoreMainSize();
    for (int i = WINDOW_QDSTATUS; i <= WINDOW_MONITOR; ++i) {
        if (i == WINDOW_SIMULATE || (designPlaces & (1u << i)) || (i == WINDOW_MAIN && !mainStored)) continue;
        RestoreNarrowedWidth(i);
        SetPanelPos(GetWindowPanel(i), GetWindowEntry(i)->top, GetWindowEntry(i)->left);
    }
    // A settings file without window lines must not hide the program.
    SetWindowVisible(WINDOW_MAIN, 1);
    return pending;
}

}  // namespace

void InitWindowLibrary(int useDefaults) {
    // Places left to work out from an earlier start are of panels gone.
    SetWindowEntriesPending(0, nullptr);
    int captionHeight = GetScreenMetric(SCREEN_CAPTION_HEIGHT);
    unsigned pending = 1u << WINDOW_ERROR | 1u << WINDOW_FLASH | 1u << WINDOW_ABOUT;
    designPlaces = 0;
    pending = useDefaults != 0 ? DesignEntries(captionHeight, pending) : StoredEntries(captionHeight, pending);
    // The sentence monitor's shown flag is its own.
    SetWindowVisible(WINDOW_MONITOR, SentenceMonitorShown());
    bool allBuilt = true;
    for (int i = WINDOW_ABOUT; i < NO_WINDOWS; ++i)
        if ((pending & (1u << i)) && !IsPanelBuilt(GetWindowPanel(i))) allBuilt = false;
    if (allBuilt) {
        PlaceWindows(pending);
    } else {
        SetPanelBuiltHandler(PanelBuilt);
        SetWindowEntriesPending(pending, PlaceWindows);
    }
    SetOptionMenuSelections();
    DisplayActiveWindows();
}

int WindowFitsBesideMain(int index) {
    // As the fitting at start-up judges it: a frame edge just beyond the
    // screen's edge does not count.
    int width = GetScreenMetric(SCREEN_AREA_WIDTH), height = GetScreenMetric(SCREEN_AREA_HEIGHT);
    const WindowEntry e = *GetWindowEntry(index);
    const WindowEntry m = *GetWindowEntry(WINDOW_MAIN);
    bool inside =
        width <= 0 || height <= 0 || (e.left >= 0 && e.top >= 0 && e.outerRight <= width && e.outerBottom <= height);
    // Beside or below the main panel, a shared frame edge allowed.
    bool clear = e.left >= m.outerRight - m.frameWidth || e.top >= m.outerBottom - m.frameWidth;
    return inside && clear ? 1 : 0;
}

void CompleteWindowPlaces(void) {
    for (int i = 0; i < NO_WINDOWS; ++i) (void)GetWindowEntry(i);
}

void CloseWindowLibrary(void) {
    SetWindowEntriesPending(0, nullptr);
    SetPanelBuiltHandler(nullptr);
    designPlaces = 0;
    int *panels[] = {&_Main,  &_QDStatus, &_KMXConnex, &_KMXInfo,  &_KMXStatus,
                     &_Flash, &_Error,    &_About,     &_Simulate, &_Monitor};
    for (int *p : panels)
        if (*p > 0) {
            DiscardPanel(*p);
            *p = 0;
        }
}

void CentreToMainWindow(int index) {
    int panel = GetWindowPanel(index);
    if (index <= 0 || index >= NO_WINDOWS || panel <= 0 || _Main <= 0) return;
    const WindowEntry &main = *GetWindowEntry(WINDOW_MAIN);
    PanelRect m = ReadPanel(_Main);
    PanelRect p = ReadPanel(panel);
    int top = main.top + (m.height - p.height) / 2;
    int left = main.left + (m.width - p.width) / 2;
    SetWindowPlace(index, top, left, p.height, p.width);
    SetPanelPos(panel, top, left);
}

int PanelMoveSnapCallback(int panel, int event, void *, int eventData1, int) {
    int me = GetWindowIndex(panel);
    if (me == 0) return 0;
    if (event == EVENT_CLOSE) {
        CloseBox(me);
        return 0;
    }
    // The simulation panel is a service panel: it has its visible flag but
    // no place in the snapping.
    if ((event != EVENT_PANEL_MOVE && event != EVENT_PANEL_SIZE) || me == WINDOW_SIMULATE) return 0;

    PanelRect r = ReadPanel(panel);
    WindowEntry moved = *GetWindowEntry(me);
    PlaceWindowEntry(&moved, r.top, r.left, r.height, r.width);
    // Only a move the user made snaps. Where the window system put a panel
    // as it came up, and a new size, are kept as they are: snapped, the
    // next start would find it elsewhere again.
    const bool snaps = event == EVENT_PANEL_MOVE && eventData1 != PANEL_MOVE_PLACED;
    for (int j = WINDOW_QDSTATUS; snaps && j <= WINDOW_MONITOR; ++j) {
        // Only the shown panels (built, their places whole) take part.
        if (j == me || j == WINDOW_SIMULATE || !GetWindowVisible(j)) continue;
        const WindowEntry &t = *GetWindowEntry(j);
        // The above/below test looks at the edges as they were before the
        // side-by-side snap moved them.
        int outerLeft = moved.outerLeft, outerRight = moved.outerRight;
        int left = moved.left, top = moved.top;
        if (Within(moved.outerTop, t.outerTop, t.outerBottom) || Within(moved.outerBottom, t.outerTop, t.outerBottom)) {
            int d[4] = {moved.outerLeft - t.outerLeft, moved.outerLeft - t.outerRight, moved.outerRight - t.outerLeft,
                        moved.outerRight - t.outerRight};
            left -= FirstSnap(d);
        }
        if (Within(outerLeft, t.outerLeft, t.outerRight) || Within(outerRight, t.outerLeft, t.outerRight)) {
            int d[4] = {moved.outerTop - t.outerTop, moved.outerTop - t.outerBottom, moved.outerBottom - t.outerTop,
                        moved.outerBottom - t.outerBottom};
            top -= FirstSnap(d);
        }
        PlaceWindowEntry(&moved, top, left, r.height, r.width);
    }
    SetPanelPos(panel, moved.top, moved.left);
    SetWindowEntry(me, moved);
    // (Pop-ups whose places are still to be worked out are centred then.)
    if (me == WINDOW_MAIN && !WindowEntriesPending()) {
        CentreToMainWindow(WINDOW_ERROR);
        CentreToMainWindow(WINDOW_FLASH);
        CentreToMainWindow(WINDOW_ABOUT);
    }
    return 0;
}
