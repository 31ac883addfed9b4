/*
 * Builds forms from stored descriptions, ties each to a top-level X window and runs the
 * application's message loop. A description must be registered under the class name before
 * CreateForm reads it into a new form; Loaded then scales the form to the screen's resolution.
 * Window events update the form's bounds or close it, and closing the main form ends the loop.
 * InitializeForms must run before the global Application and Screen are used, and FinalizeForms
 * takes them down again.
 */
#include "platform/Forms.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "platform/ScopeGuards.h"

namespace kavori {

// Null until InitializeForms has run.
TApplication* Application = nullptr;
TScreen* Screen = nullptr;

// ---- stored descriptions ---------------------------------------------------------------------

namespace {

// A local static is constructed on first use, so a registration made during static initialisation
// finds the map ready. std::less<> lets find take a string_view without building a string.
std::map<std::string, std::string, std::less<>>& FormDescriptions() {
    static std::map<std::string, std::string, std::less<>> descriptions;
    return descriptions;
}

// Rounds to nearest, halves away from zero, for a positive d: -11 * 120 / 96 is -13.75 and gives
// -14. The product is formed in 64 bits so that it cannot overflow int.
int MulDiv(int value, int m, int d) {
    return int((int64_t(value) * m + (value < 0 ? -d : d) / 2) / d);
}

}  // namespace

// A second registration under the same name replaces the first.
void RegisterFormDescription(std::string_view className, std::string stream) {
    FormDescriptions()[std::string(className)] = std::move(stream);
}

// The pointer refers to the string inside the map, whose nodes do not move when others are added.
const std::string* FindFormDescription(std::string_view className) {
    auto found = FormDescriptions().find(className);
    return found == FormDescriptions().end() ? nullptr : &found->second;
}

// ---- TForm
// ---------------------------------------------------------------------------------------

namespace {

// The title: WM_NAME in the encodings of the ICCCM (Latin-1 where the caption fits it, else
// compound text) and _NET_WM_NAME in UTF-8, which window managers read first.
void StoreTitle(Display* display, Window window, const std::string& caption) {
    char* list[] = {const_cast<char*>(caption.c_str())};
    XTextProperty name{};
    // A positive result only counts characters that could not be converted, and the property is
    // still usable; negative results are failures and take the XStoreName path. Xlib allocates
    // name.value, so it is freed here.
    if (Xutf8TextListToTextProperty(display, list, 1, XStdICCTextStyle, &name) >= Success) {
        XSetWMName(display, window, &name);
        XFree(name.value);
    } else {
        XStoreName(display, window, caption.c_str());
    }
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False),
                    XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(caption.data()), int(caption.size()));
}

// Whose window it is: WM_CLASS (the resource name, RESOURCE_NAME or else the program's name, and
// that name capitalised as the class), the machine and the process.
void StoreOwner(Display* display, Window window) {
    const char* resource = std::getenv("RESOURCE_NAME");
    std::string name = resource && *resource ? resource : program_invocation_short_name;
    std::string className = name;
    if (!className.empty())
        className[0] = char(std::toupper(static_cast<unsigned char>(className[0])));
    XClassHint classHint{name.data(), className.data()};
    XSetClassHint(display, window, &classHint);
    // One byte is held back from gethostname, so the zero-filled buffer stays terminated even if a
    // long name is cut off.
    char host[256] = {};
    char* hosts[] = {host};
    XTextProperty machine{};
    if (gethostname(host, sizeof host - 1) == 0 && XStringListToTextProperty(hosts, 1, &machine)) {
        XSetWMClientMachine(display, window, &machine);
        XFree(machine.value);
    }
    const long pid = getpid();  // format 32 takes longs
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
}

}  // namespace

// The form starts hidden. The frame margins are added to the bounds so that the client area comes
// to 320 by 240.
TForm::TForm(TComponent* owner) : TWinControl(owner), FFont(new TFont) {
    SetControlStyle({csCaptureMouse, csClickEvents, csDoubleClicks});
    FFont->OnChange = TNotifyEvent(this, &TForm::FontChanged);
    SetVisible(false);
    SetBounds(0, 0, 320 + kFormFrameLeft + kFormFrameRight, 240 + kFormFrameTop + kFormFrameBottom);
}

// The window and the components go while the object is still a whole TForm; in the base
// destructors, virtual calls would no longer reach its overrides. The font is deleted last, so it
// outlives both.
TForm::~TForm() {
    DestroyHandle();
    DestroyComponents();
    delete FFont;
}

void TForm::Publish(TPublisher<TForm>& p) {
    p.String("Caption", &TForm::Caption, &TForm::SetCaption);
    p.Integer("Color", &TForm::Color, &TForm::SetColor).IdentMap = &ColorIdents();
    p.Object("Font", &TForm::Font, &TForm::SetFont);
    p.Boolean("OldCreateOrder", &TForm::OldCreateOrder, &TForm::SetOldCreateOrder);
    // The default given here has to match the value the constructor sets.
    p.Boolean("Visible", &TForm::Visible, &TForm::SetVisible, false);
    p.Event<TNotifyEvent>("OnClick", &TForm::FOnClick);
    p.Event<TNotifyEvent>("OnDblClick", &TForm::FOnDblClick);
    PublishKeyEvents(p);
    PublishMouseEvents(p);
    p.Integer("PixelsPerInch", &TForm::PixelsPerInch, &TForm::SetPixelsPerInch);
    p.Integer("TextHeight", &TForm::TextHeight, &TForm::SetTextHeight);
}

// Without a window the caption is only kept; CreateWnd writes it out later.
void TForm::SetCaption(const std::string& value) {
    if (value == FCaption) return;
    FCaption = value;
    if (HandleAllocated()) StoreTitle(XDisplay(), Handle(), FCaption);
}

void TForm::FontChanged(TObject*) { Invalidate(); }

// Looks up the form's own class name only, without falling back to an ancestor's description.
void TForm::ReadDescription() {
    const std::string* stream = FindFormDescription(ClassName());
    if (stream == nullptr) throw EResNotFound(Format("Resource %s not found", ClassName()));
    TMemoryStream data;
    data.WriteBuffer(stream->data(), int64_t(stream->size()));
    // Writing left the position at the end; reading has to start at the first byte.
    data.SetPosition(0);
    ReadComponentFromStream(data, this);
}

// Scaled before the inherited Loaded lays the children out and shows the form, so that a form
// stored while shown appears at its scaled size.
void TForm::Loaded() {
    // A form stored at 96 and loaded on a 120 screen is scaled by 120 / 96. One with no positive
    // PixelsPerInch is left as it is.
    const int screenPixelsPerInch = Screen != nullptr ? Screen->PixelsPerInch() : 96;
    if (FPixelsPerInch > 0 && FPixelsPerInch != screenPixelsPerInch)
        ScaleBy(screenPixelsPerInch, FPixelsPerInch);
    TWinControl::Loaded();
}

// Scales by m / d: with 120 / 96 a child 100 wide becomes 125 wide. FPixelsPerInch is scaled as
// well, from 96 to 120, so the form then matches the screen and the same factor is not applied
// again by Loaded.
void TForm::ScaleBy(int m, int d) {
    if (m <= 0 || d <= 0 || m == d) return;
    for (int i = 0; i < ControlCount(); ++i) {
        TControl* c = Controls(i);
        c->SetBounds(MulDiv(c->Left(), m, d), MulDiv(c->Top(), m, d), MulDiv(c->Width(), m, d),
                     MulDiv(c->Height(), m, d));
    }
    SetClientWidth(MulDiv(ClientWidth(), m, d));
    SetClientHeight(MulDiv(ClientHeight(), m, d));
    // Resolution and height change together, so the size in points holds: -11 at 96 and -14 at 120
    // both give 8. Only SetHeight fires OnChange.
    FFont->SetPixelsPerInch(MulDiv(FFont->PixelsPerInch(), m, d));
    FFont->SetHeight(MulDiv(FFont->Height(), m, d));
    FTextHeight = MulDiv(FTextHeight, m, d);
    FPixelsPerInch = MulDiv(FPixelsPerInch, m, d);
}

// The form is hidden, not deleted, and can be shown again. The cast gives null when the owner is
// missing or is not the application, and then nothing is terminated.
void TForm::Close() {
    Hide();
    auto* application = dynamic_cast<TApplication*>(Owner());
    if (application != nullptr && application->MainForm() == this) application->Terminate();
}

// The form's bounds include the frame margins, while the X window covers just the client area.
// ConfigureFromServer does the reverse, so both must use the same margins.
void TForm::WindowBounds(int& x, int& y, int& width, int& height) const {
    x = Left() + kFormFrameLeft;
    y = Top() + kFormFrameTop;
    width = ClientWidth();
    height = ClientHeight();
}

void TForm::CreateParams(TCreateParams& params) {
    TWinControl::CreateParams(params);
    params.ParentWindow = XWindowSystem().RootXWindow();
    // Without this mask the server would not send the ConfigureNotify and ReparentNotify events
    // that HandleTopLevelEvent needs.
    params.EventMask |= StructureNotifyMask;
}

// The top-level window's title, owner, position hint and close request.
void TForm::CreateWnd() {
    TWinControl::CreateWnd();
    Display* display = XDisplay();
    const Window window = Handle();
    StoreTitle(display, window, FCaption);
    StoreOwner(display, window);
    XSizeHints hints{};
    // Marks position and size as chosen by the user, which asks the window manager to keep them
    // instead of placing the window itself.
    hints.flags = USPosition | USSize;
    WindowBounds(hints.x, hints.y, hints.width, hints.height);
    XSetWMNormalHints(display, window, &hints);
    // With this protocol set, the close box sends a ClientMessage; without it a window manager may
    // simply cut the client's connection.
    Atom deleteWindow = XWindowSystem().WMDeleteWindow();
    XSetWMProtocols(display, window, &deleteWindow, 1);
    // A new window is a child of the root until a ReparentNotify tells otherwise.
    FReparented = false;
}

// The form's window and those inside it are gone: the form is closed, as by the close box.
void TForm::XWindowDestroyed() {
    TWinControl::XWindowDestroyed();
    FReparented = false;
    Close();
}

void TForm::HandleTopLevelEvent(const XEvent& event) {
    switch (event.type) {
        case ClientMessage:
            if (event.xclient.message_type == XWindowSystem().WMProtocols() &&
                Atom(event.xclient.data.l[0]) == XWindowSystem().WMDeleteWindow())
                Close();
            return;
        case ReparentNotify:
            // A window manager that adds a frame makes the frame the parent. If the window is
            // later handed back to the root, the flag is cleared again.
            FReparented = event.xreparent.parent != XWindowSystem().RootXWindow();
            return;
        case ConfigureNotify:
            return ConfigureFromServer(event);
        default:
            return;
    }
}

// The size always; the position when it is in root coordinates (no window-manager frame, or a
// synthetic notice, which carries root coordinates).
void TForm::ConfigureFromServer(const XEvent& configureEvent) {
    const XConfigureEvent& event = configureEvent.xconfigure;
    int left = Left(), top = Top();
    // Inside a frame, a real event gives the position relative to that frame, so the old Left and
    // Top are kept.
    if (!FReparented || event.send_event) {
        left = event.x - kFormFrameLeft;
        top = event.y - kFormFrameTop;
    }
    SetBoundsFromServer(left, top, event.width + kFormFrameLeft + kFormFrameRight,
                        event.height + kFormFrameTop + kFormFrameBottom);
}

// ---- TScreen
// ---------------------------------------------------------------------------------------

int32_t TScreen::Width() const {
    // Without a display the size is reported as 0.
    Display* display = XWindowSystem().TryXDisplay();
    return display ? DisplayWidth(display, DefaultScreen(display)) : 0;
}

int32_t TScreen::Height() const {
    Display* display = XWindowSystem().TryXDisplay();
    return display ? DisplayHeight(display, DefaultScreen(display)) : 0;
}

int32_t TScreen::PixelsPerInch() const { return XWindowSystem().PixelsPerInch(); }

// ---- TApplication
// ----------------------------------------------------------------------------------

TApplication::~TApplication() { DestroyComponents(); }

void TApplication::Initialize() { XWindowSystem().XDisplay(); }

// The new form is owned by the application. The check on the class is what makes the static_cast
// below valid.
TForm* TApplication::CreateForm(TClass formClass, const std::function<void(TForm*)>& bind) {
    if (formClass == nullptr || !formClass->InheritsFrom(TForm::StaticClass()))
        throw EInvalidOperation(
            Format("%s is not a form class", formClass ? formClass->ClassName() : "nil"));
    auto* form = static_cast<TForm*>(formClass->Create(this));
    // Bound before the description is read, so that code running during loading already finds the
    // form through the caller's variable.
    if (bind) bind(form);
    // If reading throws, the caller's variable is cleared before the form is deleted, and the
    // exception goes on to the caller.
    TExitAction discard([&] {
        if (bind) bind(nullptr);
        delete form;
    });
    form->ReadDescription();
    discard.Dismiss();
    // The first form that loads successfully becomes the main form. FreeNotification has
    // Notification called when it is destroyed.
    if (FMainForm == nullptr) {
        FMainForm = form;
        FreeNotification(form);
    }
    return form;
}

void TApplication::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    // Keeps FMainForm from pointing at a deleted form; Run also stops on the null.
    if (operation == opRemove && component == FMainForm) FMainForm = nullptr;
}

void TApplication::HandleException(const Exception& error) {
    if (OnException) return OnException(this, error);
    std::fprintf(stderr, "%s\n", error.Message().c_str());
}

// Only the engine's Exception is caught and reported, after which the loop can go on; other C++
// exceptions pass through.
template <class F>
void TApplication::Guarded(F f) {
    try {
        f();
    } catch (const Exception& error) {
        HandleException(error);
    }
}

void TApplication::HandleMessage() {
    Guarded([] { XWindowSystem().HandleMessage(); });
}

void TApplication::ProcessMessages() {
    Guarded([] { XWindowSystem().ProcessMessages(); });
}

void TApplication::Run() {
    // Clears an earlier termination, so Run can be called again, but a Terminate made before Run
    // has no effect.
    FTerminated = false;
    if (FMainForm == nullptr) return;
    FMainForm->Show();
    while (!FTerminated && FMainForm != nullptr) HandleMessage();
}

// ---- unit
// ----------------------------------------------------------------------------------------

void InitializeForms() {
    RegisterClasses({TForm::StaticClass(), TPopupMenu::StaticClass()});
    Application = new TApplication(nullptr);
    Screen = new TScreen(nullptr);
}

// The application goes first because its destructor destroys the forms it owns, whose windows need
// the connection; that is closed last.
void FinalizeForms() {
    FreeAndClear(Application);
    FreeAndClear(Screen);
    XWindowSystem().Close();
}

}  // namespace kavori
