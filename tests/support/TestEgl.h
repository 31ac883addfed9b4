// An off-screen OpenGL context for tests that need one without any X display: an EGL pbuffer
// on Mesa's surfaceless platform, current on the calling thread while the object lives.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace kavori::test {

class TestEglContext {
public:
    // Creates a compatibility-profile context with a width x height RGBA pbuffer with depth and
    // stencil, and makes it current. Throws std::runtime_error when EGL cannot provide one.
    TestEglContext(int width = 64, int height = 64);
    ~TestEglContext();
    TestEglContext(const TestEglContext&) = delete;
    TestEglContext& operator=(const TestEglContext&) = delete;

    int Width() const { return FWidth; }
    int Height() const { return FHeight; }

    // The RGBA bytes of one pixel of the colour buffer (origin at the bottom left).
    std::array<uint8_t, 4> ReadPixel(int x, int y) const;

private:
    void Release();

    int FWidth, FHeight;
    void* FDisplay = nullptr;
    void* FSurface = nullptr;
    void* FContext = nullptr;
};

}  // namespace kavori::test
