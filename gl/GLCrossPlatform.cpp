/*
 * Wraps Xlib, the POSIX clock and the current dialog provider in calls that stand alone and share
 * no state of their own.
 */
#include "gl/GLCrossPlatform.h"

#include <X11/Xlib.h>

#include <ctime>

#include "platform/Dialogs.h"

namespace kavori {

namespace {

int BitsPerPixelOfDepth(Display* display, int depth) {
    int count = 0;
    XPixmapFormatValues* formats = XListPixmapFormats(display, &count);
    // The depth itself is the fallback when no listed format matches: depth 24 gives 32 if the
    // server pairs them, otherwise 24.
    int bits = depth;
    for (int i = 0; i < count; ++i)
        if (formats[i].depth == depth) bits = formats[i].bits_per_pixel;
    if (formats) XFree(formats);
    return bits;
}

}  // namespace

void InformationDialog(const std::string& message) { DialogProvider().ShowMessage(message); }

std::string InputDialog(const std::string& caption, const std::string& prompt,
                        const std::string& defaultText) {
    // The dialog edits a copy, so text typed before a cancel is dropped.
    std::string text = defaultText;
    return DialogProvider().InputQuery(caption, prompt, text) ? text : defaultText;
}

bool PictureFileDialog(std::string& fileName, const std::string& title) {
    std::string chosen = fileName;
    if (!DialogProvider().PromptForPictureFile(chosen, title)) return false;
    fileName = chosen;
    return true;
}

int ColorDepthOfScreen() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return 0;
    const int bits = BitsPerPixelOfDepth(display, DefaultDepth(display, DefaultScreen(display)));
    XCloseDisplay(display);
    return bits;
}

bool ReadPerformanceCounter(int64_t& value) {
    timespec now;
    if (clock_gettime(CLOCK_MONOTONIC, &now) != 0) return false;
    // Seconds are widened to 64 bits before the multiplication: 2 s and 5 ns give 2000000005.
    value = int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
    return true;
}

bool ReadPerformanceFrequency(int64_t& value) {
    value = 1000000000;
    return true;
}

void RaiseLastSystemError() { RaiseLastOSError(); }

}  // namespace kavori
