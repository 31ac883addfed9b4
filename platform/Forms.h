// Forms, the screen and the application object over Xlib.
//
// A form is a top-level X window whose window is the form's client area. Its Width and Height
// are the outer size of a fixed frame model: 4 pixels at the left, right and bottom and 30 at
// the top (border and caption), so that a form of 696 x 480 has a client area of 688 x 446. The
// client window is placed at (Left + 4, Top + 30), where the frame's client area would be.
// The window names its caption (WM_NAME, and _NET_WM_NAME in UTF-8), its program (WM_CLASS),
// machine and process, and asks for its place and size. A form whose window another client
// destroys is closed.
//
// A form class reads its stored description ("TPF0" stream) when the application creates it:
// RegisterFormDescription makes the stream of a class known.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Controls.h"
#include "platform/Export.h"
#include "platform/Fonts.h"

KAVORI_EXPORT_BEGIN
namespace kavori {

inline constexpr int kFormFrameLeft = 4, kFormFrameRight = 4, kFormFrameTop = 30,
                     kFormFrameBottom = 4;

KAVORI_DECLARE_EXCEPTION(EResNotFound, Exception);  // a form class without stored description

// The stored description of a form class, by class name. Registering again replaces it.
void RegisterFormDescription(std::string_view className, std::string stream);
const std::string* FindFormDescription(std::string_view className);

class TForm : public TWinControl {
    KAVORI_CLASS(TForm, TWinControl)
public:
    explicit TForm(TComponent* owner);
    ~TForm() override;

    static void Publish(TPublisher<TForm>& p);

    int32_t ClientWidth() const override {
        return std::max(Width() - kFormFrameLeft - kFormFrameRight, 0);
    }
    int32_t ClientHeight() const override {
        return std::max(Height() - kFormFrameTop - kFormFrameBottom, 0);
    }
    void SetClientWidth(int32_t value) { SetWidth(value + kFormFrameLeft + kFormFrameRight); }
    void SetClientHeight(int32_t value) { SetHeight(value + kFormFrameTop + kFormFrameBottom); }

    const std::string& Caption() const { return FCaption; }
    void SetCaption(const std::string& value);
    TFont* Font() const { return FFont; }
    void SetFont(TFont* value) { FFont->Assign(value); }
    bool OldCreateOrder() const { return FOldCreateOrder; }
    void SetOldCreateOrder(bool value) { FOldCreateOrder = value; }
    // The resolution the form was designed at; loading scales the form to the screen's.
    int32_t PixelsPerInch() const { return FPixelsPerInch; }
    void SetPixelsPerInch(int32_t value) { FPixelsPerInch = value; }
    int32_t TextHeight() const { return FTextHeight; }
    void SetTextHeight(int32_t value) { FTextHeight = value; }

    // Reads the stored description of the form's class into the form (EResNotFound
    // "Resource TForm1 not found" when there is none).
    void ReadDescription();
    // Scales the client size, the child controls' bounds and the font by m / d.
    void ScaleBy(int m, int d);
    // Hides the form; closing the main form of the application that owns it ends the
    // application's loop.
    void Close();

    void Loaded() override;

protected:
    void CreateParams(TCreateParams& params) override;
    void CreateWnd() override;
    void WindowBounds(int& x, int& y, int& width, int& height) const override;
    void HandleTopLevelEvent(const XEvent& event) override;
    void XWindowDestroyed() override;

private:
    void FontChanged(TObject* sender);
    void ConfigureFromServer(const XEvent& event);

    std::string FCaption;
    TFont* FFont;
    bool FOldCreateOrder = false;
    int32_t FPixelsPerInch = 96;
    int32_t FTextHeight = 13;
    bool FReparented = false;  // a window manager framed the window
};

// The X screen: size in pixels and logical resolution (0 x 0 and 96 without a display).
class TScreen : public TComponent {
    KAVORI_CLASS(TScreen, TComponent)
public:
    explicit TScreen(TComponent* owner) : TComponent(owner) {}
    int32_t Width() const;
    int32_t Height() const;
    int32_t PixelsPerInch() const;
};

class TApplication : public TComponent {
    KAVORI_CLASS(TApplication, TComponent)
public:
    explicit TApplication(TComponent* owner) : TComponent(owner) {}
    ~TApplication() override;

    // Connects to the X display.
    void Initialize();
    // Creates a form of the class, owned by the application, sets reference to it and reads
    // its stored description; the first form created becomes the main form. When reading
    // fails, the form is destroyed, reference is null and the error propagates.
    template <class T>
    void CreateForm(T*& reference) {
        CreateForm(T::StaticClass(),
                   [&reference](TForm* form) { reference = static_cast<T*>(form); });
    }
    // The same for a class given at run time; bind receives the form before it is read and
    // null when reading fails.
    TForm* CreateForm(TClass formClass, const std::function<void(TForm*)>& bind = {});

    TForm* MainForm() const { return FMainForm; }
    // Shows the main form and handles events until Terminate (closing the main form).
    void Run();
    void Terminate() { FTerminated = true; }
    bool Terminated() const { return FTerminated; }
    // One turn of the loop: an event, else the dirty windows, else waiting for the server.
    void HandleMessage();
    // Every pending event, then the dirty windows; does not wait.
    void ProcessMessages();
    // Reports an exception that escaped an event handler and carries on: OnException when
    // set, else the message on the standard error stream.
    void HandleException(const Exception& error);

    TEvent<TObject*, const Exception&> OnException;

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    template <class F>
    void Guarded(F f);

    TForm* FMainForm = nullptr;
    bool FTerminated = false;
};

// The application object and the screen, made by the unit's start-up.
extern TApplication* Application;
extern TScreen* Screen;

// Unit start-up and shut-down: the shut-down destroys the application's forms, then releases
// the display's rendering resources and closes the X connection.
void InitializeForms();
void FinalizeForms();

}  // namespace kavori
KAVORI_EXPORT_END
