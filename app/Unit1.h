// The demo's main form: the viewer filling the window and the two mouse handlers that orbit
// the camera around the cube, one degree per pixel of mouse travel.
#pragma once

#include <cstdint>
#include <string>

#include "objects/GLObjects.h"
#include "platform/Forms.h"
#include "scene/Kavori.h"
#include "viewers/KavoriViewer.h"

namespace kavori {

class TForm1 : public TForm {
    KAVORI_CLASS(TForm1, TForm)
public:
    using TForm::TForm;

    static void Publish(TPublisher<TForm1>& p);

    TKavori* Kavori1 = nullptr;
    TKavoriViewer* KavoriViewer1 = nullptr;
    TGLCamera* GLCamera1 = nullptr;
    TCube* Cube1 = nullptr;
    TGLLightSource* GLLightSource1 = nullptr;

    // The last mouse position the handlers saw, in the viewer's client coordinates.
    int32_t LastMouseX = 0;
    int32_t LastMouseY = 0;

    void KavoriViewer1MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X,
                                int Y);
    void KavoriViewer1MouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
};

extern TForm1* Form1;

// The stored description of TForm1 (the "TPF0" stream made from Unit1.txt at build time).
std::string Unit1FormDescription();

// Unit start-up: makes the description known to the application's form creation.
void InitializeUnit1();

}  // namespace kavori
