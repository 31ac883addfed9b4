/*
 * Runs the modal dialogs while a second thread plays the user over the test's X display. A dialog
 * call blocks until the dialog closes, so each dialog test starts a DialogUser first; its thread
 * waits until the dialog with the given title has the focus, acts on it, and thereby lets the call
 * return. The user's destructor joins the thread, so its work is finished when the enclosing block
 * ends.
 */
#include <gtest/gtest.h>

#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/Dialogs.h"
#include "platform/XWindowSystem.h"
#include "tests/support/TestDisplay.h"
#include "tests/support/XTestInput.h"

namespace kavori::test {
namespace {

// The dialog window with that title once it is shown and has the keyboard focus; 0 after two
// seconds without.
Window FindFocusedDialog(Display* display, const std::string& title) {
    for (int tries = 0; tries < 200; ++tries) {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(display, &focus, &revert);
        char* name = nullptr;
        // Without a focused window the server reports None or PointerRoot, which are no windows to
        // ask for a title.
        if (focus > PointerRoot && XFetchName(display, focus, &name) && name) {
            const bool found = title == name;
            XFree(name);
            if (found) return focus;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
}

// A user at the keyboard and the mouse: waits for the dialog, then acts on it.
class DialogUser {
public:
    // The thread starts at once and keeps a pointer to this object, so a DialogUser has to stay in
    // place until the join.
    DialogUser(std::string title, std::function<void(XTestInput&, Window)> actions)
        : FThread([title = std::move(title), actions = std::move(actions), this] {
              Display* display = TestXDisplay();
              XTestInput input(display);
              const Window dialog = FindFocusedDialog(display, title);
              Found = dialog != 0;
              if (Found) actions(input, dialog);
          }) {}
    ~DialogUser() { FThread.join(); }
    // Declared before FThread, so it is initialised before the thread can write to it.
    bool Found = false;

private:
    std::thread FThread;
};

class DialogsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        UsePrivateTestDisplay();
        TestXDisplay();  // opened before the user threads use it
    }
    TDialogProvider& Dialogs() { return XDialogProvider(); }
};

TEST_F(DialogsTest, InputBoxTakesTypedTextOrKeepsTheValueWhenCancelled) {
    struct Case {
        std::function<void(XTestInput&)> Keys;
        bool Confirmed;
        std::string Value;
    };
    const Case cases[] = {
        {[](XTestInput& in) {
             // The old value starts selected, so the first character typed replaces it.
             in.Type("New1");
             in.Tap(XK_Return);
         },
         true, "New1"},
        {[](XTestInput& in) {
             // BackSpace removes the selected old value as a whole; then xy is typed and loses its
             // last character, leaving x.
             in.Tap(XK_BackSpace);
             in.Type("xy");
             in.Tap(XK_BackSpace);
             in.Tap(XK_Return);
         },
         true, "x"},
        {[](XTestInput& in) { in.Tap(XK_Return); }, true, "old"},
        {[](XTestInput& in) {
             in.Type("abc");
             in.Tap(XK_Escape);
         },
         false, "old"},
    };
    for (const Case& c : cases) {
        std::string value = "old";
        bool confirmed;
        {
            DialogUser user("Question", [&](XTestInput& input, Window) { c.Keys(input); });
            confirmed = Dialogs().InputQuery("Question", "Your answer:", value);
        }
        EXPECT_EQ(confirmed, c.Confirmed);
        // A cancelled dialog must leave the caller's value as it was.
        EXPECT_EQ(value, c.Value);
    }
}

TEST_F(DialogsTest, ButtonsAnswerTheMouse) {
    std::string value = "old";
    DialogUser* started = nullptr;
    bool confirmed;
    {
        // The rightmost button, at the bottom right corner, is Cancel.
        DialogUser user("Mouse", [](XTestInput& input, Window dialog) {
            XWindowAttributes attributes;
            XGetWindowAttributes(TestXDisplay(), dialog, &attributes);
            // Typed text that Cancel has to discard.
            input.Type("zz");
            input.MoveTo(dialog, attributes.width - 50, attributes.height - 22);
            input.Press(Button1);
            input.Release(Button1);
        });
        started = &user;
        confirmed = Dialogs().InputQuery("Mouse", "Prompt", value);
        EXPECT_TRUE(started->Found);
    }
    EXPECT_FALSE(confirmed);
    EXPECT_EQ(value, "old");
}

TEST_F(DialogsTest, DialogWhoseWindowAnotherClientDestroysIsCancelled) {
    std::string value = "old";
    bool confirmed = true;
    bool found = false;
    {
        DialogUser user("Gone", [](XTestInput&, Window dialog) {
            XDestroyWindow(TestXDisplay(), dialog);
            // No further request follows on this connection, so the destroy request has to be sent
            // out explicitly.
            XFlush(TestXDisplay());
        });
        confirmed = Dialogs().InputQuery("Gone", "Prompt", value);
        found = user.Found;
    }
    EXPECT_TRUE(found);
    EXPECT_FALSE(confirmed);
    EXPECT_EQ(value, "old");
    // The dialog also has to give up its modal state when its window vanishes.
    EXPECT_EQ(XWindowSystem().ModalWindow(), 0u);
}

TEST_F(DialogsTest, MessageBoxClosesWithTheKeyboard) {
    // The check is that ShowMessage returns at all after Return is pressed.
    DialogUser user("", [](XTestInput& input, Window) { input.Tap(XK_Return); });
    Dialogs().ShowMessage("Done.\nSecond line");
}

TEST_F(DialogsTest, PictureFileDialogListsPicturesAndRefusesFolders) {
    namespace fs = std::filesystem;
    // The process ID keeps test runs at the same time apart.
    const fs::path folder =
        fs::temp_directory_path() / ("kavori-dialog-" + std::to_string(getpid()));
    // A folder with a picture's extension, which a check of the name alone would let through.
    fs::create_directories(folder / "sub.png");
    for (const char* name : {"b.bmp", "a.PNG", "notes.txt"}) std::ofstream(folder / name) << "x";
    struct Case {
        std::function<void(XTestInput&)> Keys;
        bool Confirmed;
        std::string Name;
    };
    const std::string start = (folder / "start.png").string();
    const Case cases[] = {
        // Down selects the first listed picture, the second Down the next; the folder and the
        // text file are not listed.
        {[](XTestInput& in) {
             in.Tap(XK_Down);
             in.Tap(XK_Return);
         },
         true, (folder / "a.PNG").string()},
        {[](XTestInput& in) {
             // The list holds a.PNG and b.bmp, in that order; four Downs end on b.bmp.
             for (int i = 0; i < 4; ++i) in.Tap(XK_Down);
             in.Tap(XK_Return);
         },
         true, (folder / "b.bmp").string()},
        // A folder is refused; the dialog stays until a file is named.
        {[&](XTestInput& in) {
             in.Type((folder / "sub.png").string());
             in.Tap(XK_Return);
             // The refused path is still in the field with the caret at its end: four BackSpaces
             // cut .png, and typing new.png turns sub into subnew.png. That file need not exist.
             in.Tap(XK_BackSpace);
             in.Tap(XK_BackSpace);
             in.Tap(XK_BackSpace);
             in.Tap(XK_BackSpace);
             in.Type("new.png");
             in.Tap(XK_Return);
         },
         true, (folder / "subnew.png").string()},
        {[](XTestInput& in) {
             in.Tap(XK_Down);
             in.Tap(XK_Escape);
         },
         false, start},
    };
    for (const Case& c : cases) {
        std::string name = start;
        bool confirmed;
        {
            DialogUser user("Pick one", [&](XTestInput& input, Window) { c.Keys(input); });
            confirmed = Dialogs().PromptForPictureFile(name, "Pick one");
        }
        EXPECT_EQ(confirmed, c.Confirmed);
        EXPECT_EQ(name, c.Name);
    }
    fs::remove_all(folder);
}

TEST(DialogNames, PictureFilesAreKnownByExtension) {
    EXPECT_TRUE(IsPictureFileName("a/b.bmp"));
    EXPECT_TRUE(IsPictureFileName("B.PNG"));
    EXPECT_FALSE(IsPictureFileName("b.txt"));
    // Without a dot there is no extension, even if the whole name spells one.
    EXPECT_FALSE(IsPictureFileName("png"));
}

}  // namespace
}  // namespace kavori::test
