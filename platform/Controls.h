// Controls over Xlib: TControl (parent, bounds, alignment, visibility, mouse events) and
// TWinControl, a control with its own X window (creation with a visual the control chooses,
// destruction, re-creation, invalidation, painting, resizing).
//
// A windowed control's client area is its X window; child controls' Left and Top are in their
// parent's client coordinates. A descendant that overrides DestroyWnd or DestroyingWindow calls
// DestroyHandle() in its own destructor, while its overrides still run.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/Classes.h"
#include "platform/Colors.h"
#include "platform/XTypes.h"
#include "platform/XWindowSystem.h"

namespace kavori {

class TWinControl;

KAVORI_DECLARE_EXCEPTION(EInvalidOperation, Exception);  // a control used in a way it cannot be

KAVORI_ENUM(TAlign, uint8_t, kAlignNames, alNone, alTop, alBottom, alLeft, alRight, alClient)

enum TMouseButton : uint8_t { mbLeft, mbRight, mbMiddle };
enum TShiftStateFlag : uint8_t { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble };
using TShiftState = TSet<TShiftStateFlag>;

// (Sender, Button, Shift, X, Y) and (Sender, Shift, X, Y), in the control's client coordinates.
using TMouseEvent = TEvent<TObject*, TMouseButton, TShiftState, int, int>;
using TMouseMoveEvent = TEvent<TObject*, TShiftState, int, int>;

enum TControlStyleFlag : uint8_t {
    csCaptureMouse,
    csClickEvents,
    csOpaque,
    csDoubleClicks,
    csFramed
};
using TControlStyle = TSet<TControlStyleFlag>;

// Two presses of one button on one window within this many milliseconds make a double click.
inline constexpr unsigned long kDoubleClickTime = 500;

// The shift state of an X input event's modifier and button mask.
TShiftState ShiftStateOfMask(unsigned int state);

class TControl : public TComponent {
    KAVORI_CLASS(TControl, TComponent)
public:
    explicit TControl(TComponent* owner);
    ~TControl() override;

    // Left, Top, Width and Height: always stored.
    static void Publish(TPublisher<TControl>& p);

    TWinControl* Parent() const { return FParent; }
    virtual void SetParent(TWinControl* parent);

    int32_t Left() const { return FLeft; }
    int32_t Top() const { return FTop; }
    int32_t Width() const { return FWidth; }
    int32_t Height() const { return FHeight; }
    void SetLeft(int32_t value) { SetBounds(value, FTop, FWidth, FHeight); }
    void SetTop(int32_t value) { SetBounds(FLeft, value, FWidth, FHeight); }
    void SetWidth(int32_t value) { SetBounds(FLeft, FTop, value, FHeight); }
    void SetHeight(int32_t value) { SetBounds(FLeft, FTop, FWidth, value); }
    // Negative sizes count as 0.
    virtual void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height);
    // The size of the client area: the whole control unless it has a frame.
    virtual int32_t ClientWidth() const { return FWidth; }
    virtual int32_t ClientHeight() const { return FHeight; }

    TAlign Align() const { return FAlign; }
    void SetAlign(TAlign value);
    bool Visible() const { return FVisible; }
    void SetVisible(bool value);
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    TControlStyle ControlStyle() const { return FControlStyle; }
    void SetControlStyle(TControlStyle value) { FControlStyle = value; }

    const TMouseEvent& OnMouseDown() const { return FOnMouseDown; }
    void SetOnMouseDown(const TMouseEvent& value) { FOnMouseDown = value; }
    const TMouseMoveEvent& OnMouseMove() const { return FOnMouseMove; }
    void SetOnMouseMove(const TMouseMoveEvent& value) { FOnMouseMove = value; }
    const TMouseEvent& OnMouseUp() const { return FOnMouseUp; }
    void SetOnMouseUp(const TMouseEvent& value) { FOnMouseUp = value; }

    // Asks for a repaint at the next idle moment.
    virtual void Invalidate() {}

    // The parent is the control's parent component in streams.
    bool HasParent() const override { return true; }
    TComponent* GetParentComponent() const override;
    void SetParentComponent(TComponent* parent) override;

protected:
    // Fire the mouse events; descendants override them to see every event first.
    virtual void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
    virtual void MouseMove(TShiftState shift, int x, int y);
    virtual void MouseUp(TMouseButton button, TShiftState shift, int x, int y);
    // After the bounds changed; windowed controls move their window here.
    virtual void BoundsChanged(bool resized);
    virtual void VisibleChanged() {}

    // Align, Visible, OnMouseDown, OnMouseMove and OnMouseUp, for the descendants that publish
    // them, at the place of their stored order.
    template <class T>
    static void PublishAlignVisibleMouse(TPublisher<T>& p) {
        p.Enum("Align", &T::Align, &T::SetAlign, kAlignNames, alNone);
        p.Boolean("Visible", &T::Visible, &T::SetVisible, true);
        p.template Event<TMouseEvent>("OnMouseDown", &TControl::FOnMouseDown);
        p.template Event<TMouseMoveEvent>("OnMouseMove", &TControl::FOnMouseMove);
        p.template Event<TMouseEvent>("OnMouseUp", &TControl::FOnMouseUp);
    }

    TMouseEvent FOnMouseDown;
    TMouseMoveEvent FOnMouseMove;
    TMouseEvent FOnMouseUp;

private:
    friend class TWinControl;

    KAVORI_DECLARE_EXCEPTION(EInvalidOperation, Exception);  // a control used in a way it cannot be

    TWinControl* FParent = nullptr;
    int32_t FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
    TAlign FAlign = alNone;
    bool FVisible = true;
    TControlStyle FControlStyle;
};

// What a windowed control's window is made with; CreateParams fills it in.
struct TCreateParams {
    int X = 0, Y = 0, Width = 1, Height = 1;
    Window ParentWindow = 0;
    // The visual and depth of the window; null: the parent's.
    TXVisual* WindowVisual = nullptr;
    int Depth = 0;
    // The background the server clears exposed parts to; a control that paints all of its
    // window itself sets EraseBackground false (background None: nothing is erased).
    bool EraseBackground = true;
    TColor BackgroundColor = clBtnFace;
    long EventMask = kExposureMask | kButtonPressMask | kButtonReleaseMask | kPointerMotionMask;
};

class TWinControl : public TControl, private TXWindowClient {
    KAVORI_CLASS(TWinControl, TControl)
public:
    explicit TWinControl(TComponent* owner);
    ~TWinControl() override;

    int ControlCount() const { return int(FControls.size()); }
    TControl* Controls(int index) const;

    // The X window, created on first use (with the windows of its parents).
    Window Handle();
    bool HandleAllocated() const { return FHandle != 0; }
    void HandleNeeded();
    // Destroys the window and those of the child controls; the control can get a new one.
    void DestroyHandle();
    // Destroys the window if it exists and makes a new one at once.
    void RecreateWnd();

    TColor Color() const { return FColor; }
    void SetColor(TColor value);

    void Invalidate() override;
    // True when the window exists and it and all of its parents are visible.
    bool Showing() const;

    // Lays the aligned child controls out in the client area.
    void AlignControls();

    void GetChildren(const TGetChildProc& proc, TComponent* root) override;
    void Loaded() override;

protected:
    friend class TControl;

    // The window's parameters: bounds, parent window, visual, background.
    virtual void CreateParams(TCreateParams& params);
    // Makes the window from CreateParams; descendants add what follows creation.
    virtual void CreateWnd();
    // Destroys the window: DestroyingWindow, then the rendering contexts on it, then the window.
    virtual void DestroyWnd();
    // The notice that the window is about to be destroyed, whatever the cause.
    virtual void DestroyingWindow() {}
    // Draws the client area; the background is already cleared unless EraseBackground is off.
    virtual void Paint() {}
    // After the client area changed size (and the aligned children were laid out).
    virtual void Resize() {}
    // The window's rectangle in its parent window's coordinates.
    virtual void WindowBounds(int& x, int& y, int& width, int& height) const;
    // A top-level window answers the window manager's events (close request, moves, resizes).
    virtual void HandleTopLevelEvent(const XEvent& event);

    // Takes bounds the server reports for the window without sending them back.
    void SetBoundsFromServer(int32_t left, int32_t top, int32_t width, int32_t height);
    void BoundsChanged(bool resized) override;
    void VisibleChanged() override;
    void HandleXEvent(const XEvent& event) override;
    void PaintXWindow() override;
    void XWindowLost() override;
    // Another client destroyed the window (or an ancestor): the windows of the children went with
    // it, and all are forgotten.
    void XWindowDestroyed() override;

    Display* XDisplay() { return XWindowSystem().XDisplay(); }

private:
    void CreateHandle();
    // Maps or unmaps the window as Visible says; a visible control whose parent has a window
    // gets its own.
    void ShowOrHideWindow();
    void InsertControl(TControl* control);
    void RemoveControl(TControl* control);
    void MouseButtonEvent(const XEvent& event);
    unsigned long BackgroundPixel();

    std::vector<TControl*> FControls;
    Window FHandle = 0;
    Colormap FColormap = 0;  // made for a visual other than the parent's
    bool FErase = true;
    TColor FColor = clBtnFace;
    bool FAligning = false;
    bool FFromServer = false;
    bool FVisibleChangedWhileLoading = false;  // Loaded shows or hides the window
    unsigned int FLastPressButton = 0;
    unsigned long FLastPressTime = 0;
};

}  // namespace kavori
