// Controls over Xlib: TControl (parent, bounds, alignment, visibility, mouse, wheel, click and
// keyboard events, the published settings of drag and drop, help, hints and menus) and
// TWinControl, a control with its own X window (creation with a visual the control chooses,
// destruction, re-creation, invalidation, painting, resizing).
//
// A windowed control's client area is its X window; child controls' Left and Top are in their
// parent's client coordinates. A descendant that overrides DestroyWnd or DestroyingWindow calls
// DestroyHandle() in its own destructor, while its overrides still run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Classes.h"
#include "platform/Colors.h"
#include "platform/Export.h"
#include "platform/Menus.h"
#include "platform/XTypes.h"
#include "platform/XWindowSystem.h"

KAVORI_EXPORT_BEGIN
namespace kavori {

class TWinControl;

KAVORI_DECLARE_EXCEPTION(EInvalidOperation, Exception);  // a control used in a way it cannot be

KAVORI_ENUM(TAlign, uint8_t, kAlignNames, alNone, alTop, alBottom, alLeft, alRight, alClient)
KAVORI_ENUM(TAnchorKind, uint8_t, kAnchorKindNames, akLeft, akTop, akRight, akBottom)
using TAnchors = TSet<TAnchorKind>;
KAVORI_ENUM(TDragMode, uint8_t, kDragModeNames, dmManual, dmAutomatic)
KAVORI_ENUM(TDragState, uint8_t, kDragStateNames, dsDragEnter, dsDragLeave, dsDragMove)

// Mouse pointer shapes; the predefined ones are negative, 0 is the parent's.
using TCursor = int16_t;
inline constexpr TCursor crDefault = 0, crNone = -1, crArrow = -2, crCross = -3, crIBeam = -4,
                         crSizeNESW = -6, crSizeNS = -7, crSizeNWSE = -8, crSizeWE = -9,
                         crUpArrow = -10, crHourGlass = -11, crDrag = -12, crNoDrop = -13,
                         crHSplit = -14, crVSplit = -15, crMultiDrag = -16, crSQLWait = -17,
                         crNo = -18, crAppStart = -19, crHelp = -20, crHandPoint = -21,
                         crSizeAll = -22;
// The names form descriptions write for the predefined cursors.
const TIntIdentMap& CursorIdents();

struct TPoint {
    int X = 0, Y = 0;
    bool operator==(const TPoint&) const = default;
};

enum TMouseButton : uint8_t { mbLeft, mbRight, mbMiddle };
enum TShiftStateFlag : uint8_t { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble };
using TShiftState = TSet<TShiftStateFlag>;

// (Sender, Button, Shift, X, Y) and (Sender, Shift, X, Y), in the control's client coordinates.
using TMouseEvent = TEvent<TObject*, TMouseButton, TShiftState, int, int>;
using TMouseMoveEvent = TEvent<TObject*, TShiftState, int, int>;
// (Sender, Shift, WheelDelta, MousePos, var Handled): kWheelDelta per step, positive away from
// the user; the position in the control's client coordinates. A handler that leaves Handled
// false lets the parent have the step.
using TMouseWheelEvent = TEvent<TObject*, TShiftState, int, TPoint, bool&>;
// (Sender, var Key, Shift) with a virtual key (platform/VirtualKeys.h); a handler may change
// the key or clear it to 0. (Sender, var Key) with the character the key typed.
using TKeyEvent = TEvent<TObject*, uint16_t&, TShiftState>;
using TKeyPressEvent = TEvent<TObject*, char&>;
// Drag and drop: (Sender, Source, X, Y), (Sender, Source, X, Y, State, var Accept),
// (Sender, var DragObject) and (Sender, Target, X, Y).
class TDragObject;
using TDragDropEvent = TEvent<TObject*, TObject*, int, int>;
using TDragOverEvent = TEvent<TObject*, TObject*, int, int, TDragState, bool&>;
using TStartDragEvent = TEvent<TObject*, TDragObject*&>;
using TEndDragEvent = TEvent<TObject*, TObject*, int, int>;
// (Sender, MousePos, var Handled).
using TContextPopupEvent = TEvent<TObject*, TPoint, bool&>;

// What a drag carries; a control's OnStartDrag may make one.
class TDragObject : public TObject {
    KAVORI_CLASS(TDragObject, TObject)
};

enum TControlStyleFlag : uint8_t {
    csCaptureMouse,
    csClickEvents,
    csOpaque,
    csDoubleClicks,
    csFramed
};
using TControlStyle = TSet<TControlStyleFlag>;

// Two presses of one button on one window within this many milliseconds, the second at most
// this many pixels away from the first in either direction, make a double click.
inline constexpr unsigned long kDoubleClickTime = 500;
inline constexpr int kDoubleClickDistance = 4;
// The wheel delta of one step of the wheel.
inline constexpr int kWheelDelta = 120;

// The shift state of an X input event's modifier and button mask.
TShiftState ShiftStateOfMask(unsigned int state);

class TControl : public TComponent {
    KAVORI_CLASS(TControl, TComponent)
public:
    explicit TControl(TComponent* owner);
    ~TControl() override;

    // Left, Top, Width and Height: always stored; Cursor.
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
    // A disabled control, or one inside a disabled parent, gets no mouse or keyboard input.
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool value) { FEnabled = value; }
    bool EnabledWithParents() const;

    TAnchors Anchors() const { return FAnchors; }
    void SetAnchors(TAnchors value) { FAnchors = value; }
    TCursor Cursor() const { return FCursor; }
    virtual void SetCursor(TCursor value) { FCursor = value; }
    TCursor DragCursor() const { return FDragCursor; }
    void SetDragCursor(TCursor value) { FDragCursor = value; }
    TDragMode DragMode() const { return FDragMode; }
    void SetDragMode(TDragMode value) { FDragMode = value; }
    int32_t HelpContext() const { return FHelpContext; }
    void SetHelpContext(int32_t value) { FHelpContext = value; }
    const std::string& Hint() const { return FHint; }
    void SetHint(const std::string& value) { FHint = value; }
    // The menu is a reference: the control hears of its destruction and lets it go.
    TPopupMenu* PopupMenu() const { return FPopupMenu; }
    void SetPopupMenu(TPopupMenu* value);

    const TMouseEvent& OnMouseDown() const { return FOnMouseDown; }
    void SetOnMouseDown(const TMouseEvent& value) { FOnMouseDown = value; }
    const TMouseMoveEvent& OnMouseMove() const { return FOnMouseMove; }
    void SetOnMouseMove(const TMouseMoveEvent& value) { FOnMouseMove = value; }
    const TMouseEvent& OnMouseUp() const { return FOnMouseUp; }
    void SetOnMouseUp(const TMouseEvent& value) { FOnMouseUp = value; }
    const TMouseWheelEvent& OnMouseWheel() const { return FOnMouseWheel; }
    void SetOnMouseWheel(const TMouseWheelEvent& value) { FOnMouseWheel = value; }
    const TNotifyEvent& OnClick() const { return FOnClick; }
    void SetOnClick(const TNotifyEvent& value) { FOnClick = value; }
    const TNotifyEvent& OnDblClick() const { return FOnDblClick; }
    void SetOnDblClick(const TNotifyEvent& value) { FOnDblClick = value; }
    const TKeyEvent& OnKeyDown() const { return FOnKeyDown; }
    void SetOnKeyDown(const TKeyEvent& value) { FOnKeyDown = value; }
    const TKeyPressEvent& OnKeyPress() const { return FOnKeyPress; }
    void SetOnKeyPress(const TKeyPressEvent& value) { FOnKeyPress = value; }
    const TKeyEvent& OnKeyUp() const { return FOnKeyUp; }
    void SetOnKeyUp(const TKeyEvent& value) { FOnKeyUp = value; }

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
    // One step of the wheel at (x, y); true when a handler took it.
    virtual bool MouseWheel(TShiftState shift, int wheelDelta, int x, int y);
    virtual void Click() { FOnClick(this); }
    virtual void DblClick() { FOnDblClick(this); }
    virtual void KeyDown(uint16_t& key, TShiftState shift) { FOnKeyDown(this, key, shift); }
    virtual void KeyPressed(char& key) { FOnKeyPress(this, key); }
    virtual void KeyUp(uint16_t& key, TShiftState shift) { FOnKeyUp(this, key, shift); }
    void Notification(TComponent* component, TOperation operation) override;
    // After the bounds changed; windowed controls move their window here.
    virtual void BoundsChanged(bool resized);
    virtual void VisibleChanged() {}

    // The settings and events a control shows in form descriptions, for the descendants that
    // publish them, at the place of their stored order: Align, Anchors, DragCursor, DragMode,
    // Enabled, HelpContext, Hint, PopupMenu, Visible, then the events.
    template <class T>
    static void PublishControlProperties(TPublisher<T>& p) {
        p.Enum("Align", &T::Align, &T::SetAlign, kAlignNames, alNone);
        p.Set("Anchors", &T::Anchors, &T::SetAnchors, kAnchorKindNames,
              TAnchors{akLeft, akTop}.Bits());
        p.Integer("DragCursor", &T::DragCursor, &T::SetDragCursor, crDrag).IdentMap =
            &CursorIdents();
        p.Enum("DragMode", &T::DragMode, &T::SetDragMode, kDragModeNames, dmManual);
        p.Boolean("Enabled", &T::Enabled, &T::SetEnabled, true);
        p.Integer("HelpContext", &T::HelpContext, &T::SetHelpContext, 0);
        p.String("Hint", &T::Hint, &T::SetHint);
        p.Component("PopupMenu", &T::PopupMenu, &T::SetPopupMenu);
        p.Boolean("Visible", &T::Visible, &T::SetVisible, true);
        p.template Event<TNotifyEvent>("OnClick", &TControl::FOnClick);
        p.template Event<TNotifyEvent>("OnDblClick", &TControl::FOnDblClick);
        p.template Event<TDragDropEvent>("OnDragDrop", &TControl::FOnDragDrop);
        p.template Event<TDragOverEvent>("OnDragOver", &TControl::FOnDragOver);
        p.template Event<TStartDragEvent>("OnStartDrag", &TControl::FOnStartDrag);
        p.template Event<TEndDragEvent>("OnEndDrag", &TControl::FOnEndDrag);
        PublishMouseEvents(p);
        p.template Event<TContextPopupEvent>("OnContextPopup", &TControl::FOnContextPopup);
        PublishKeyEvents(p);
    }
    template <class T>
    static void PublishMouseEvents(TPublisher<T>& p) {
        p.template Event<TMouseEvent>("OnMouseDown", &TControl::FOnMouseDown);
        p.template Event<TMouseMoveEvent>("OnMouseMove", &TControl::FOnMouseMove);
        p.template Event<TMouseEvent>("OnMouseUp", &TControl::FOnMouseUp);
        p.template Event<TMouseWheelEvent>("OnMouseWheel", &TControl::FOnMouseWheel);
    }
    template <class T>
    static void PublishKeyEvents(TPublisher<T>& p) {
        p.template Event<TKeyEvent>("OnKeyDown", &TControl::FOnKeyDown);
        p.template Event<TKeyPressEvent>("OnKeyPress", &TControl::FOnKeyPress);
        p.template Event<TKeyEvent>("OnKeyUp", &TControl::FOnKeyUp);
    }

    TMouseEvent FOnMouseDown;
    TMouseMoveEvent FOnMouseMove;
    TMouseEvent FOnMouseUp;
    TMouseWheelEvent FOnMouseWheel;
    TNotifyEvent FOnClick, FOnDblClick;
    TKeyEvent FOnKeyDown, FOnKeyUp;
    TKeyPressEvent FOnKeyPress;
    // Published and streamed; no drag is started or dropped yet.
    TDragDropEvent FOnDragDrop;
    TDragOverEvent FOnDragOver;
    TStartDragEvent FOnStartDrag;
    TEndDragEvent FOnEndDrag;
    TContextPopupEvent FOnContextPopup;

private:
    friend class TWinControl;

    KAVORI_DECLARE_EXCEPTION(EInvalidOperation, Exception);  // a control used in a way it cannot be

    TWinControl* FParent = nullptr;
    int32_t FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
    TAlign FAlign = alNone;
    bool FVisible = true;
    bool FEnabled = true;
    TControlStyle FControlStyle;
    TAnchors FAnchors{akLeft, akTop};
    TCursor FCursor = crDefault;
    TCursor FDragCursor = crDrag;
    TDragMode FDragMode = dmManual;
    int32_t FHelpContext = 0;
    std::string FHint;
    TPopupMenu* FPopupMenu = nullptr;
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
    long EventMask = kExposureMask | kButtonPressMask | kButtonReleaseMask | kPointerMotionMask |
                     kKeyPressMask | kKeyReleaseMask;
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
    bool IsDoubleClick(const XEvent& event) const;
    void KeyEvent(const XEvent& event);
    bool IsAutoRepeatRelease(const XEvent& release);
    void WheelStep(const XEvent& event);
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
    int FLastPressX = 0, FLastPressY = 0;
    bool FClicked = false;  // a left press that a release inside the control makes a click
};

}  // namespace kavori
KAVORI_EXPORT_END
