/*
 * Runs forms against a live X server and compares what the program believes with what a second
 * client sees. A form's text goes through ObjectTextToBinary and RegisterFormDescription,
 * CreateForm reads it into a form object, and Handle gives the window that the checks examine. The
 * program talks over XWindowSystem().XDisplay() and the tests over a connection of their own, so
 * the program's requests must be synced before the other side looks. Several tests change
 * process-wide or server-wide state, such as environment variables, the resource database or the
 * error handler, and put it back at their end.
 */
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <map>
#include <thread>

#include "tests/platform/WindowTestSupport.h"
#include "tests/support/WindowCapture.h"
#include "tests/support/XTestInput.h"

namespace kavori::test {
namespace {

using FormsTest = WindowTest;

XWindowAttributes AttributesOf(Window window) {
    // Starts zeroed, so a query that fails leaves zeros rather than stack contents. The position
    // in the result is relative to the parent window.
    XWindowAttributes attributes{};
    XGetWindowAttributes(TestXDisplay(), window, &attributes);
    return attributes;
}

double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // User and system time are added, seconds and microseconds apart: 1 s 200000 µs plus 0 s
    // 900000 µs gives 1 + 1.1 = 2.1 s. The figure covers the threads of the whole process.
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

TEST_F(FormsTest, DesignedFormHasItsClientAreaCaptionAndPlace) {
    TTestForm1* form = ShowTestForm(FApplication);
    EXPECT_EQ(FApplication.MainForm(), form);
    EXPECT_EQ(form->ClientWidth(), 688);
    EXPECT_EQ(form->ClientHeight(), 446);
    const XWindowAttributes window = AttributesOf(form->Handle());
    EXPECT_EQ(window.width, 688);
    EXPECT_EQ(window.height, 446);
    // The window is the client area alone, so it lies one frame width in from the form's own
    // corner at 337, 195, and its size has no frame added.
    EXPECT_EQ(window.x, 337 + kFormFrameLeft);
    EXPECT_EQ(window.y, 195 + kFormFrameTop);
    char* title = nullptr;
    ASSERT_TRUE(XFetchName(Other(), form->Handle(), &title));
    EXPECT_STREQ(title, "Form1");
    XFree(title);
    ASSERT_NE(form->Panel1, nullptr);
    EXPECT_EQ(form->Panel1->Parent(), form);
    const XWindowAttributes child = AttributesOf(form->Panel1->Handle());
    EXPECT_EQ(child.width, 688);
    EXPECT_EQ(child.height, 446);
}

// A property of the window as the other client reads it: its bytes (format 8) and type name.
std::string PropertyBytes(Window window, const char* name, std::string& type) {
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // The length counts 32-bit units, so up to 16384 bytes are fetched. A missing property leaves
    // actualType at None, and both the result and type come back empty; one of another format
    // gives no bytes but still reports its type.
    XGetWindowProperty(TestXDisplay(), window, XInternAtom(TestXDisplay(), name, False), 0, 4096,
                       False, AnyPropertyType, &actualType, &format, &count, &after, &data);
    std::string bytes =
        data && format == 8 ? std::string(reinterpret_cast<char*>(data), count) : "";
    if (data) XFree(data);
    char* typeName = actualType != None ? XGetAtomName(TestXDisplay(), actualType) : nullptr;
    type = typeName ? typeName : "";
    if (typeName) XFree(typeName);
    return bytes;
}

// _NET_WM_NAME holds the caption in UTF-8; WM_NAME holds it in Latin-1 where it fits (what
// window managers without the UTF-8 name show), else as compound text; both follow changes.
TEST_F(FormsTest, WindowCarriesTheCaptionInUtf8AndInTheOlderEncodings) {
    struct Case {
        std::string Caption;
        std::string NameType;
        std::string NameBytes;  // empty: not compared (compound text is decoded instead)
    };
    // The cases step through the encodings: plain ASCII, a letter that takes one byte in Latin-1
    // (0xFC) but two in UTF-8, scripts that Latin-1 lacks, and no text at all.
    const Case cases[] = {
        {"Form1", "STRING", "Form1"},
        {"Würfel", "STRING", "W\xFCrfel"},
        {"Würfel · Куб · 立方体", "COMPOUND_TEXT", ""},
        {"", "STRING", ""},
    };
    TTestForm1* form = nullptr;
    FApplication.CreateForm(form);
    const Window window = form->Handle();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Caption);
        form->SetCaption(c.Caption);
        // Property changes wait in the program's output buffer; without this the other connection
        // could still read the previous caption.
        XSync(XWindowSystem().XDisplay(), False);
        std::string type;
        EXPECT_EQ(PropertyBytes(window, "_NET_WM_NAME", type), c.Caption);
        EXPECT_EQ(type, "UTF8_STRING");
        const std::string bytes = PropertyBytes(window, "WM_NAME", type);
        EXPECT_EQ(type, c.NameType);
        if (!c.NameBytes.empty()) {
            EXPECT_EQ(bytes, c.NameBytes);
        }
        XTextProperty name{};
        ASSERT_TRUE(XGetWMName(Other(), window, &name));
        char** list = nullptr;
        int count = 0;
        // A positive result is the number of characters that could not be converted, and a
        // negative one is an error. Partial conversions pass here and are caught by the comparison
        // with the caption below.
        ASSERT_GE(Xutf8TextPropertyToTextList(Other(), &name, &list, &count), Success);
        // An empty property decodes to no strings at all, not to one empty string.
        ASSERT_EQ(count, c.Caption.empty() ? 0 : 1);
        if (count == 1) {
            EXPECT_EQ(std::string(list[0]), c.Caption);
        }
        if (list) XFreeStringList(list);
        XFree(name.value);
    }
}

// WM_CLASS names the program (RESOURCE_NAME when set), WM_CLIENT_MACHINE and _NET_WM_PID the
// process, WM_NORMAL_HINTS the client area's place and size as the user's.
TEST_F(FormsTest, WindowNamesItsProgramMachineAndProcessAndAsksForItsPlace) {
    char host[256] = {};
    // One byte less than the buffer is offered, so the zeroed array stays terminated even when the
    // name fills it.
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    std::string program = program_invocation_short_name, programClass = program;
    // The expected class is the name with its first letter raised, as in cube and Cube. The cast
    // matters because toupper is undefined for negative char values.
    programClass[0] = char(std::toupper(static_cast<unsigned char>(programClass[0])));
    struct Case {
        const char* ResourceName;
        std::string Name, Class;
    };
    const Case cases[] = {{nullptr, program, programClass}, {"cube", "cube", "Cube"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.ResourceName) setenv("RESOURCE_NAME", c.ResourceName, 1);
        TTestForm1* form = nullptr;
        FApplication.CreateForm(form);
        const Window window = form->Handle();
        // The variable has to last until Handle has returned, so that it covers the making of the
        // window. It is removed before the first assertion, so a failure does not pass it on to
        // later tests.
        unsetenv("RESOURCE_NAME");
        XSync(XWindowSystem().XDisplay(), False);
        XClassHint hint{};
        ASSERT_TRUE(XGetClassHint(Other(), window, &hint));
        EXPECT_STREQ(hint.res_name, c.Name.c_str());
        EXPECT_STREQ(hint.res_class, c.Class.c_str());
        XFree(hint.res_name);
        XFree(hint.res_class);
        std::string type;
        EXPECT_EQ(PropertyBytes(window, "WM_CLIENT_MACHINE", type), host);
        Atom pidType = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        XGetWindowProperty(Other(), window, XInternAtom(Other(), "_NET_WM_PID", False), 0, 1, False,
                           XA_CARDINAL, &pidType, &format, &count, &after, &data);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(format, 32);
        // Xlib hands out format 32 data as an array of long, even where long has 64 bits; reading
        // it as a 32-bit array would be wrong.
        EXPECT_EQ(*reinterpret_cast<long*>(data), long(getpid()));
        XFree(data);
        XSizeHints hints{};
        long supplied = 0;
        ASSERT_TRUE(XGetWMNormalHints(Other(), window, &hints, &supplied));
        EXPECT_EQ(hints.flags & (USPosition | USSize), USPosition | USSize);
        EXPECT_EQ(hints.x, 337 + kFormFrameLeft);
        EXPECT_EQ(hints.y, 195 + kFormFrameTop);
        EXPECT_EQ(hints.width, 688);
        EXPECT_EQ(hints.height, 446);
        delete form;
    }
}

TEST_F(FormsTest, StoredPropertiesAreReadAndWrittenBackUnchanged) {
    TTestForm1* form = nullptr;
    FApplication.CreateForm(form);
    EXPECT_EQ(form->Color(), clBtnFace);
    EXPECT_EQ(form->Font()->Charset(), DEFAULT_CHARSET);
    EXPECT_EQ(form->Font()->Color(), clWindowText);
    // Height and size describe the same font at 96 pixels per inch: 8 * 96 / 72 = 10.67, rounded
    // to 11, and negative for a height in character units.
    EXPECT_EQ(form->Font()->Height(), -11);
    EXPECT_EQ(form->Font()->Name(), "MS Sans Serif");
    EXPECT_EQ(form->Font()->Size(), 8);
    EXPECT_EQ(form->TextHeight(), 13);
    EXPECT_FALSE(form->Visible());
    // Identifiers are written where a value has a name, numbers elsewhere.
    EXPECT_EQ(ComponentToText(form), kTestForm1Text);
    // 0x123456 has no colour name, so it must come out as the decimal number 1193046; charset 3 is
    // the same case for the font.
    form->SetColor(0x123456);
    form->Font()->SetCharset(3);
    const std::string text = ComponentToText(form);
    EXPECT_NE(text.find("  Color = 1193046\n"), std::string::npos);
    EXPECT_NE(text.find("  Font.Charset = 3\n"), std::string::npos);
}

TEST_F(FormsTest, IdentifierValuesAreCheckedWhenRead) {
    struct Case {
        std::string Line;
        std::string Expected;  // in the error message; empty: read without error
    };
    // The accepted lines cover a name, a number and a name in the wrong letter case. The refused
    // ones cover unknown names and a known name on a property that takes plain integers.
    const Case cases[] = {
        {"  Color = clWindow\n", ""},
        {"  Color = 255\n", ""},
        {"  Font.Color = clred\n", ""},
        {"  Color = clNoSuchColour\n", "clNoSuchColour"},
        {"  Font.Charset = NO_CHARSET\n", "NO_CHARSET"},
        {"  Font.Height = clBtnFace\n",
         "Font.Height: Invalid property value: integer expected, found identifier"},
    };
    for (const Case& c : cases) {
        std::string text = kTestForm1Text;
        // The search text includes the indentation, so the new line goes in whole, just before the
        // OldCreateOrder line.
        text.insert(text.find("  OldCreateOrder"), c.Line);
        RegisterFormDescription("TTestForm1", ObjectTextToBinary(text));
        TTestForm1* form = nullptr;
        if (c.Expected.empty()) {
            EXPECT_NO_THROW(FApplication.CreateForm(form)) << c.Line;
            delete form;
            continue;
        }
        try {
            FApplication.CreateForm(form);
            ADD_FAILURE() << "no error for " << c.Line;
        } catch (const EReadError& error) {
            EXPECT_NE(std::string(error.what()).find(c.Expected), std::string::npos)
                << error.what();
        }
        // A failed read must leave the caller's pointer null, not pointing to a half-read form.
        EXPECT_EQ(form, nullptr);
    }
}

TEST_F(FormsTest, FormClassWithoutDescriptionIsNotCreated) {
    TForm* form = nullptr;
    EXPECT_THROW(FApplication.CreateForm(form), EResNotFound);
    EXPECT_EQ(form, nullptr);
    // The application owns the forms it creates, so a count of zero shows that the failed form was
    // not left behind in it.
    EXPECT_EQ(FApplication.ComponentCount(), 0);
}

TEST_F(FormsTest, FormDesignedAtAnotherResolutionIsScaled) {
    std::string text = kTestForm1Text;
    // 18 is the length of "PixelsPerInch = 96". Halving the design resolution doubles the form on
    // a screen of 96: 688 becomes 1376 and font height -11 becomes -22.
    text.replace(text.find("PixelsPerInch = 96"), 18, "PixelsPerInch = 48");
    RegisterFormDescription("TTestForm1", ObjectTextToBinary(text));
    TTestForm1* form = nullptr;
    FApplication.CreateForm(form);
    ASSERT_EQ(Screen->PixelsPerInch(), 96);
    EXPECT_EQ(form->ClientWidth(), 2 * 688);
    EXPECT_EQ(form->ClientHeight(), 2 * 446);
    EXPECT_EQ(form->Panel1->Width(), 2 * 688);
    EXPECT_EQ(form->Font()->Height(), -22);
    EXPECT_EQ(form->TextHeight(), 26);
    EXPECT_EQ(form->PixelsPerInch(), 96);
}

// The resolution comes from the server's resource database, read when the connection opens.
TEST_F(FormsTest, FormFollowsTheResolutionTheServerDeclares) {
    const Window root = DefaultRootWindow(Other());
    const Atom resources = XInternAtom(Other(), "RESOURCE_MANAGER", False);
    const std::string text = "Xft.dpi:\t120\n";
    XChangeProperty(Other(), root, resources, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
    // The property must have reached the server before the program reconnects; closing its
    // connection makes the next use open a new one that reads the new value.
    XSync(Other(), False);
    XWindowSystem().Close();
    EXPECT_EQ(Screen->PixelsPerInch(), 120);
    TTestForm1* form = nullptr;
    FApplication.CreateForm(form);
    EXPECT_EQ(form->ClientWidth(), 860);   // 688 * 120 / 96
    EXPECT_EQ(form->ClientHeight(), 558);  // 446 * 120 / 96, rounded
    // -11 * 120 / 96 = -13.75, rounded to -14.
    EXPECT_EQ(form->Font()->Height(), -14);
    delete form;
    // The server outlives this test, so the property is deleted and the connection closed again.
    // The last check confirms that later tests start from 96.
    XDeleteProperty(Other(), root, resources);
    XSync(Other(), False);
    XWindowSystem().Close();
    EXPECT_EQ(Screen->PixelsPerInch(), 96);
}

TEST_F(FormsTest, ScreenReportsTheServersScreen) {
    EXPECT_EQ(Screen->Width(), 1280);
    EXPECT_EQ(Screen->Height(), 1024);
    EXPECT_EQ(Screen->PixelsPerInch(), 96);
}

// Without a display a form is still read (tools and off-screen rendering read forms); only its
// window needs the server.
TEST_F(FormsTest, FormIsReadWithoutADisplay) {
    XWindowSystem().Close();
    // The value is copied into a string because setenv may invalidate the pointer that getenv
    // returned.
    const std::string display = std::getenv("DISPLAY");
    setenv("DISPLAY", ":65000", 1);
    // With no server to ask, the resolution falls back to 96 and the screen has no width. At 96
    // the form is not scaled, hence the unchanged 688 below.
    EXPECT_EQ(Screen->PixelsPerInch(), 96);
    EXPECT_EQ(Screen->Width(), 0);
    TTestForm1* form = nullptr;
    EXPECT_NO_THROW(FApplication.CreateForm(form));
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->ClientWidth(), 688);
    try {
        form->HandleNeeded();
        ADD_FAILURE() << "a window without a display";
    } catch (const EOSError& error) {
        EXPECT_STREQ(error.what(), "Cannot open the X display :65000");
    }
    EXPECT_FALSE(form->HandleAllocated());
    setenv("DISPLAY", display.c_str(), 1);
}

constexpr uint32_t kButtonFaceRGB = 0xD4D0C8;  // clBtnFace of the theme table

// A form that notes, when the reader calls Loaded, whether its window or its child's was
// already on the screen.
class TLoadWatchingForm : public TTestForm1 {
    KAVORI_CLASS(TLoadWatchingForm, TTestForm1)
public:
    using TTestForm1::TTestForm1;
    // Starts true so that the test also fails when Loaded is not called at all.
    bool MappedBeforeLoaded = true;

    void Loaded() override {
        // Recorded before the inherited Loaded, so anything that call shows does not count as
        // being on the screen too early.
        MappedBeforeLoaded = Mapped(this) || Mapped(Panel1);
        TTestForm1::Loaded();
    }

private:
    static bool Mapped(TWinControl* control) {
        // HandleAllocated is asked first so that the check does not itself bring a window into
        // being through Handle.
        if (control == nullptr || !control->HandleAllocated()) return false;
        XSync(XWindowSystem().XDisplay(), False);
        // A child mapped inside an unmapped form is reported as unviewable, and comparing with
        // IsUnmapped counts it as mapped too.
        return AttributesOf(control->Handle()).map_state != IsUnmapped;
    }
};

// The bounds each top-level window had when the server mapped it, from the notices about the
// root window's children that the test's own connection asks for.
class TMapRecorder {
public:
    struct Bounds {
        int X = 0, Y = 0, Width = 0, Height = 0;
        bool operator==(const Bounds&) const = default;
        // GoogleTest finds this by argument-dependent lookup and prints readable bounds, not raw
        // bytes, when a comparison fails.
        friend void PrintTo(const Bounds& b, std::ostream* out) {
            *out << b.Width << " x " << b.Height << " at " << b.X << ", " << b.Y;
        }
    };
    TMapRecorder() {
        // A recorder must exist before the window it watches is created, since it learns bounds
        // from notices alone. The sync puts the selection into effect before the program's next
        // requests.
        XSelectInput(TestXDisplay(), DefaultRootWindow(TestXDisplay()), SubstructureNotifyMask);
        XSync(TestXDisplay(), False);
    }
    ~TMapRecorder() {
        XSelectInput(TestXDisplay(), DefaultRootWindow(TestXDisplay()), NoEventMask);
    }

    std::vector<Bounds> MappingsOf(Window window) {
        // The order of the two syncs matters. The first makes the server carry out the program's
        // requests and so generate the notices; the second brings those notices into this
        // connection's queue, where the loop drains them. A window that was not mapped gives an
        // empty vector.
        XSync(XWindowSystem().XDisplay(), False);
        XSync(TestXDisplay(), False);
        while (XPending(TestXDisplay()) > 0) {
            XEvent event;
            XNextEvent(TestXDisplay(), &event);
            Take(event);
        }
        return FMappings[window];
    }

private:
    // Notices arrive in the order of the server's actions, so FCurrent holds the bounds in force
    // at the moment of mapping. A window created at 1 x 1, resized to 688 x 446 and then mapped is
    // recorded as 688 x 446, and a later resize leaves that entry alone.
    void Take(const XEvent& event) {
        switch (event.type) {
            case CreateNotify: {
                const XCreateWindowEvent& e = event.xcreatewindow;
                FCurrent[e.window] = {e.x, e.y, e.width, e.height};
                break;
            }
            case ConfigureNotify: {
                const XConfigureEvent& e = event.xconfigure;
                FCurrent[e.window] = {e.x, e.y, e.width, e.height};
                break;
            }
            case MapNotify:
                FMappings[event.xmap.window].push_back(FCurrent[event.xmap.window]);
                break;
            default:
                break;
        }
    }

    std::map<Window, Bounds> FCurrent;
    std::map<Window, std::vector<Bounds>> FMappings;
};

// A shown form stores Visible = True; read back, it appears once reading is done, at its
// stored size (scaled when it was designed at another resolution), and painted whole.
TEST_F(FormsTest, FormStoredWhileShownAppearsOnceReadAtItsSizeAndPainted) {
    TTestForm1* shown = ShowTestForm(FApplication);
    std::string text = ComponentToText(shown);
    delete shown;
    ASSERT_NE(text.find("  Visible = True\n"), std::string::npos) << text;
    RegisterClasses({TLoadWatchingForm::StaticClass()});
    // Designed at 120 and shown at 96, the form shrinks: 688 * 96 / 120 = 550.4 gives 550, and 446
    // * 96 / 120 = 356.8 gives 357.
    const struct {
        const char* PixelsPerInch;
        int Width, Height;
    } cases[] = {{"96", 688, 446}, {"120", 550, 357}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "designed at " << c.PixelsPerInch << " pixels per inch");
        std::string designed = text;
        designed.replace(designed.find("PixelsPerInch = 96"), 18,
                         std::string("PixelsPerInch = ") + c.PixelsPerInch);
        RegisterFormDescription("TLoadWatchingForm", ObjectTextToBinary(designed));
        TMapRecorder recorder;
        auto* form = static_cast<TLoadWatchingForm*>(
            FApplication.CreateForm(TLoadWatchingForm::StaticClass()));
        EXPECT_FALSE(form->MappedBeforeLoaded);
        ASSERT_TRUE(form->HandleAllocated());
        // Scaling applies to the size and not to the place, so both cases expect the same corner.
        const TMapRecorder::Bounds stored{337 + kFormFrameLeft, 195 + kFormFrameTop, c.Width,
                                          c.Height};
        // Comparing the whole vector demands exactly one mapping, which rules out a window that
        // first appears at another size or is hidden and shown again.
        EXPECT_EQ(recorder.MappingsOf(form->Handle()), std::vector{stored});
        ASSERT_TRUE(RunUntil([form] { return form->Panel1->Paints > 0; }));
        const WindowPixels pixels = CaptureWindow(Other(), form->Handle());
        EXPECT_EQ(pixels.Width, c.Width);
        EXPECT_EQ(pixels.Height, c.Height);
        // Zero pixels of any other colour means that no part of the window was left unpainted.
        EXPECT_EQ(pixels.CountOther(kButtonFaceRGB), 0u)
            << "see " << SavePng(pixels, "form-read-shown");
        delete form;
    }
}

TEST_F(FormsTest, CloseRequestOfTheMainFormEndsRun) {
    TTestForm1* form = nullptr;
    FApplication.CreateForm(form);
    // The handle is fetched on this thread and captured by value, so the closer does not touch the
    // form. The pause gives Run time to enter its loop before the request arrives.
    std::thread closer([window = form->Handle()] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        SendCloseRequest(TestXDisplay(), window);
    });
    FApplication.Run();
    closer.join();
    EXPECT_TRUE(FApplication.Terminated());
    // The form object outlives Run; closing merely hid it, which is why it can still be asked.
    EXPECT_FALSE(form->Visible());
}

int gReportedErrors = 0;
// Xlib's error handler is a plain function without a context argument, hence the global counter.
int RecordError(Display*, XErrorEvent*) { return ++gReportedErrors, 0; }

// Another client (a window manager, a user's tool) destroys the main form's window; the form
// goes on making requests until the notice arrives. Their errors are dropped, errors about
// windows that are not the program's still reach the handler installed before.
TEST_F(FormsTest, MainFormWhoseWindowAnotherClientDestroysIsClosedAndForgetsItsWindows) {
    // The program's connection is closed first so that RecordError is already in place when it
    // opens again and counts as the handler installed before.
    XWindowSystem().Close();
    XSetErrorHandler(&RecordError);
    gReportedErrors = 0;
    TTestForm1* form = ShowTestForm(FApplication);
    const Window window = form->Handle();
    XDestroyWindow(Other(), window);
    XSync(Other(), False);
    // No events are handled between the destruction and the sync, so the form still takes its
    // handle for valid and these calls send requests for a window that is gone. Without the sync
    // their errors might arrive after the count is checked.
    form->SetCaption("Gone");
    form->SetColor(clWindow);
    form->SetBounds(10, 20, 300, 200);
    form->Panel1->Invalidate();
    XWindowSystem().PaintDirtyWindows();
    XSync(XWindowSystem().XDisplay(), False);
    EXPECT_EQ(gReportedErrors, 0);

    EXPECT_TRUE(RunUntil([form] { return !form->HandleAllocated(); }));
    EXPECT_FALSE(form->Panel1->HandleAllocated());
    // The child window dies along with its parent on the server, yet the panel must be told
    // exactly once.
    EXPECT_EQ(form->Panel1->DestroyNotices, 1);
    EXPECT_FALSE(form->Visible());
    EXPECT_TRUE(FApplication.Terminated());
    EXPECT_EQ(XWindowSystem().ClientOf(window), nullptr);
    XSync(XWindowSystem().XDisplay(), False);
    EXPECT_EQ(gReportedErrors, 0);

    Display* display = XWindowSystem().XDisplay();
    // The request is bound to fail, and its error concerns a window the program does not know, so
    // it has to be counted.
    XMapWindow(display, XAllocID(display));  // an identifier no window was made with
    XSync(display, False);
    EXPECT_EQ(gReportedErrors, 1)
        << "an error about a window that is not the program's was dropped";

    // Shown again, the form has a new window; the program may destroy it itself after another
    // client did.
    form->Show();
    EXPECT_TRUE(RunUntil([form] { return form->Panel1->Paints > 0 && form->HandleAllocated(); }));
    EXPECT_NE(form->Handle(), window);
    XDestroyWindow(Other(), form->Handle());
    XSync(Other(), False);
    // Called before the destroy notice has been handled, so the program destroys a window that no
    // longer exists. Settle then lets the late notice in, and the count must stay at 1.
    form->DestroyHandle();
    Settle();
    EXPECT_EQ(gReportedErrors, 1);
    // The connection is closed while RecordError is still installed; passing null afterwards
    // brings back Xlib's default handler.
    XWindowSystem().Close();
    XSetErrorHandler(nullptr);
}

TEST_F(FormsTest, IdleApplicationUsesNoProcessorTime) {
    TTestForm1* form = nullptr;
    FApplication.CreateForm(form);
    form->Show();
    // Waiting for the first painting keeps the cost of start-up out of the measurement, which
    // spans Run alone.
    ASSERT_TRUE(RunUntil([form] { return form->Panel1->Paints > 0; }));
    std::thread closer([window = form->Handle()] {
        std::this_thread::sleep_for(std::chrono::seconds(5));
        SendCloseRequest(TestXDisplay(), window);
    });
    const double before = ProcessCpuSeconds();
    FApplication.Run();
    const double used = ProcessCpuSeconds() - before;
    closer.join();
    RecordProperty("IdleCpuSeconds", std::to_string(used));
    std::printf("processor time over five idle seconds: %.4f s\n", used);
    // 0.05 s is one percent of the five seconds; a loop that polls instead of blocking would be
    // likely to exceed it.
    EXPECT_LT(used, 0.05);
}

}  // namespace
}  // namespace kavori::test
