/*
 * Keeps controls nested inside one another, lays them out, gives windowed controls their X11
 * windows and turns X events into mouse and key calls. A change of geometry goes through SetBounds
 * to BoundsChanged, which moves the window, lets the parent realign an aligned control and then
 * realigns the control's own children; FAligning and FFromServer stop that path from feeding back
 * into itself. Windows are created on demand, a parent's before its children's, and are taken down
 * in the opposite order. While csLoading is set, layout and showing wait for Loaded. Input enters
 * at HandleXEvent and is dropped when the control or an ancestor is disabled.
 */
#include "platform/Controls.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/ScopeGuards.h"
#include "platform/VirtualKeys.h"

namespace kavori {

// An X event carries the state from just before it happened, so for a button event the button
// itself is missing on a press and still present on a release; MouseButtonEvent corrects that.
TShiftState ShiftStateOfMask(unsigned int state) {
    TShiftState shift;
    if (state & ShiftMask) shift.Include(ssShift);
    if (state & ControlMask) shift.Include(ssCtrl);
    if (state & Mod1Mask) shift.Include(ssAlt);
    if (state & Button1Mask) shift.Include(ssLeft);
    if (state & Button2Mask) shift.Include(ssMiddle);
    if (state & Button3Mask) shift.Include(ssRight);
    return shift;
}

namespace {

// Searched in both directions by CursorIdents, so each value and each name must appear once: the
// first match wins.
constexpr std::pair<TCursor, std::string_view> kCursorNames[] = {
    {crDefault, "crDefault"},     {crNone, "crNone"},           {crArrow, "crArrow"},
    {crCross, "crCross"},         {crIBeam, "crIBeam"},         {crSizeNESW, "crSizeNESW"},
    {crSizeNS, "crSizeNS"},       {crSizeNWSE, "crSizeNWSE"},   {crSizeWE, "crSizeWE"},
    {crUpArrow, "crUpArrow"},     {crHourGlass, "crHourGlass"}, {crDrag, "crDrag"},
    {crNoDrop, "crNoDrop"},       {crHSplit, "crHSplit"},       {crVSplit, "crVSplit"},
    {crMultiDrag, "crMultiDrag"}, {crSQLWait, "crSQLWait"},     {crNo, "crNo"},
    {crAppStart, "crAppStart"},   {crHelp, "crHelp"},           {crHandPoint, "crHandPoint"},
    {crSizeAll, "crSizeAll"},
};

}  // namespace

// A value or name missing from the table gives nullopt. Names are matched without regard to case
// but handed out in the table's spelling.
const TIntIdentMap& CursorIdents() {
    static const TIntIdentMap map{[](int64_t value) -> std::optional<std::string> {
                                      for (const auto& [cursor, name] : kCursorNames)
                                          if (cursor == value) return std::string(name);
                                      return std::nullopt;
                                  },
                                  [](std::string_view ident) -> std::optional<int64_t> {
                                      for (const auto& [cursor, name] : kCursorNames)
                                          if (SameText(name, ident)) return cursor;
                                      return std::nullopt;
                                  }};
    return map;
}

// ---- TControl
// ------------------------------------------------------------------------------------

TControl::TControl(TComponent* owner) : TComponent(owner) {}

// Leaving the parent's list here keeps the parent from laying out a deleted control; RemoveControl
// also lets the remaining siblings take over the space.
TControl::~TControl() {
    if (FParent != nullptr) FParent->RemoveControl(this);
}

void TControl::Publish(TPublisher<TControl>& p) {
    p.Integer("Left", &TControl::Left, &TControl::SetLeft);
    p.Integer("Top", &TControl::Top, &TControl::SetTop);
    p.Integer("Width", &TControl::Width, &TControl::SetWidth);
    p.Integer("Height", &TControl::Height, &TControl::SetHeight);
    p.Integer("Cursor", &TControl::Cursor, &TControl::SetCursor, crDefault).IdentMap =
        &CursorIdents();
}

bool TControl::EnabledWithParents() const {
    for (const TControl* c = this; c != nullptr; c = c->Parent())
        if (!c->Enabled()) return false;
    return true;
}

// The free-notification link is what clears FPopupMenu when the menu is deleted first, so it must
// move with the pointer: the old menu is unlinked before the new one is linked.
void TControl::SetPopupMenu(TPopupMenu* value) {
    if (value == FPopupMenu) return;
    if (FPopupMenu != nullptr) FPopupMenu->RemoveFreeNotification(this);
    FPopupMenu = value;
    if (FPopupMenu != nullptr) FPopupMenu->FreeNotification(this);
}

// The notice may come from the destructor of TComponent, when the derived part of the component is
// already gone, so the pointer is only compared and not used.
void TControl::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    if (operation == opRemove && component == FPopupMenu) FPopupMenu = nullptr;
}

// The window was created inside the old parent's window, so it is destroyed before the move;
// InsertControl creates a new one if the new parent has its window. RemoveControl clears FParent,
// so a null parent simply leaves the control without one.
void TControl::SetParent(TWinControl* parent) {
    if (parent == FParent) return;
    if (parent == this) throw EInvalidOperation("A control cannot be its own parent");
    if (auto* self = dynamic_cast<TWinControl*>(this)) self->DestroyHandle();
    if (FParent != nullptr) FParent->RemoveControl(this);
    if (parent != nullptr) parent->InsertControl(this);
}

TComponent* TControl::GetParentComponent() const { return FParent; }

// A parent that is not a windowed control is ignored, and the control keeps the parent it has.
void TControl::SetParentComponent(TComponent* parent) {
    if (auto* winControl = dynamic_cast<TWinControl*>(parent)) SetParent(winControl);
}

// Negative sizes become 0, so a width of -3 is stored as 0. Unchanged bounds return early, which
// ends the chain of layout calls once everything is in place. The fields are set before
// BoundsChanged because the layout and window code it calls reads them.
void TControl::SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (left == FLeft && top == FTop && width == FWidth && height == FHeight) return;
    const bool resized = width != FWidth || height != FHeight;
    FLeft = left;
    FTop = top;
    FWidth = width;
    FHeight = height;
    BoundsChanged(resized);
}

// When the parent itself is setting these bounds during its layout, its FAligning flag turns this
// call into nothing.
void TControl::BoundsChanged(bool) {
    if (FParent != nullptr && FAlign != alNone) FParent->AlignControls();
}

// A control switched to alNone keeps the bounds its last alignment gave it, while its siblings are
// laid out again without it.
void TControl::SetAlign(TAlign value) {
    if (value == FAlign) return;
    FAlign = value;
    if (FParent != nullptr) FParent->AlignControls();
}

// The layout skips invisible controls, so hiding one gives its space to its siblings and showing
// it takes the space back.
void TControl::SetVisible(bool value) {
    if (value == FVisible) return;
    FVisible = value;
    VisibleChanged();
    if (FParent != nullptr) FParent->AlignControls();
}

void TControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    FOnMouseDown(this, button, shift, x, y);
}

void TControl::MouseMove(TShiftState shift, int x, int y) { FOnMouseMove(this, shift, x, y); }

void TControl::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    FOnMouseUp(this, button, shift, x, y);
}

// A step no handler takes goes to the parent, at the same place in its client coordinates.
bool TControl::MouseWheel(TShiftState shift, int wheelDelta, int x, int y) {
    bool handled = false;
    FOnMouseWheel(this, shift, wheelDelta, TPoint{x, y}, handled);
    if (handled || FParent == nullptr) return handled;
    // Adding this control's position converts client coordinates to the parent's: a step at (10,
    // 20) in a child at (30, 40) reaches the parent at (40, 60).
    return static_cast<TControl*>(FParent)->MouseWheel(shift, wheelDelta, x + FLeft, y + FTop);
}

// ---- TWinControl: children and layout ----------------------------------------------------------

TWinControl::TWinControl(TComponent* owner) : TControl(owner) {}

// Owned components must go here and not in the base destructor: an owned child control removes
// itself from FControls as it dies, and that list must still exist. The controls left after that
// belong to other owners and are only detached; calling RemoveControl for them would change the
// list during the walk.
TWinControl::~TWinControl() {
    DestroyHandle();
    DestroyComponents();
    for (TControl* control : FControls) control->FParent = nullptr;
    FControls.clear();
}

TControl* TWinControl::Controls(int index) const {
    if (index < 0 || index >= ControlCount())
        throw EListError(Format("List index out of bounds (%d)", index));
    return FControls[size_t(index)];
}

// FParent is set before the window is created, since CreateParams asks the parent for its window,
// and the layout runs first so that the window starts with its aligned bounds. If this control has
// no window yet, the child's is created later by CreateHandle.
void TWinControl::InsertControl(TControl* control) {
    FControls.push_back(control);
    control->FParent = this;
    AlignControls();
    if (auto* winControl = dynamic_cast<TWinControl*>(control); winControl && HandleAllocated())
        winControl->HandleNeeded();
}

// Does not touch the control's window; SetParent destroys that beforehand.
void TWinControl::RemoveControl(TControl* control) {
    std::erase(FControls, control);
    control->FParent = nullptr;
    AlignControls();
}

// Hands out child controls owned by the root in list order; the inherited call then adds, when
// this is the root, its owned components without a parent. The procedure must not add or remove
// child controls, as that would invalidate the walk.
void TWinControl::GetChildren(const TGetChildProc& proc, TComponent* root) {
    for (TControl* control : FControls)
        if (control->Owner() == root) proc(control);
    TComponent::GetChildren(proc, root);
}

// The inherited call comes first because it clears csLoading, without which AlignControls would
// return at once. The window is shown or hidden last, when the children have their places.
void TWinControl::Loaded() {
    TControl::Loaded();
    AlignControls();
    if (std::exchange(FVisibleChangedWhileLoading, false)) ShowOrHideWindow();
}

// Each aligned child takes the whole width (top, bottom) or the remaining height (left, right)
// at its side of the space left by the ones before it; alClient children take what remains.
void TWinControl::AlignControls() {
    // Setting a child's bounds calls back into this method through the child's BoundsChanged; the
    // flag cuts that recursion off.
    if (FAligning || ComponentState().Contains(csLoading)) return;
    FAligning = true;
    // These four edges enclose the space still free. In a client area of 200 by 100, an alTop
    // child 20 high gets (0, 0, 200, 20), an alLeft child 50 wide then gets (0, 20, 50, 80), and
    // an alClient child gets (50, 20, 150, 80).
    int left = 0, top = 0, right = ClientWidth(), bottom = ClientHeight();
    // One pass per alignment makes top and bottom children claim the full width before left and
    // right ones share the height, whatever their order in the list. Within a pass, list order
    // decides who lies nearer the edge.
    for (TAlign align : {alTop, alBottom, alLeft, alRight, alClient}) {
        for (TControl* c : FControls) {
            if (c->FAlign != align || !c->FVisible) continue;
            // Children larger than the client area can push the edges past each other; the size
            // left for later ones is then 0 rather than negative.
            const int width = std::max(right - left, 0), height = std::max(bottom - top, 0);
            switch (align) {
                case alTop:
                    c->SetBounds(left, top, width, c->FHeight);
                    top += c->FHeight;
                    break;
                case alBottom:
                    // The edge moves first because it becomes the child's top: with bottom at 100
                    // and a height of 30, the child is placed at 70.
                    bottom -= c->FHeight;
                    c->SetBounds(left, bottom, width, c->FHeight);
                    break;
                case alLeft:
                    c->SetBounds(left, top, c->FWidth, height);
                    left += c->FWidth;
                    break;
                case alRight:
                    right -= c->FWidth;
                    c->SetBounds(right, top, c->FWidth, height);
                    break;
                default:
                    c->SetBounds(left, top, width, height);
                    break;
            }
        }
    }
    FAligning = false;
}

// The server already has these bounds, so the flag keeps BoundsChanged from sending them back as a
// new request. The guard clears it even if a handler throws. Children have flags of their own and
// still send theirs.
void TWinControl::SetBoundsFromServer(int32_t left, int32_t top, int32_t width, int32_t height) {
    FFromServer = true;
    TExitAction clearFromServer([this]() noexcept { FFromServer = false; });
    SetBounds(left, top, width, height);
}

void TWinControl::BoundsChanged(bool resized) {
    if (HandleAllocated() && !FFromServer) {
        int x, y, width, height;
        WindowBounds(x, y, width, height);
        // X rejects windows of zero width or height, so a control of size 0 keeps a window one
        // pixel large while its own fields stay 0.
        XMoveResizeWindow(XDisplay(), FHandle, x, y, unsigned(std::max(width, 1)),
                          unsigned(std::max(height, 1)));
    }
    TControl::BoundsChanged(resized);
    // A mere move leaves the children where they are. After a resize they are aligned before
    // Resize is called, so that it finds them in their new places.
    if (!resized) return;
    AlignControls();
    Resize();
    Invalidate();  // a resized window is painted whole
}

// The window takes the size of the client area, not Width and Height. CreateParams and
// BoundsChanged both use this, so creating and moving a window agree.
void TWinControl::WindowBounds(int& x, int& y, int& width, int& height) const {
    x = Left();
    y = Top();
    width = ClientWidth();
    height = ClientHeight();
}

// ---- TWinControl: the window --------------------------------------------------------------------

Window TWinControl::Handle() {
    HandleNeeded();
    return FHandle;
}

void TWinControl::HandleNeeded() {
    if (HandleAllocated()) return;
    // Climbs to the topmost ancestor without a window. Creating that one creates this window too,
    // hence the second check below; if the parent already had its window, this one is created
    // here.
    if (Parent() != nullptr) Parent()->HandleNeeded();
    if (!HandleAllocated()) CreateHandle();  // the parent creates its children's windows
}

// The window, then the windows of the windowed children, then the window is shown.
void TWinControl::CreateHandle() {
    CreateWnd();
    for (TControl* control : FControls)
        if (auto* winControl = dynamic_cast<TWinControl*>(control);
            winControl && !winControl->HandleAllocated())
            winControl->CreateHandle();
    // Children are mapped while their parent is still unmapped, so the whole tree appears together
    // when the parent is mapped last.
    if (Visible()) XMapWindow(XDisplay(), FHandle);
}

void TWinControl::CreateParams(TCreateParams& params) {
    WindowBounds(params.X, params.Y, params.Width, params.Height);
    params.ParentWindow = Parent() != nullptr ? Parent()->Handle() : XWindowSystem().RootXWindow();
    params.EraseBackground = !ControlStyle().Contains(csOpaque);
    params.BackgroundColor = FColor;
}

void TWinControl::CreateWnd() {
    TCreateParams params;
    CreateParams(params);
    Display* display = XDisplay();
    XSetWindowAttributes attributes{};
    unsigned long mask = CWEventMask | CWBackPixmap;
    attributes.event_mask = params.EventMask;
    // Without a background the server leaves uncovered areas unpainted, so they do not flash
    // before painting; windows that erase get their colour further down.
    attributes.background_pixmap = None;
    auto* visual = reinterpret_cast<Visual*>(params.WindowVisual);
    // A window whose visual differs from its parent's needs its own colormap and border pixel;
    // with the inherited defaults the server would refuse it with BadMatch.
    if (visual != nullptr) {
        FColormap = XCreateColormap(display, XWindowSystem().RootXWindow(), visual, AllocNone);
        attributes.colormap = FColormap;
        attributes.border_pixel = 0;
        mask |= CWColormap | CWBorderPixel;
    }
    FErase = params.EraseBackground;
    FHandle = XCreateWindow(
        display, params.ParentWindow, params.X, params.Y, unsigned(std::max(params.Width, 1)),
        unsigned(std::max(params.Height, 1)), 0, visual ? params.Depth : int(CopyFromParent),
        InputOutput, visual ? visual : CopyFromParent, mask, &attributes);
    if (FHandle == 0) throw EOSError("Cannot create a window", 0);
    XWindowSystem().Register(FHandle, this);  // before its first request that can fail
    // BackgroundPixel reads FColor and asks the existing window for its visual and colormap, so it
    // can only run after both are set.
    FColor = params.BackgroundColor;
    if (FErase) XSetWindowBackground(display, FHandle, BackgroundPixel());
}

// Black for a window the server no longer has (another client destroyed it or its parent).
unsigned long TWinControl::BackgroundPixel() {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(XDisplay(), FHandle, &attributes)) return 0;
    // The pixel value depends on the visual, so the window's own visual and colormap are used
    // rather than the screen's defaults.
    return ColorToPixel(XDisplay(), reinterpret_cast<TXVisual*>(attributes.visual),
                        attributes.colormap, FColor);
}

// Destroying a window on the server takes its subwindows along, which would leave the children
// with handles to windows that are gone. They are therefore taken down first, each through its own
// DestroyWnd.
void TWinControl::DestroyHandle() {
    if (FHandle == 0) return;
    for (TControl* control : FControls)
        if (auto* winControl = dynamic_cast<TWinControl*>(control)) winControl->DestroyHandle();
    DestroyWnd();
}

void TWinControl::DestroyWnd() {
    if (FHandle == 0) return;
    // Called while FHandle is still valid, so cleanup that needs the window can use it. The
    // colormap is freed only after the window that uses it.
    DestroyingWindow();
    XWindowSystem().DestroyWindow(FHandle);
    if (FColormap != 0) XFreeColormap(XDisplay(), FColormap);
    FColormap = 0;
    FHandle = 0;
}

// The server destroys the windows of a connection that closes: they are only forgotten.
void TWinControl::XWindowLost() {
    DestroyingWindow();
    FColormap = 0;
    FHandle = 0;
}

// The server has already removed this window and its subwindows, so no destroy request is sent.
// The children's windows are reported first, and the colormap is still freed because it is a
// separate resource that does not go with the window.
void TWinControl::XWindowDestroyed() {
    for (TControl* control : FControls)
        if (auto* winControl = dynamic_cast<TWinControl*>(control);
            winControl && winControl->HandleAllocated())
            XWindowSystem().WindowDestroyed(winControl->FHandle);
    DestroyingWindow();
    if (FColormap != 0) XFreeColormap(XDisplay(), FColormap);
    FColormap = 0;
    FHandle = 0;
}

// Makes changed creation parameters take effect, since CreateParams runs again. The children's
// windows are destroyed and created anew as well; a control without a window needs nothing.
void TWinControl::RecreateWnd() {
    if (!HandleAllocated()) return;
    DestroyHandle();
    HandleNeeded();
}

bool TWinControl::Showing() const {
    for (const TWinControl* c = this; c != nullptr; c = c->Parent())
        if (!c->Visible() || !c->HandleAllocated()) return false;
    return true;
}

void TWinControl::SetColor(TColor value) {
    if (value == FColor) return;
    FColor = value;
    if (!HandleAllocated()) return;
    // Changing the background does not alter pixels already on screen, so the control is
    // invalidated as well. Before the window exists, storing the colour is enough, as CreateParams
    // picks it up.
    if (FErase) XSetWindowBackground(XDisplay(), FHandle, BackgroundPixel());
    Invalidate();
}

void TWinControl::Invalidate() {
    if (Showing()) XWindowSystem().Invalidate(FHandle);
}

// A control being read keeps its window as it is until Loaded, so that a form stored while
// shown appears once it has its size and its children, not midway through its description.
void TWinControl::VisibleChanged() {
    // Only the fact of a change is recorded; Loaded acts on the value Visible has by then, so
    // several changes cost one update.
    if (ComponentState().Contains(csLoading))
        FVisibleChangedWhileLoading = true;
    else
        ShowOrHideWindow();
}

void TWinControl::ShowOrHideWindow() {
    if (HandleAllocated()) {
        if (Visible())
            XMapWindow(XDisplay(), FHandle);
        else
            XUnmapWindow(XDisplay(), FHandle);
    } else if (Visible() && (Parent() == nullptr || Parent()->HandleAllocated())) {
        // No mapping is needed here because CreateHandle maps a visible control. If the parent has
        // no window yet, nothing happens now and the parent's CreateHandle creates this one later.
        HandleNeeded();
    }
}

// ---- TWinControl: events ------------------------------------------------------------------------

void TWinControl::PaintXWindow() {
    if (!Showing()) return;
    if (FErase) XClearWindow(XDisplay(), FHandle);
    Paint();
}

void TWinControl::HandleXEvent(const XEvent& event) {
    switch (event.type) {
        case ButtonPress:
        case ButtonRelease:
            // Input for a disabled control is swallowed and not passed on to the parent.
            if (EnabledWithParents()) MouseButtonEvent(event);
            return;
        case MotionNotify:
            if (EnabledWithParents())
                MouseMove(ShiftStateOfMask(event.xmotion.state), event.xmotion.x, event.xmotion.y);
            return;
        case KeyPress:
        case KeyRelease:
            if (EnabledWithParents()) KeyEvent(event);
            return;
        default:
            return HandleTopLevelEvent(event);
    }
}

void TWinControl::HandleTopLevelEvent(const XEvent&) {}

namespace {

// Buttons 1, 2 and 3 are the left, middle and right buttons; others (wheels) are no buttons.
bool MouseButtonOf(unsigned int button, TMouseButton& result, TShiftStateFlag& flag) {
    switch (button) {
        case Button1:
            result = mbLeft;
            flag = ssLeft;
            return true;
        case Button2:
            result = mbMiddle;
            flag = ssMiddle;
            return true;
        case Button3:
            result = mbRight;
            flag = ssRight;
            return true;
        default:
            // Both results stay unset here, so the caller must test the return value before using
            // them.
            return false;
    }
}

}  // namespace

// Both limits are inclusive. A remembered button of 0 matches no press, as X numbers buttons from
// 1.
bool TWinControl::IsDoubleClick(const XEvent& pressEvent) const {
    const XButtonEvent& event = pressEvent.xbutton;
    return event.button == FLastPressButton && event.time - FLastPressTime <= kDoubleClickTime &&
           std::abs(event.x - FLastPressX) <= kDoubleClickDistance &&
           std::abs(event.y - FLastPressY) <= kDoubleClickDistance;
}

// The shift state of a press holds the pressed button, that of a release no longer does. With
// click events, a left press and a release inside the client area make a click; the second
// press of a double click fires OnDblClick before OnMouseDown, and its release no click.
void TWinControl::MouseButtonEvent(const XEvent& buttonEvent) {
    const XButtonEvent& event = buttonEvent.xbutton;
    TMouseButton button;
    TShiftStateFlag flag;
    if (!MouseButtonOf(event.button, button, flag)) {
        if (event.type == ButtonPress) WheelStep(buttonEvent);
        return;
    }
    const bool clickEvents = ControlStyle().Contains(csClickEvents);
    TShiftState shift = ShiftStateOfMask(event.state);
    if (event.type == ButtonRelease) {
        shift.Exclude(flag);
        // The flag is cleared by every left release, inside or outside the window, so a press can
        // yield at most one click.
        const bool clicked = button == mbLeft && std::exchange(FClicked, false);
        MouseUp(button, shift, event.x, event.y);
        // The server keeps sending events to the window where the button went down, so the release
        // may lie outside it, even at negative coordinates. With a client width of 100, x = 99
        // clicks and x = 100 does not.
        if (clicked && event.x >= 0 && event.y >= 0 && event.x < ClientWidth() &&
            event.y < ClientHeight())
            Click();
        return;
    }
    shift.Include(flag);
    // Must be computed before the fields below are overwritten, since it compares this press with
    // the previous one.
    const bool doubleClick = IsDoubleClick(buttonEvent);
    if (doubleClick) {
        shift.Include(ssDouble);
        FLastPressButton = 0;  // a third press starts a new click
    } else {
        FLastPressButton = event.button;
    }
    FLastPressTime = event.time;
    FLastPressX = event.x;
    FLastPressY = event.y;
    if (button == mbLeft) FClicked = clickEvents && !doubleClick;
    if (button == mbLeft && doubleClick && clickEvents) DblClick();
    MouseDown(button, shift, event.x, event.y);
}

// Buttons 4 and 5 are the wheel's steps away from the user and towards the user.
void TWinControl::WheelStep(const XEvent& buttonEvent) {
    const XButtonEvent& event = buttonEvent.xbutton;
    // Further buttons, such as those of a horizontal wheel, are ignored. A step away from the user
    // gives a positive delta, a step back a negative one.
    if (event.button != Button4 && event.button != Button5) return;
    MouseWheel(ShiftStateOfMask(event.state), event.button == Button4 ? kWheelDelta : -kWheelDelta,
               event.x, event.y);
}

// The key is that of the key symbol at the key's first level, whatever the modifiers, except
// on the keypad, whose symbols follow Num Lock; the character is the one the keyboard mapping
// gives (one byte, Latin-1), which a press fires OnKeyPress with. A release that the server's
// auto-repeat sends right before the next press of the same key is no release: a held key
// repeats OnKeyDown (and OnKeyPress) alone.
void TWinControl::KeyEvent(const XEvent& keyEvent) {
    // XLookupString takes a pointer to a modifiable event, hence the copy.
    XKeyEvent event = keyEvent.xkey;
    char text[8] = {};
    KeySym typed = NoSymbol;
    const int length = XLookupString(&event, text, sizeof text, &typed, nullptr);
    const bool keypad = IsKeypadKey(typed) != 0;
    // The first level gives the symbol for "a" with or without Shift, so the key code stays the
    // same. On the keypad the typed symbol is used, so one key yields a digit or End depending on
    // Num Lock.
    uint16_t key = VirtualKeyOfKeySym(keypad ? typed : XLookupKeysym(&event, 0));
    const TShiftState shift = ShiftStateOfMask(event.state);
    if (event.type == KeyRelease) {
        if (IsAutoRepeatRelease(keyEvent)) return;
        if (key != 0) KeyUp(key, shift);
        return;
    }
    if (key != 0) KeyDown(key, shift);
    // Keys such as the arrows produce no text and end here. A character is passed on even if its
    // key has no virtual code, and after KeyDown.
    if (length == 1) {
        char character = text[0];
        KeyPressed(character);
    }
}

bool TWinControl::IsAutoRepeatRelease(const XEvent& release) {
    Display* display = XDisplay();
    // XPeekEvent blocks on an empty queue, so the queue is checked first, after reading what has
    // already arrived. With nothing waiting, the release counts as real.
    if (XEventsQueued(display, QueuedAfterReading) == 0) return false;
    XEvent next;
    XPeekEvent(display, &next);
    // Auto-repeat gives the release and the following press the same time stamp, which tells them
    // from a quick second press. Peeking leaves the press in the queue to be handled as usual.
    return next.type == KeyPress && next.xkey.window == release.xkey.window &&
           next.xkey.keycode == release.xkey.keycode && next.xkey.time == release.xkey.time;
}

}  // namespace kavori
