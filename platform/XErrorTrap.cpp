#include "platform/XErrorTrap.h"

namespace kavori {

namespace {

// The innermost trap of the calling thread. Xlib calls the handler on the thread that reads
// the error, which is the one making the calls.
thread_local TXErrorTrap* tInnermostTrap = nullptr;

}  // namespace

TXErrorTrap::TXErrorTrap(Display* display) : FDisplay(display), FOuter(tInnermostTrap) {
    if (FDisplay) XSync(FDisplay, False);  // earlier errors are not this trap's
    FPreviousHandler = XSetErrorHandler(&TXErrorTrap::Handler);
    tInnermostTrap = this;
}

TXErrorTrap::~TXErrorTrap() {
    if (FDisplay) XSync(FDisplay, False);
    tInnermostTrap = FOuter;
    XSetErrorHandler(FPreviousHandler);
}

int TXErrorTrap::Handler(Display* display, XErrorEvent* event) {
    TXErrorTrap* trap = tInnermostTrap;
    if (trap && (trap->FDisplay == display || !trap->FDisplay)) {
        if (trap->FErrorCode == 0) trap->FErrorCode = event->error_code;
        return 0;
    }
    return trap && trap->FPreviousHandler ? trap->FPreviousHandler(display, event) : 0;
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
