// Synthetic keyboard and pointer input through the XTest extension, as a user would give it:
// the server delivers it to whatever window is under the pointer or has the focus.
#pragma once

#include <X11/Xlib.h>

#include <string>

namespace kavori::test {

class XTestInput {
public:
    // Throws std::runtime_error when the server lacks the extension.
    explicit XTestInput(Display* display);

    // Moves the pointer to (x, y) of the window.
    void MoveTo(Window window, int x, int y);
    void Press(unsigned int button);
    void Release(unsigned int button);
    // Presses the first button at (fromX, fromY) of the window and releases it at (toX, toY).
    void Drag(Window window, int fromX, int fromY, int toX, int toY);
    void KeyDown(KeySym key);
    void KeyUp(KeySym key);
    // Presses and releases the key.
    void Tap(KeySym key);
    // Types the text's characters (letters, digits and the characters with keys of their own),
    // holding Shift for upper-case letters.
    void Type(const std::string& text);

private:
    void Key(KeySym key, bool down);

    Display* FDisplay;
};

// The window manager's close request for a top-level window (the user clicked its close box).
void SendCloseRequest(Display* display, Window window);

}  // namespace kavori::test
