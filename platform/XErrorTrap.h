// Catches the X errors of a stretch of Xlib calls instead of letting Xlib end the process:
// while a trap lives, errors on its display are recorded; Caught() synchronises with the
// server first, so that errors of the calls made so far have arrived.
#pragma once

#include <string>

#include "platform/Export.h"
#include "platform/XTypes.h"

KAVORI_EXPORT_BEGIN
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
    friend struct TXErrorTrapHandler;  // the error handler Xlib calls (XErrorTrap.cpp)

    Display* FDisplay;
    TXErrorTrap* FOuter;
    // The error handler installed before this trap, restored after it: Xlib's handler type,
    // held as a plain function pointer so that this header needs no Xlib.
    void (*FPreviousHandler)() = nullptr;
    int FErrorCode = 0;
};

}  // namespace kavori
KAVORI_EXPORT_END
