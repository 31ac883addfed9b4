/*
 * Plays pointer and keyboard input through the server's XTest extension, so it reaches clients as
 * if from real devices. Each step ends with XSync, which returns once the server has processed it,
 * not once the client under test has reacted. The close request is different: it is a message sent
 * straight to the window's client.
 */
#include "tests/support/XTestInput.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cctype>
#include <stdexcept>

namespace kavori::test {

XTestInput::XTestInput(Display* display) : FDisplay(display) {
    int event, error, major, minor;
    if (!XTestQueryExtension(display, &event, &error, &major, &minor))
        throw std::runtime_error("the X server has no XTest extension");
}

void XTestInput::MoveTo(Window window, int x, int y) {
    const int screen = DefaultScreen(FDisplay);
    int rootX = 0, rootY = 0;
    Window child;
    // The fake motion takes screen coordinates, so the window's position is added here; it must be
    // on the default screen.
    XTranslateCoordinates(FDisplay, window, RootWindow(FDisplay, screen), x, y, &rootX, &rootY,
                          &child);
    XTestFakeMotionEvent(FDisplay, screen, rootX, rootY, CurrentTime);
    // False keeps events already queued on this connection for whoever reads them.
    XSync(FDisplay, False);
}

void XTestInput::Press(unsigned int button) {
    XTestFakeButtonEvent(FDisplay, button, True, CurrentTime);
    XSync(FDisplay, False);
}

void XTestInput::Release(unsigned int button) {
    XTestFakeButtonEvent(FDisplay, button, False, CurrentTime);
    XSync(FDisplay, False);
}

void XTestInput::Drag(Window window, int fromX, int fromY, int toX, int toY) {
    MoveTo(window, fromX, fromY);
    Press(Button1);
    // The pointer jumps to the end in a single motion, with no positions in between.
    MoveTo(window, toX, toY);
    Release(Button1);
}

void XTestInput::Key(KeySym key, bool down) {
    const KeyCode code = XKeysymToKeycode(FDisplay, key);
    if (code == 0) throw std::runtime_error("no key for a key symbol");
    XTestFakeKeyEvent(FDisplay, code, down ? True : False, CurrentTime);
    XSync(FDisplay, False);
}

void XTestInput::KeyDown(KeySym key) { Key(key, true); }
void XTestInput::KeyUp(KeySym key) { Key(key, false); }

void XTestInput::Tap(KeySym key) {
    KeyDown(key);
    KeyUp(key);
}

void XTestInput::Type(const std::string& text) {
    for (char c : text) {
        const bool upper = std::isupper(static_cast<unsigned char>(c)) != 0;
        // Letters are looked up in lower case and Shift is held around the tap: 'A' becomes Shift
        // down, a, Shift up.
        const char name[2] = {char(upper ? std::tolower(static_cast<unsigned char>(c)) : c), 0};
        KeySym key = XStringToKeysym(name);
        // Key symbols for punctuation have names such as "period", so the lookup by character
        // fails and these are set directly.
        if (c == '.') key = XK_period;
        if (c == '/') key = XK_slash;
        if (c == '_') key = XK_underscore;
        if (c == ' ') key = XK_space;
        if (c == '-') key = XK_minus;
        if (upper) KeyDown(XK_Shift_L);
        Tap(key);
        if (upper) KeyUp(XK_Shift_L);
    }
}

void SendCloseRequest(Display* display, Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the event goes to the client that created the window, which decides
    // itself whether to close.
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
}

}  // namespace kavori::test
