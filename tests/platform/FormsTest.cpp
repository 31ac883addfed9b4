#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <sys/resource.h>

#include <thread>

#include "tests/platform/WindowTestSupport.h"
#include "tests/support/XTestInput.h"

namespace kavori::test {
namespace {

using FormsTest = WindowTest;

XWindowAttributes AttributesOf(Window window) {
    XWindowAttributes attributes{};
    XGetWindowAttributes(TestXDisplay(), window, &attributes);
    return attributes;
}

double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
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

TEST_F(FormsTest, StoredPropertiesAreReadAndWrittenBackUnchanged) {
    TTestForm1* form = nullptr;
    FApplication.CreateForm(form);
    EXPECT_EQ(form->Color(), clBtnFace);
    EXPECT_EQ(form->Font()->Charset(), DEFAULT_CHARSET);
    EXPECT_EQ(form->Font()->Color(), clWindowText);
    EXPECT_EQ(form->Font()->Height(), -11);
    EXPECT_EQ(form->Font()->Name(), "MS Sans Serif");
    EXPECT_EQ(form->Font()->Size(), 8);
    EXPECT_EQ(form->TextHeight(), 13);
    EXPECT_FALSE(form->Visible());
    // Identifiers are written where a value has a name, numbers elsewhere.
    EXPECT_EQ(ComponentToText(form), kTestForm1Text);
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
    const Case cases[] = {
        {"  Color = clWindow\n", ""},
        {"  Color = 255\n", ""},
        {"  Font.Color = clred\n", ""},
        {"  Color = clNoSuchColour\n", "clNoSuchColour"},
        {"  Font.Charset = NO_CHARSET\n", "NO_CHARSET"},
        {"  Font.Height = clBtnFace\n", "Integer expected"},
    };
    for (const Case& c : cases) {
        std::string text = kTestForm1Text;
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
            EXPECT_NE(std::string(error.what()).find(c.Expected), std::string::npos) << error.what();
        }
        EXPECT_EQ(form, nullptr);
    }
}

TEST_F(FormsTest, FormClassWithoutDescriptionIsNotCreated) {
    TForm* form = nullptr;
    EXPECT_THROW(FApplication.CreateForm(form), EResNotFound);
    EXPECT_EQ(form, nullptr);
    EXPECT_EQ(FApplication.ComponentCount(), 0);
}

TEST_F(FormsTest, FormDesignedAtAnotherResolutionIsScaled) {
    std::string text = kTestForm1Text;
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
    XSync(Other(), False);
    XWindowSystem().Close();
    EXPECT_EQ(Screen->PixelsPerInch(), 120);
    TTestForm1* form = nullptr;
    FApplication.CreateForm(form);
    EXPECT_EQ(form->ClientWidth(), 860);   // 688 * 120 / 96
    EXPECT_EQ(form->ClientHeight(), 558);  // 446 * 120 / 96, rounded
    EXPECT_EQ(form->Font()->Height(), -14);
    delete form;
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
    const std::string display = std::getenv("DISPLAY");
    setenv("DISPLAY", ":65000", 1);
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

TEST_F(FormsTest, CloseRequestOfTheMainFormEndsRun) {
    TTestForm1* form = nullptr;
    FApplication.CreateForm(form);
    std::thread closer([window = form->Handle()] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        SendCloseRequest(TestXDisplay(), window);
    });
    FApplication.Run();
    closer.join();
    EXPECT_TRUE(FApplication.Terminated());
    EXPECT_FALSE(form->Visible());
}

TEST_F(FormsTest, IdleApplicationUsesNoProcessorTime) {
    TTestForm1* form = nullptr;
    FApplication.CreateForm(form);
    form->Show();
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
    EXPECT_LT(used, 0.05);
}

}  // namespace
}  // namespace kavori::test
