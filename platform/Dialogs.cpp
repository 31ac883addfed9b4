/*
 * Runs small modal dialogs drawn directly with Xlib and supplies the program's replaceable dialog
 * provider. TXDialogs turns each request into a TDialogContent, and TXDialog shows it: Execute
 * creates the window, makes it the modal one and pumps messages until Finish sets FDone. Key
 * presses and clicks change the input, the selection and the refusal text, then invalidate the
 * window, and PaintXWindow redraws everything from that state. Painting and hit testing share the
 * same layout functions, so a change to one of these moves both the picture and the clickable
 * areas. An edited value reaches the caller only through RunInputDialog, after a confirmation that
 * passed the optional check.
 */
#include "platform/Dialogs.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <sstream>
#include <vector>

#include "platform/ScopeGuards.h"
#include "platform/TypInfo.h"
#include "platform/XWindowSystem.h"

namespace kavori {

namespace {

// Sizes in pixels, except kListRows and kLineLimit, which count rows and characters.
constexpr int kDialogWidth = 400;
constexpr int kMargin = 12;
constexpr int kButtonWidth = 80;
constexpr int kButtonHeight = 24;
constexpr int kListRows = 8;
// Only typing is held to this limit; an initial text or a picked choice may be longer and is kept
// whole.
constexpr int kLineLimit = 1024;  // characters of the input line

// Blank lines inside the text are kept, while a final newline adds none: "a\n\nb\n" gives "a", ""
// and "b". Empty text still gives one empty line, so the layout has a row for it.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream input(text);
    for (std::string line; std::getline(input, line);) lines.push_back(line);
    if (lines.empty()) lines.emplace_back();
    return lines;
}

// What a dialog shows: text lines, optionally an input line and a list of choices, and the OK
// button (with Cancel when the dialog can be cancelled).
struct TDialogContent {
    std::string Caption;
    std::vector<std::string> Lines;
    // Also reserves the height of the input box in ListTop; without it typed characters are
    // ignored.
    bool HasInput = false;
    bool CanCancel = false;
    std::string Input;
    std::vector<std::string> Choices;  // clicking or selecting one puts it in the input
    // When set, it runs on each attempt to confirm, and ButtonTop reserves a line above the
    // buttons for its answer.
    std::function<std::string(const std::string&)> Check;  // a refusal text, empty: accepted
};

// One modal dialog window. Return or OK confirms, Escape or Cancel (or the window manager's
// close request) cancels; typing edits the input line, whose first key replaces the initial
// text; Up and Down move through the choices.
class TXDialog : public TXWindowClient {
public:
    explicit TXDialog(TDialogContent content) : FContent(std::move(content)) {}

    // True when confirmed.
    bool Execute();
    const std::string& Input() const { return FContent.Input; }

private:
    void Create();
    void Destroy();
    void HandleXEvent(const XEvent& event) override;
    void PaintXWindow() override;
    void XWindowDestroyed() override;
    void KeyPressed(XKeyEvent event);
    void Clicked(int x, int y, Time time);
    void Finish(bool confirmed);
    void Select(int index);
    // The fallback of 15 goes with the ascent of 11 and the character width of 6 used elsewhere
    // when the font could not be loaded; change them together.
    int LineHeight() const { return FFont ? FFont->ascent + FFont->descent + 2 : 15; }
    int InputTop() const { return kMargin + int(FContent.Lines.size()) * LineHeight() + 6; }
    // The input box is LineHeight() + 6 high, so the 12 leaves 6 pixels between it and the list.
    int ListTop() const { return InputTop() + (FContent.HasInput ? LineHeight() + 12 : 0); }
    int ButtonTop() const;
    // Counts buttons from the right edge: index 0 starts at 400 - 12 - 88 + 8 = 308 and ends at
    // 388, index 1 starts at 220 and ends at 300, which leaves a gap of 8.
    int ButtonLeft(int index) const {
        return kDialogWidth - kMargin - (index + 1) * (kButtonWidth + 8) + 8;
    }
    void DrawText(int x, int y, const std::string& text);

    TDialogContent FContent;
    Display* FDisplay = nullptr;
    Window FWindow = 0;
    GC FGC = nullptr;
    XFontStruct* FFont = nullptr;
    bool FDone = false;
    bool FConfirmed = false;
    // While set, the next typed character or BackSpace discards the whole input instead of editing
    // its end.
    bool FReplaceOnType = true;
    // -1 until a choice is selected; both Up and Down then lead to the first one, as Select clamps
    // the index.
    int FSelected = -1;
    // Index of the choice in the top row of the list; Select moves it to keep the selection in
    // sight.
    int FFirstChoice = 0;
    std::string FRefusal;
    Time FLastClick = 0;
};

// Adds up the parts that are present. With one text line, input, choices, a check and the fallback
// line height of 15, the input starts at 33, the list at 60 and the buttons at 60 + 128 + 15 + 8 =
// 211.
int TXDialog::ButtonTop() const {
    int top = ListTop();
    if (!FContent.Choices.empty()) top += kListRows * LineHeight() + 8;
    if (FContent.Check) top += LineHeight();
    return top + 8;
}

bool TXDialog::Execute() {
    Create();
    TXWindowSystem& system = XWindowSystem();
    // Remembered so that a dialog opened on top of another gives the modal role back to it when it
    // closes.
    const Window previousModal = system.ModalWindow();
    system.SetModalWindow(FWindow);
    // Declared only after Create has succeeded in making the window; it hands the modal role back
    // before the window goes away.
    TExitAction close([&] {
        system.SetModalWindow(previousModal);
        Destroy();
    });
    while (!FDone) system.HandleMessage();
    return FConfirmed;
}

void TXDialog::Create() {
    TXWindowSystem& system = XWindowSystem();
    FDisplay = system.XDisplay();
    const int screen = system.ScreenNumber();
    // The font has to be loaded before ButtonTop() is asked for the height, because the line
    // height depends on it. A null result is allowed: the graphics context then keeps its default
    // font.
    FFont = XLoadQueryFont(FDisplay, "fixed");
    const int height = ButtonTop() + kButtonHeight + kMargin;
    const int x = std::max(0, (DisplayWidth(FDisplay, screen) - kDialogWidth) / 2);
    const int y = std::max(0, (DisplayHeight(FDisplay, screen) - height) / 2);
    FWindow = XCreateSimpleWindow(
        FDisplay, system.RootXWindow(), x, y, kDialogWidth, unsigned(height), 1,
        BlackPixel(FDisplay, screen),
        ColorToPixel(FDisplay, reinterpret_cast<TXVisual*>(DefaultVisual(FDisplay, screen)),
                     DefaultColormap(FDisplay, screen), 0xC8D0D4));
    // StructureNotifyMask brings the MapNotify on which HandleXEvent takes the focus.
    XSelectInput(FDisplay, FWindow,
                 ExposureMask | KeyPressMask | ButtonPressMask | StructureNotifyMask);
    XStoreName(FDisplay, FWindow, FContent.Caption.c_str());
    // A local copy, because XSetWMProtocols wants the address of an array of atoms. With this
    // protocol set, the window manager sends a ClientMessage on a close request instead of ending
    // the connection.
    Atom deleteWindow = system.WMDeleteWindow();
    XSetWMProtocols(FDisplay, FWindow, &deleteWindow, 1);
    XSizeHints hints{};
    hints.flags = PPosition | PMinSize | PMaxSize;
    hints.x = x;
    hints.y = y;
    // Equal minimum and maximum sizes ask the window manager for a fixed size; the layout is not
    // recomputed for a resized window.
    hints.min_width = hints.max_width = kDialogWidth;
    hints.min_height = hints.max_height = height;
    XSetWMNormalHints(FDisplay, FWindow, &hints);
    FGC = XCreateGC(FDisplay, FWindow, 0, nullptr);
    if (FFont) XSetFont(FDisplay, FGC, FFont->fid);
    // Registered before mapping, so the events that mapping causes already have a client to go to.
    system.Register(FWindow, this);
    XMapRaised(FDisplay, FWindow);
}

void TXDialog::Destroy() {
    if (FGC) XFreeGC(FDisplay, FGC);
    if (FFont) XFreeFont(FDisplay, FFont);
    FGC = nullptr;
    FFont = nullptr;
    XWindowSystem().DestroyWindow(FWindow);
    FWindow = 0;
    // Sends the buffered requests now, so the dialog disappears even if the program does not
    // return to its event loop soon.
    XFlush(FDisplay);
}

void TXDialog::HandleXEvent(const XEvent& event) {
    switch (event.type) {
        // X rejects setting the focus on a window that is not viewable, so this waits for the map
        // notice instead of following XMapRaised directly.
        case MapNotify:
            // Input goes to the dialog while it is open.
            XSetInputFocus(FDisplay, FWindow, RevertToParent, CurrentTime);
            return;
        case KeyPress:
            return KeyPressed(event.xkey);
        case ButtonPress:
            if (event.xbutton.button == Button1)
                Clicked(event.xbutton.x, event.xbutton.y, event.xbutton.time);
            return;
        case ClientMessage:
            if (Atom(event.xclient.data.l[0]) == XWindowSystem().WMDeleteWindow()) Finish(false);
            return;
        default:
            return;
    }
}

// Another client destroyed the window: the dialog is cancelled.
void TXDialog::XWindowDestroyed() {
    // The id no longer names a window. Finish(false) skips the check and the repaint, so it does
    // not need one.
    FWindow = 0;
    Finish(false);
}

void TXDialog::Finish(bool confirmed) {
    // Cancelling bypasses the check. A refusal leaves FDone false, so the loop in Execute goes on
    // and the user can correct the input.
    if (confirmed && FContent.Check) {
        FRefusal = FContent.Check(FContent.Input);
        if (!FRefusal.empty()) return XWindowSystem().Invalidate(FWindow);
    }
    FConfirmed = confirmed;
    FDone = true;
}

void TXDialog::Select(int index) {
    if (FContent.Choices.empty()) return;
    FSelected = std::clamp(index, 0, int(FContent.Choices.size()) - 1);
    if (FSelected < FFirstChoice) FFirstChoice = FSelected;
    // Scrolls just far enough: with the top row at 0, selecting index 10 makes it 10 - 8 + 1 = 3,
    // and rows 3 to 10 show.
    if (FSelected >= FFirstChoice + kListRows) FFirstChoice = FSelected - kListRows + 1;
    FContent.Input = FContent.Choices[size_t(FSelected)];
    // Typing after picking a choice starts a new text rather than appending to the picked one.
    FReplaceOnType = true;
}

// Takes the event by value because XLookupString wants a pointer to a non-const event.
void TXDialog::KeyPressed(XKeyEvent event) {
    char text[16];
    KeySym key = NoSymbol;
    const int length = XLookupString(&event, text, sizeof text, &key, nullptr);
    switch (key) {
        case XK_Return:
        case XK_KP_Enter:
            return Finish(true);
        case XK_Escape:
            return Finish(false);
        case XK_Up:
            Select(FSelected - 1);
            break;
        case XK_Down:
            Select(FSelected + 1);
            break;
        case XK_BackSpace:
            if (FReplaceOnType)
                FContent.Input.clear();
            else if (!FContent.Input.empty())
                FContent.Input.pop_back();
            FReplaceOnType = false;
            break;
        default:
            // Accepts single-byte characters only, without control characters and DEL; modifier
            // and function keys give no text and end here without a repaint.
            if (!FContent.HasInput || length != 1 || static_cast<unsigned char>(text[0]) < 0x20 ||
                text[0] == 0x7F)
                return;
            if (FReplaceOnType) FContent.Input.clear();
            FReplaceOnType = false;
            if (FContent.Input.size() < size_t(kLineLimit)) FContent.Input += text[0];
            break;
    }
    // Reached after an edit or an arrow key; Return has left earlier, so a refusal it just
    // produced stays visible.
    FRefusal.clear();
    XWindowSystem().Invalidate(FWindow);
}

// The rightmost button is Cancel when there is one, else OK; a second click on the same
// choice within the double-click time confirms it.
void TXDialog::Clicked(int x, int y, Time time) {
    const int buttonTop = ButtonTop();
    if (y >= buttonTop && y < buttonTop + kButtonHeight) {
        // Without Cancel this button is OK, hence the negation; PaintXWindow chooses its labels by
        // the same order.
        if (x >= ButtonLeft(0) && x < ButtonLeft(0) + kButtonWidth)
            return Finish(!FContent.CanCancel);
        if (FContent.CanCancel && x >= ButtonLeft(1) && x < ButtonLeft(1) + kButtonWidth)
            return Finish(true);
        return;
    }
    const int listTop = ListTop();
    if (FContent.Choices.empty() || y < listTop || y >= listTop + kListRows * LineHeight()) return;
    // Integer division gives the row: with a line height of 15, a click 40 pixels below the list's
    // top is row 2, added to the scroll position.
    const int index = FFirstChoice + (y - listTop) / LineHeight();
    if (index >= int(FContent.Choices.size())) return;
    // Compared before FLastClick and the selection are updated below, otherwise every click would
    // count as a repeat.
    const bool again = index == FSelected && time - FLastClick <= 500;
    FLastClick = time;
    Select(index);
    FRefusal.clear();
    XWindowSystem().Invalidate(FWindow);
    // Comes last so that a refusal set by Finish is not cleared again.
    if (again) Finish(true);
}

// Callers pass the top of the text; XDrawString wants the baseline, so the ascent is added.
void TXDialog::DrawText(int x, int y, const std::string& text) {
    XDrawString(FDisplay, FWindow, FGC, x, y + (FFont ? FFont->ascent : 11), text.data(),
                int(text.size()));
}

void TXDialog::PaintXWindow() {
    // Everything is redrawn on each paint, so the previous contents, such as a longer input or an
    // old refusal, must go first.
    XClearWindow(FDisplay, FWindow);
    const int screen = DefaultScreen(FDisplay);
    XSetForeground(FDisplay, FGC, BlackPixel(FDisplay, screen));
    const int line = LineHeight();
    for (size_t i = 0; i < FContent.Lines.size(); ++i)
        DrawText(kMargin, kMargin + int(i) * line, FContent.Lines[i]);
    const int width = kDialogWidth - 2 * kMargin;
    if (FContent.HasInput) {
        const int top = InputTop();
        XSetForeground(FDisplay, FGC, WhitePixel(FDisplay, screen));
        XFillRectangle(FDisplay, FWindow, FGC, kMargin, top, unsigned(width), unsigned(line + 6));
        // The graphics context keeps its colour between calls; left white, the frame and all later
        // text would be invisible on the box.
        XSetForeground(FDisplay, FGC, BlackPixel(FDisplay, screen));
        XDrawRectangle(FDisplay, FWindow, FGC, kMargin, top, unsigned(width), unsigned(line + 6));
        // The end of a long line stays in sight.
        const size_t fits =
            size_t(width / (FFont ? std::max<int>(FFont->max_bounds.width, 1) : 6)) - 1;
        const std::string& input = FContent.Input;
        // One character fewer than fits is shown to leave room for the "_" cursor: 376 / 6 - 1 =
        // 61 with the fallback width.
        DrawText(kMargin + 4, top + 3,
                 (input.size() > fits ? input.substr(input.size() - fits) : input) + "_");
    }
    if (!FContent.Choices.empty()) {
        const int top = ListTop();
        XDrawRectangle(FDisplay, FWindow, FGC, kMargin, top, unsigned(width),
                       unsigned(kListRows * line));
        for (int row = 0; row < kListRows && FFirstChoice + row < int(FContent.Choices.size());
             ++row) {
            const int index = FFirstChoice + row;
            DrawText(kMargin + 4, top + row * line,
                     (index == FSelected ? "> " : "  ") + FContent.Choices[size_t(index)]);
        }
    }
    // Falls into the line that ButtonTop reserved: with buttons at 211 and a line height of 15 it
    // is drawn at 192, below the list's end at 180.
    if (!FRefusal.empty()) DrawText(kMargin, ButtonTop() - line - 4, FRefusal);
    const char* labels[] = {FContent.CanCancel ? "Cancel" : "OK", "OK"};
    for (int i = 0; i < (FContent.CanCancel ? 2 : 1); ++i) {
        XDrawRectangle(FDisplay, FWindow, FGC, ButtonLeft(i), ButtonTop(), kButtonWidth,
                       kButtonHeight);
        DrawText(ButtonLeft(i) + 8, ButtonTop() + 5, labels[i]);
    }
}

// The picture files of the folder of the initial name, by name.
std::vector<std::string> PictureFilesBeside(const std::string& fileName) {
    namespace fs = std::filesystem;
    // The overloads taking an error code do not throw: a folder that cannot be read gives an empty
    // list, and the dialog then shows no choices. Each increment rewrites the code before the loop
    // tests it, so one file that cannot be examined is just skipped.
    std::error_code error;
    fs::path folder = fs::path(fileName).parent_path();
    // A bare name such as "a.bmp" has no parent path and means the current folder. The results
    // keep the form of the input: "b.png" for "a.bmp", but "art/b.png" for "art/a.bmp".
    if (folder.empty()) folder = ".";
    std::vector<std::string> names;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (it->is_regular_file(error) && IsPictureFileName(it->path().string()))
            names.push_back(fileName.find('/') == std::string::npos ? it->path().filename().string()
                                                                    : it->path().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A file that exists but cannot be written, or a folder name, is refused.
std::string CheckPictureFile(const std::string& fileName) {
    namespace fs = std::filesystem;
    std::error_code error;
    if (fileName.empty()) return "Enter a file name.";
    if (fs::is_directory(fileName, error)) return "This is a folder, not a file.";
    if (fs::exists(fileName, error) && access(fileName.c_str(), W_OK) != 0)
        return "The file is read-only.";
    // A name that does not exist yet is accepted, and the extension is not checked.
    return {};
}

// Runs the dialog; the input becomes value only when confirmed.
bool RunInputDialog(TDialogContent content, std::string& value) {
    TXDialog dialog(std::move(content));
    if (!dialog.Execute()) return false;
    // On cancel the function has already returned, so the caller's value keeps its old text.
    value = dialog.Input();
    return true;
}

class TXDialogs : public TDialogProvider {
public:
    void ShowMessage(const std::string& text) override {
        TDialogContent content;
        content.Lines = SplitLines(text);
        // The result is ignored: with a single OK button, Return, Escape and closing the window
        // all just dismiss the message.
        TXDialog(std::move(content)).Execute();
    }

    bool InputQuery(const std::string& caption, const std::string& prompt,
                    std::string& value) override {
        TDialogContent content;
        content.Caption = caption;
        content.Lines = SplitLines(prompt);
        content.HasInput = content.CanCancel = true;
        content.Input = value;
        return RunInputDialog(std::move(content), value);
    }

    bool PromptForPictureFile(std::string& fileName, const std::string& title) override {
        TDialogContent content;
        content.Caption = title.empty() ? "Open" : title;
        content.Lines = {"File name:"};
        content.HasInput = content.CanCancel = true;
        content.Input = fileName;
        content.Choices = PictureFilesBeside(fileName);
        content.Check = CheckPictureFile;
        return RunInputDialog(std::move(content), fileName);
    }
};

// Null stands for the built-in Xlib dialogs. The pointer is not owned, so a provider has to
// outlive its time here.
TDialogProvider* gProvider = nullptr;

}  // namespace

TDialogProvider& XDialogProvider() {
    // Constructed on the first call, so no initialization order between source files matters.
    static TXDialogs dialogs;
    return dialogs;
}

TDialogProvider& DialogProvider() { return gProvider != nullptr ? *gProvider : XDialogProvider(); }

TDialogProvider* SetDialogProvider(TDialogProvider* provider) {
    TDialogProvider* previous = gProvider;
    gProvider = provider;
    // Null when the built-in dialogs were in use; passing the result back to this function
    // restores the earlier state.
    return previous;
}

bool IsPictureFileName(const std::string& fileName) {
    // The extension includes its dot and is only the last one: "a.PNG" counts as a picture,
    // "a.png.txt" does not, nor does a file named just ".bmp", which has no extension by the
    // library's rules.
    const std::string extension = LowerCase(std::filesystem::path(fileName).extension().string());
    for (const char* known : {".bmp", ".png"})
        if (extension == known) return true;
    return false;
}

}  // namespace kavori
