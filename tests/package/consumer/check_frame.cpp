// Checks the frame the offscreen_png example writes: the lit red cube in the middle, the teal
// ground in the corners.
//   check_frame FRAME.png
#include <cstdio>

#include <kavori/platform/PngFormat.h>

using namespace kavori;

namespace {

bool IsCube(TColor pixel) {
    const int r = pixel & 0xFF, g = (pixel >> 8) & 0xFF, b = (pixel >> 16) & 0xFF;
    return r > 60 && g < r / 2 && b < r / 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    try {
        TPngImage frame;
        frame.LoadFromFile(argv[1]);
        const int w = frame.Width(), h = frame.Height();
        const TColor centre = frame.Pixel(w / 2, h / 2), corner = frame.Pixel(1, 1);
        if (w != 160 || h != 120 || !IsCube(centre) || corner != clTeal) {
            std::fprintf(stderr, "check_frame: %dx%d, centre %06X, corner %06X\n", w, h,
                         unsigned(centre), unsigned(corner));
            return 1;
        }
    } catch (const Exception& error) {
        std::fprintf(stderr, "check_frame: %s\n", error.what());
        return 1;
    }
    std::puts("frame checked");
    return 0;
}
