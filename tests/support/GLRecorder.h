// The GL call recorder: while an object lives, the entry points it knows (the table in
// GLRecorder.cpp) are replaced by functions that log each call with its arguments as text,
// such as "glEnable(GL_LIGHTING)" or "glMaterialfv(GL_FRONT, GL_DIFFUSE, [0.8, 0.8, 0.8, 1])".
// It can forward every call to the entry point it replaced (the real driver); otherwise
// functions that return a value return zero, except that gluNewQuadric, gluNewTess and
// gluNewNurbsRenderer return a non-null handle (never to be used outside the recorder), and
// glGenBuffersARB hands out the names 1, 2, 3, ... of the recorder's own count. The destructor
// restores the table.
//
// Argument text: enumerants by their constant name (hexadecimal when unknown), integers in
// decimal, floats in shortest form (%g), GLboolean as GL_TRUE/GL_FALSE, bit masks as names
// joined by '|', pointers as "ptr" or "null", arrays as [a, b, ...].
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kavori::test {

class GLRecorder {
public:
    enum Mode { LogOnly, Forward };

    explicit GLRecorder(Mode mode = LogOnly);
    ~GLRecorder();
    GLRecorder(const GLRecorder&) = delete;
    GLRecorder& operator=(const GLRecorder&) = delete;

    const std::vector<std::string>& Calls() const { return FCalls; }
    // The calls so far, which are then forgotten.
    std::vector<std::string> TakeCalls();
    void Clear() { FCalls.clear(); }

    // Used by the logging functions.
    static GLRecorder* Active();
    bool Forwarding() const { return FMode == Forward; }
    void Record(std::string call) { FCalls.push_back(std::move(call)); }
    uint32_t NewName() { return ++FLastName; }

private:
    Mode FMode;
    std::vector<std::string> FCalls;
    uint32_t FLastName = 0;
};

}  // namespace kavori::test
