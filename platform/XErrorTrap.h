// Catches the X errors of a stretch of Xlib calls instead of letting Xlib end the process:
// while a trap lives, errors on its display are recorded; Caught() synchronises with the
// server first, so that errors of the calls made so far have arrived.
#pragma once

#include <X11/Xlib.h>

#include <string>

namespace kavori {

class TXErrorTrap {
public:
    explicit TXErrorTrap(Display* display);
    ~TXErrorTrap();
    TXErrorTrap(const TXErrorTrap&) = delete;
    TXErrorTrap& operator=(const TXErrorTrap&) = delete;

    bool Caught();
    // The X error code of the first error caught, 0 when none.
    int ErrorCode();
    // Xlib's text for that error.
    std::string ErrorText();

private:
    static int Handler(Display* display, XErrorEvent* event);

    Display* FDisplay;
    TXErrorTrap* FOuter;
    int (*FPreviousHandler)(Display*, XErrorEvent*);
    int FErrorCode = 0;
};

}  // namespace kavori
