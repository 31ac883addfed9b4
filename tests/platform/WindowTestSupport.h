// Fixture of the window-system tests: a private X server, a form class with a windowed child
// read from a stored description, and helpers that run the event loop and read pixels back.
#pragma once

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "platform/Forms.h"
#include "platform/TextForm.h"
#include "tests/support/TestDisplay.h"

namespace kavori::test {

// A windowed control that counts its paints, resizes and destruction notices.
class TTestPanel : public TWinControl {
    KAVORI_CLASS(TTestPanel, TWinControl)
public:
    using TWinControl::TWinControl;
    static void Publish(TPublisher<TTestPanel>& p) { PublishControlProperties(p); }
    int Paints = 0;
    int Resizes = 0;
    int DestroyNotices = 0;

protected:
    void Paint() override { ++Paints; }
    void Resize() override { ++Resizes; }
    void DestroyingWindow() override { ++DestroyNotices; }
};

// One mouse event as a handler saw it.
struct TMouseRecord {
    std::string Kind;  // "down", "move", "up"
    TMouseButton Button = mbLeft;
    TShiftState Shift;
    int X = 0, Y = 0;
};

class TTestForm1 : public TForm {
    KAVORI_CLASS(TTestForm1, TForm)
public:
    using TForm::TForm;
    TTestPanel* Panel1 = nullptr;
    std::vector<TMouseRecord> Mouse;
    int Paints = 0;

    void Panel1MouseDown(TObject*, TMouseButton button, TShiftState shift, int x, int y) {
        Mouse.push_back({"down", button, shift, x, y});
    }
    void Panel1MouseMove(TObject*, TShiftState shift, int x, int y) {
        Mouse.push_back({"move", mbLeft, shift, x, y});
    }
    void Panel1MouseUp(TObject*, TMouseButton button, TShiftState shift, int x, int y) {
        Mouse.push_back({"up", button, shift, x, y});
    }
    static void Publish(TPublisher<TTestForm1>& p) {
        p.Field("Panel1", &TTestForm1::Panel1);
        p.Method("Panel1MouseDown", &TTestForm1::Panel1MouseDown);
        p.Method("Panel1MouseMove", &TTestForm1::Panel1MouseMove);
        p.Method("Panel1MouseUp", &TTestForm1::Panel1MouseUp);
    }

protected:
    void Paint() override { ++Paints; }
};

// The designed main form: 696 x 480 with a child filling its client area.
inline const std::string kTestForm1Text =
    "object Form1: TTestForm1\n"
    "  Left = 337\n"
    "  Top = 195\n"
    "  Width = 696\n"
    "  Height = 480\n"
    "  Caption = 'Form1'\n"
    "  Color = clBtnFace\n"
    "  Font.Charset = DEFAULT_CHARSET\n"
    "  Font.Color = clWindowText\n"
    "  Font.Height = -11\n"
    "  Font.Name = 'MS Sans Serif'\n"
    "  Font.Style = []\n"
    "  OldCreateOrder = False\n"
    "  PixelsPerInch = 96\n"
    "  TextHeight = 13\n"
    "  object Panel1: TTestPanel\n"
    "    Left = 0\n"
    "    Top = 0\n"
    "    Width = 688\n"
    "    Height = 446\n"
    "    Align = alClient\n"
    "    OnMouseDown = Panel1MouseDown\n"
    "    OnMouseMove = Panel1MouseMove\n"
    "    OnMouseUp = Panel1MouseUp\n"
    "  end\n"
    "end\n";

class WindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { UsePrivateTestDisplay(); }

    void SetUp() override {
        RegisterClasses({TTestForm1::StaticClass(), TTestPanel::StaticClass()});
        RegisterFormDescription("TTestForm1", ObjectTextToBinary(kTestForm1Text));
    }

    // The test's own connection, as another client (a window manager, a user) would have.
    static Display* Other() { return TestXDisplay(); }

    // Lets the server deliver what the requests made so far cause, then handles it.
    static void Settle() {
        XSync(Other(), False);
        XSync(XWindowSystem().XDisplay(), False);
        XWindowSystem().ProcessMessages();
    }

    // Runs the event loop until the condition holds (true) or two seconds pass (false).
    static bool RunUntil(const std::function<bool()>& condition) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (std::chrono::steady_clock::now() < end) {
            Settle();
            if (condition()) return true;
        }
        return false;
    }

    // The pixel at (x, y) of a window as 0xRRGGBB, read back from the server.
    static uint32_t PixelAt(Window window, int x, int y) {
        XSync(XWindowSystem().XDisplay(), False);  // what was drawn has reached the server
        XImage* image = XGetImage(Other(), window, x, y, 1, 1, AllPlanes, ZPixmap);
        if (image == nullptr) return 0xFFFFFFFFu;
        const auto pixel = uint32_t(XGetPixel(image, 0, 0));
        XDestroyImage(image);
        return pixel & 0xFFFFFF;
    }

    // The form of the stored description, shown, its child painted once.
    TTestForm1* ShowTestForm(TApplication& application) {
        TTestForm1* form = nullptr;
        application.CreateForm(form);
        form->Show();
        EXPECT_TRUE(RunUntil([form] { return form->Panel1->Paints > 0; }));
        return form;
    }

    TApplication FApplication{nullptr};
};

}  // namespace kavori::test
