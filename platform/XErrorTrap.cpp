#include "platform/XErrorTrap.h"

#include <X11/Xlib.h>

namespace kavori {

namespace {

// The innermost trap of the calling thread. Xlib calls the handler on the thread that reads
// the error, which is the one making the calls.
thread_local TXErrorTrap* tInnermostTrap = nullptr;

}  // namespace

struct TXErrorTrapHandler {
    // An error goes to the innermost trap watching its display; one that no trap watches goes
    // to the handler installed before the outermost trap.
    static int Handle(Display* display, XErrorEvent* event) {
        TXErrorTrap* outermost = nullptr;
        for (TXErrorTrap* trap = tInnermostTrap; trap != nullptr; trap = trap->FOuter) {
            if (trap->FDisplay == display || !trap->FDisplay) {
                if (trap->FErrorCode == 0) trap->FErrorCode = event->error_code;
                return 0;
            }
            outermost = trap;
        }
        const auto previous =
            outermost ? reinterpret_cast<XErrorHandler>(outermost->FPreviousHandler) : nullptr;
        return previous ? previous(display, event) : 0;
    }
};

TXErrorTrap::TXErrorTrap(Display* display) : FDisplay(display), FOuter(tInnermostTrap) {
    if (FDisplay) XSync(FDisplay, False);  // earlier errors are not this trap's
    FPreviousHandler = reinterpret_cast<void (*)()>(XSetErrorHandler(&TXErrorTrapHandler::Handle));
    tInnermostTrap = this;
}

TXErrorTrap::~TXErrorTrap() {
    if (FDisplay) XSync(FDisplay, False);
    tInnermostTrap = FOuter;
    XSetErrorHandler(reinterpret_cast<XErrorHandler>(FPreviousHandler));
}

bool TXErrorTrap::Caught() { return ErrorCode() != 0; }

int TXErrorTrap::ErrorCode() {
    if (FDisplay) XSync(FDisplay, False);
    return FErrorCode;
}

std::string TXErrorTrap::ErrorText() {
    const int code = ErrorCode();
    if (code == 0 || !FDisplay) return {};
    char text[256] = {};
    XGetErrorText(FDisplay, code, text, sizeof text);
    return text;
}

}  // namespace kavori
