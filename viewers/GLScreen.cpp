/*
 * Keeps a process-wide table of display modes and switches the X screen between them through
 * RandR. The table is built on first use with the desktop as entry 0, followed by the sizes the
 * screen's output offers. EnterVideoMode saves the desktop's configuration before the first
 * switch, and LeaveVideoMode puts it back and forgets it. A terminate handler does the same when
 * an uncaught exception ends the program. Each request reads the server's state afresh through a
 * short-lived TRandRScreen, while the table, the saved desktop and the current index are shared,
 * unguarded globals.
 */
#include "viewers/GLScreen.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <exception>
#include <optional>
#include <tuple>

#include "gl/GLCrossPlatform.h"
#include "platform/SysUtils.h"
#include "platform/XErrorTrap.h"
#include "platform/XWindowSystem.h"

namespace kavori {

// ---- the table ----------------------------------------------------------------------------------

TVideoModeTable::TVideoModeTable(const TVideoMode& desktop) {
    // Entry 0 exists from here on, which the searches rely on when they start at entry 1.
    FModes.push_back(desktop);
    FModes.front().Description = "default";
}

bool TVideoModeTable::Contains(int width, int height, int bits) const {
    // Entry 0 is left out, so the desktop's own size can be added once more as an ordinary mode
    // that FindBest is able to return.
    return std::any_of(FModes.begin() + 1, FModes.end(), [&](const TVideoMode& mode) {
        return mode.Width == width && mode.Height == height && mode.ColorDepth == bits;
    });
}

void TVideoModeTable::Add(int width, int height, int bits) {
    if (Full()) return;
    FModes.push_back({uint16_t(width), uint16_t(height), uint8_t(bits),
                      Format("%d x %d, %d bpp", width, height, bits)});
}

int TVideoModeTable::FindBest(int width, int height, int bits) const {
    // 0 stays the answer when no mode is large enough. The other three hold the excess of the best
    // mode so far.
    int best = 0, bestWidth = 9999, bestHeight = 9999, bestBits = 99;
    for (int i = 1; i < Count(); ++i) {
        const TVideoMode& mode = FModes[size_t(i)];
        if (mode.Width < width || mode.Height < height || mode.ColorDepth < bits) continue;
        const int dw = mode.Width - width, dh = mode.Height - height, db = mode.ColorDepth - bits;
        // A mode replaces the best only if it is no worse in width, height and depth at once. For
        // 1000 x 700, a listed 1280 x 720 (excess 280, 20) is kept over a later 1024 x 768 (24,
        // 68), because 68 exceeds 20. On equal excess the later mode wins.
        if (dw <= bestWidth && dh <= bestHeight && db <= bestBits) {
            best = i;
            bestWidth = dw;
            bestHeight = dh;
            bestBits = db;
        }
    }
    return best;
}

// ---- RandR --------------------------------------------------------------------------------------

namespace {

// The parts of the X server's RandR state one request needs, freed with the object.
class TRandRScreen {
public:
    // Empty (no Display()) without a display, without RandR 1.3, or without an output that shows
    // the screen.
    TRandRScreen() {
        Display* display = XWindowSystem().TryXDisplay();
        int event = 0, error = 0, major = 0, minor = 0;
        // Version 1.3 brought both the request for the current resources and the one for the
        // primary output used below.
        if (!display || !XRRQueryExtension(display, &event, &error) ||
            !XRRQueryVersion(display, &major, &minor) || (major == 1 && minor < 3))
            return;
        FRoot = DefaultRootWindow(display);
        // Returns what the server already knows, without the slow probing of the outputs that
        // XRRGetScreenResources may cause.
        FResources = XRRGetScreenResourcesCurrent(display, FRoot);
        if (!FResources) return;
        FDisplay = display;
        FindScreenOutput();
    }
    ~TRandRScreen() {
        if (FOutput) XRRFreeOutputInfo(FOutput);
        if (FResources) XRRFreeScreenResources(FResources);
    }
    TRandRScreen(const TRandRScreen&) = delete;
    TRandRScreen& operator=(const TRandRScreen&) = delete;

    explicit operator bool() const { return FOutput != nullptr; }
    Display* XDisplay() const { return FDisplay; }
    Window Root() const { return FRoot; }
    // Valid only while the object tests true, as is OutputModes: both read FOutput unchecked.
    RRCrtc Crtc() const { return FOutput->crtc; }
    XRRScreenResources* Resources() const { return FResources; }

    // The modes the output offers, in its order (its preferred ones first).
    std::vector<const XRRModeInfo*> OutputModes() const {
        std::vector<const XRRModeInfo*> modes;
        // The output lists only mode ids, and their details are looked up in the screen's
        // resources. The output's list is the outer loop so that its order survives.
        for (int i = 0; i < FOutput->nmode; ++i)
            for (int j = 0; j < FResources->nmode; ++j)
                if (FResources->modes[j].id == FOutput->modes[i])
                    modes.push_back(&FResources->modes[j]);
        return modes;
    }
    // The first mode of that size the output offers; None when there is none.
    RRMode OutputMode(int width, int height) const {
        // One size may be offered at several refresh rates; the output's order decides which is
        // taken.
        for (const XRRModeInfo* mode : OutputModes())
            if (int(mode->width) == width && int(mode->height) == height) return mode->id;
        return None;
    }
    bool ScreenCanTake(int width, int height) const {
        int minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
        if (!XRRGetScreenSizeRange(FDisplay, FRoot, &minWidth, &minHeight, &maxWidth, &maxHeight))
            return false;
        return width >= minWidth && width <= maxWidth && height >= minHeight && height <= maxHeight;
    }

private:
    // The primary output when it drives a CRTC, else the first connected output that does.
    void FindScreenOutput() {
        // The primary may be None, which the loop skips. It also turns up again among all outputs,
        // where a second look does no harm.
        std::vector<RROutput> candidates{XRRGetOutputPrimary(FDisplay, FRoot)};
        candidates.insert(candidates.end(), FResources->outputs,
                          FResources->outputs + FResources->noutput);
        for (RROutput output : candidates) {
            if (output == None) continue;
            XRROutputInfo* info = XRRGetOutputInfo(FDisplay, FResources, output);
            // The accepted information is kept for the destructor to free; a rejected one is freed
            // at once.
            if (info && info->connection == RR_Connected && info->crtc != None) {
                FOutput = info;
                return;
            }
            if (info) XRRFreeOutputInfo(info);
        }
    }

    Display* FDisplay = nullptr;
    Window FRoot = None;
    XRRScreenResources* FResources = nullptr;
    XRROutputInfo* FOutput = nullptr;
};

// The size of the screen as the server has it now (a client's own record of it changes only
// when it handles the server's notices).
std::pair<int, int> CurrentScreenSize(Display* display, Window root) {
    Window ignoredRoot = None;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    XGetGeometry(display, root, &ignoredRoot, &x, &y, &width, &height, &border, &depth);
    return {int(width), int(height)};
}

// What the desktop looked like before the first switch.
struct TDesktop {
    RRCrtc Crtc = None;
    RRMode Mode = None;
    int X = 0, Y = 0;
    Rotation Rotate = RR_Rotate_0;
    std::vector<RROutput> Outputs;
    int Width = 0, Height = 0, WidthMM = 0, HeightMM = 0;
};

std::optional<TVideoModeTable> gTable;
// Has a value only from the first successful switch until LeaveVideoMode, and so also tells
// whether there is anything to restore.
std::optional<TDesktop> gDesktop;
// The index of the last successful EnterVideoMode, set back to 0 by FinalizeGLScreen.
int gCurrentVideoMode = 0;
std::terminate_handler gPreviousTerminate = nullptr;

std::optional<TDesktop> SaveDesktop(const TRandRScreen& screen) {
    XRRCrtcInfo* crtc = XRRGetCrtcInfo(screen.XDisplay(), screen.Resources(), screen.Crtc());
    if (!crtc) return {};
    Display* display = screen.XDisplay();
    const int number = DefaultScreen(display);
    const auto [width, height] = CurrentScreenSize(display, screen.Root());
    // The outputs are copied into a vector of their own, because the CRTC information they come
    // from is freed before returning.
    TDesktop desktop{screen.Crtc(),
                     crtc->mode,
                     crtc->x,
                     crtc->y,
                     crtc->rotation,
                     {crtc->outputs, crtc->outputs + crtc->noutput},
                     width,
                     height,
                     DisplayWidthMM(display, number),
                     DisplayHeightMM(display, number)};
    XRRFreeCrtcInfo(crtc);
    return desktop;
}

// Sets the CRTC to the mode at (x, y) and the screen to width x height, keeping the desktop's
// pixel density; the screen grows before the CRTC does and shrinks after it. False when the
// server refuses.
bool Configure(const TRandRScreen& screen, const TDesktop& desktop, RRMode mode, int x, int y,
               int width, int height) {
    Display* display = screen.XDisplay();
    const auto [currentWidth, currentHeight] = CurrentScreenSize(display, screen.Root());
    // On a desktop 1920 pixels and 508 mm wide, 800 pixels become 800 * 508 / 1920 = 211 mm. When
    // the desktop's measure is unknown, 960 pixels count as 254 mm, which is 96 pixels per inch.
    auto millimetres = [](int pixels, int desktopPixels, int desktopMM) {
        return desktopPixels > 0 && desktopMM > 0 ? pixels * desktopMM / desktopPixels
                                                  : pixels * 254 / 960;
    };
    TXErrorTrap trap(display);
    // Other clients cannot act on the half-changed state between the requests. Every path from
    // here must reach XUngrabServer, or they stay locked out.
    XGrabServer(display);
    // The server refuses a CRTC that reaches beyond the screen, so the screen first covers both
    // old and new size. Going from 1920 x 1080 to 1024 x 1200 passes through 1920 x 1200.
    if (width > currentWidth || height > currentHeight)
        XRRSetScreenSize(
            display, screen.Root(), std::max(width, currentWidth), std::max(height, currentHeight),
            millimetres(std::max(width, currentWidth), desktop.Width, desktop.WidthMM),
            millimetres(std::max(height, currentHeight), desktop.Height, desktop.HeightMM));
    // A copy, because XRRSetCrtcConfig takes a pointer to non-const outputs and the desktop is
    // const here.
    std::vector<RROutput> outputs = desktop.Outputs;
    const Status status =
        XRRSetCrtcConfig(display, screen.Resources(), desktop.Crtc, CurrentTime, x, y, mode,
                         desktop.Rotate, outputs.data(), int(outputs.size()));
    // Only now may the screen shrink, as the CRTC no longer shows the part that goes.
    if (status == RRSetConfigSuccess)
        XRRSetScreenSize(display, screen.Root(), width, height,
                         millimetres(width, desktop.Width, desktop.WidthMM),
                         millimetres(height, desktop.Height, desktop.HeightMM));
    XUngrabServer(display);
    const bool failed = trap.Caught() || status != RRSetConfigSuccess;
    // Takes back the growth made above, so that a refused mode leaves the screen at its former
    // size.
    if (failed && (width > currentWidth || height > currentHeight))
        XRRSetScreenSize(display, screen.Root(), currentWidth, currentHeight,
                         millimetres(currentWidth, desktop.Width, desktop.WidthMM),
                         millimetres(currentHeight, desktop.Height, desktop.HeightMM));
    XSync(display, False);
    return !failed;
}

// A program ended by an uncaught exception leaves the display as it found it.
[[noreturn]] void RestoreDesktopAndTerminate() {
    // An exception must not leave a terminate handler, so the restoring is allowed to fail
    // silently.
    try {
        LeaveVideoMode();
    } catch (...) {  // NOLINT(bugprone-empty-catch): ending anyway
    }
    if (gPreviousTerminate) gPreviousTerminate();
    // Reached when there was no earlier handler or it returned; a terminate handler may not
    // return.
    std::abort();
}

// Adds the mode to the table when the screen's output offers it (see AddVideoModeIfSupported).
bool AddIfOffered(TVideoModeTable& table, const TRandRScreen& screen, int width, int height,
                  int bits) {
    if (table.Full() || table.Contains(width, height, bits)) return false;
    // The server keeps its depth, and sets only the sizes its output offers.
    if (bits != table[0].ColorDepth) return false;
    // The test of the screen comes first, since OutputMode needs an output to read from.
    if (!screen || screen.OutputMode(width, height) == None || !screen.ScreenCanTake(width, height))
        return false;
    table.Add(width, height, bits);
    return true;
}

// Builds the table at the first call; the reference it returns holds until FinalizeGLScreen drops
// the table.
TVideoModeTable& Table() {
    if (gTable) return *gTable;
    const TRandRScreen screen;
    Display* display = XWindowSystem().TryXDisplay();
    TVideoMode desktop;
    if (display) {
        const auto [width, height] = CurrentScreenSize(display, DefaultRootWindow(display));
        desktop = {uint16_t(width), uint16_t(height), uint8_t(ColorDepthOfScreen()), {}};
    }
    // Made even without a display or RandR, so that callers find entry 0 in every case.
    gTable.emplace(desktop);
    if (!screen) return *gTable;
    for (const XRRModeInfo* mode : screen.OutputModes()) {
        if (gTable->Full()) break;
        // A size offered at several refresh rates enters once: the table already contains it when
        // it comes round again.
        AddIfOffered(*gTable, screen, int(mode->width), int(mode->height), desktop.ColorDepth);
    }
    return *gTable;
}

}  // namespace

// ---- the process-wide table ---------------------------------------------------------------------

const TVideoModeTable& VideoModes() { return Table(); }
int VideoModeCount() { return Table().Count(); }
int CurrentVideoMode() { return gCurrentVideoMode; }
int FindBestVideoMode(int width, int height, int bits) {
    return Table().FindBest(width, height, bits);
}

void CurrentScreenSize(int& width, int& height) {
    // Both stay 0 when there is no display.
    width = height = 0;
    if (Display* display = XWindowSystem().TryXDisplay())
        std::tie(width, height) = CurrentScreenSize(display, DefaultRootWindow(display));
}

bool AddVideoModeIfSupported(int width, int height, int bits) {
    TVideoModeTable& table = Table();
    return AddIfOffered(table, TRandRScreen(), width, height, bits);
}

bool EnterVideoMode(int index) {
    const TVideoModeTable& table = Table();
    if (index < 0 || index >= table.Count()) return false;
    const TRandRScreen screen;
    if (!screen) return false;
    const TVideoMode& wanted = table[index];
    const RRMode mode = screen.OutputMode(wanted.Width, wanted.Height);
    if (mode == None) return false;
    // A second switch without leaving keeps the first saved desktop. Saving again would record the
    // switched mode, and LeaveVideoMode would return to that one.
    std::optional<TDesktop> desktop = gDesktop ? gDesktop : SaveDesktop(screen);
    if (!desktop || !Configure(screen, *desktop, mode, 0, 0, wanted.Width, wanted.Height))
        return false;
    // Stored only after the switch succeeded, so a refused mode leaves the saved desktop and the
    // current index as they were.
    gDesktop = desktop;
    gCurrentVideoMode = index;
    // Installed once, at the first successful switch; a second installation would make the handler
    // its own predecessor and call itself without end.
    if (!gPreviousTerminate) gPreviousTerminate = std::set_terminate(RestoreDesktopAndTerminate);
    return true;
}

void LeaveVideoMode() {
    if (!gDesktop) return;
    const TRandRScreen screen;
    // The screen is read anew, while the CRTC, mode, position and size come from the saved
    // desktop.
    if (screen)
        Configure(screen, *gDesktop, gDesktop->Mode, gDesktop->X, gDesktop->Y, gDesktop->Width,
                  gDesktop->Height);
    // Forgotten whether or not the server agreed, so the next EnterVideoMode saves the desktop
    // afresh.
    gDesktop.reset();
}

void FinalizeGLScreen() {
    // Calling this again is harmless: the index is 0 by then, and LeaveVideoMode does nothing
    // without a saved desktop.
    if (gCurrentVideoMode != 0) LeaveVideoMode();
    gCurrentVideoMode = 0;
    gTable.reset();
}

}  // namespace kavori
