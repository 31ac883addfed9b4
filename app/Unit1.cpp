#include "app/Unit1.h"

#include <cstddef>

namespace kavori {

extern const unsigned char kUnit1Form[];
extern const std::size_t kUnit1FormSize;

TForm1* Form1 = nullptr;

void TForm1::Publish(TPublisher<TForm1>& p) {
    p.Field("Kavori1", &TForm1::Kavori1);
    p.Field("KavoriViewer1", &TForm1::KavoriViewer1);
    p.Field("GLCamera1", &TForm1::GLCamera1);
    p.Field("Cube1", &TForm1::Cube1);
    p.Field("GLLightSource1", &TForm1::GLLightSource1);
    p.Method("KavoriViewer1MouseDown", &TForm1::KavoriViewer1MouseDown);
    p.Method("KavoriViewer1MouseMove", &TForm1::KavoriViewer1MouseMove);
}

// Any button records the position where it went down.
void TForm1::KavoriViewer1MouseDown(TObject*, TMouseButton, TShiftState, int X, int Y) {
    LastMouseX = X;
    LastMouseY = Y;
}

// With any button or modifier held, the travel since the stored position orbits the camera:
// up gives a positive pitch, left a positive turn.
void TForm1::KavoriViewer1MouseMove(TObject*, TShiftState Shift, int X, int Y) {
    if (Shift.Empty()) return;
    GLCamera1->OrbitAroundTarget(float(LastMouseY - Y), float(LastMouseX - X));
    LastMouseX = X;
    LastMouseY = Y;
}

std::string Unit1FormDescription() {
    return std::string(reinterpret_cast<const char*>(kUnit1Form), kUnit1FormSize);
}

void InitializeUnit1() {
    RegisterClass(TForm1::StaticClass());
    RegisterFormDescription(TForm1::StaticClass()->ClassName(), Unit1FormDescription());
}

}  // namespace kavori
