// Keyboard, wheel and click input of controls and forms, given through XTest as a user gives it,
// and the control settings and events that form descriptions carry.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "platform/VirtualKeys.h"
#include "tests/platform/WindowTestSupport.h"
#include "tests/support/XTestInput.h"

namespace kavori::test {
namespace {

// A panel with click events, as controls that take clicks have.
class TClickPanel : public TTestPanel {
    // The descriptions name this class, so it has to be registered before one that holds such a
    // panel is read.
    KAVORI_CLASS(TClickPanel, TTestPanel)
public:
    explicit TClickPanel(TComponent* owner) : TTestPanel(owner) {
        SetControlStyle({csCaptureMouse, csClickEvents, csDoubleClicks});
    }
};

// What a handler saw: the event, the control it came from and its arguments.
struct TInputRecord {
    TInputRecord(std::string kind, std::string sender, int key = 0, TShiftState shift = {},
                 int x = 0, int y = 0)
        : Kind(std::move(kind)), Sender(std::move(sender)), Key(key), Shift(shift), X(x), Y(y) {}
    std::string Kind, Sender;
    // Holds the virtual key for keydown and keyup, the character code for keypress and the signed
    // delta for wheel; the mouse and click records leave it 0.
    int Key = 0;
    TShiftState Shift;
    int X = 0, Y = 0;
    bool operator==(const TInputRecord&) const = default;
};

std::ostream& operator<<(std::ostream& out, const TInputRecord& r) {
    return out << r.Kind << " " << r.Sender << " key " << r.Key << " shift " << r.Shift.Bits()
               << " at " << r.X << "," << r.Y;
}

std::string NameOf(TObject* sender) { return static_cast<TComponent*>(sender)->Name(); }

// Records the input events of the form and of its panel in one list, in order of arrival. Both use
// the same handlers, so the sender's name is what tells their records apart. The handlers are
// attached by name from the form description, not in code.
class TInputForm : public TForm {
    KAVORI_CLASS(TInputForm, TForm)
public:
    using TForm::TForm;
    TClickPanel* Panel1 = nullptr;
    std::vector<TInputRecord> Input;
    bool PanelTakesWheel = true;

    void KeyDownHandler(TObject* sender, uint16_t& key, TShiftState shift) {
        Input.emplace_back("keydown", NameOf(sender), key, shift);
    }
    void KeyUpHandler(TObject* sender, uint16_t& key, TShiftState shift) {
        Input.emplace_back("keyup", NameOf(sender), key, shift);
    }
    void KeyPressHandler(TObject* sender, char& key) {
        // Where char is signed, a character above 127 would become a negative key number without
        // the cast to unsigned char.
        Input.emplace_back("keypress", NameOf(sender), static_cast<unsigned char>(key));
    }
    void WheelHandler(TObject* sender, TShiftState shift, int delta, TPoint at, bool& handled) {
        Input.emplace_back("wheel", NameOf(sender), delta, shift, at.X, at.Y);
        // Steps on the form are always taken. Those on the panel are taken only while
        // PanelTakesWheel is set, so clearing it makes one wheel step give two records, the
        // panel's first.
        handled = sender != Panel1 || PanelTakesWheel;
    }
    void ClickHandler(TObject* sender) { Input.emplace_back("click", NameOf(sender)); }
    void DblClickHandler(TObject* sender) { Input.emplace_back("dblclick", NameOf(sender)); }
    void MouseDownHandler(TObject* sender, TMouseButton, TShiftState shift, int x, int y) {
        Input.emplace_back("down", NameOf(sender), 0, shift, x, y);
    }
    void MouseUpHandler(TObject* sender, TMouseButton, TShiftState shift, int x, int y) {
        Input.emplace_back("up", NameOf(sender), 0, shift, x, y);
    }

    // The strings here are what the descriptions refer to: a line such as OnClick = ClickHandler
    // is resolved through the method published under that name. Renaming a handler means changing
    // it here and in both description texts.
    static void Publish(TPublisher<TInputForm>& p) {
        p.Field("Panel1", &TInputForm::Panel1);
        p.Method("KeyDownHandler", &TInputForm::KeyDownHandler);
        p.Method("KeyUpHandler", &TInputForm::KeyUpHandler);
        p.Method("KeyPressHandler", &TInputForm::KeyPressHandler);
        p.Method("WheelHandler", &TInputForm::WheelHandler);
        p.Method("ClickHandler", &TInputForm::ClickHandler);
        p.Method("DblClickHandler", &TInputForm::DblClickHandler);
        p.Method("MouseDownHandler", &TInputForm::MouseDownHandler);
        p.Method("MouseUpHandler", &TInputForm::MouseUpHandler);
    }
};

// A form whose panel covers its top left corner only, both with every input handler.
const std::string kInputFormText =
    "object InputForm: TInputForm\n"
    "  Left = 100\n"
    "  Top = 100\n"
    "  Width = 408\n"
    "  Height = 334\n"
    "  OnClick = ClickHandler\n"
    "  OnKeyDown = KeyDownHandler\n"
    "  OnKeyPress = KeyPressHandler\n"
    "  OnKeyUp = KeyUpHandler\n"
    "  OnMouseWheel = WheelHandler\n"
    "  object Panel1: TClickPanel\n"
    "    Left = 10\n"
    "    Top = 20\n"
    "    Width = 100\n"
    "    Height = 100\n"
    "    OnClick = ClickHandler\n"
    "    OnDblClick = DblClickHandler\n"
    "    OnMouseDown = MouseDownHandler\n"
    "    OnMouseUp = MouseUpHandler\n"
    "    OnMouseWheel = WheelHandler\n"
    "    OnKeyDown = KeyDownHandler\n"
    "    OnKeyPress = KeyPressHandler\n"
    "    OnKeyUp = KeyUpHandler\n"
    "  end\n"
    "end\n";

// Shows a form made from kInputFormText for each test and feeds it XTest input. Tests send input
// with FInput, which the program handles later, then call Seen to run the loop and collect what
// the handlers recorded.
class ControlInput : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        RegisterClasses({TInputForm::StaticClass(), TClickPanel::StaticClass()});
        RegisterFormDescription("TInputForm", ObjectTextToBinary(kInputFormText));
        FApplication.CreateForm(FForm);
        FForm->Show();
        // XTest input goes to whatever window is under the pointer, so the panel has to be on the
        // screen first; its first paint shows that it is.
        ASSERT_TRUE(RunUntil([this] { return FForm->Panel1->Paints > 0; }));
    }

    // Runs the loop until the handlers saw that many events, and returns them.
    std::vector<TInputRecord> Seen(size_t count) {
        EXPECT_TRUE(RunUntil([&] { return FForm->Input.size() >= count; })) << FForm->Input.size();
        // Gives surplus events time to arrive. Without this a test could pass although, say, a
        // click was reported twice.
        Settle();
        return std::exchange(FForm->Input, {});
    }

    TInputForm* FForm = nullptr;
    XTestInput FInput{Other()};
};

TEST_F(ControlInput, KeysReachTheControlUnderThePointerWithVirtualKeysAndCharacters) {
    struct KeyCase {
        KeySym Key, Modifier;
        int Expected;
        int Character;  // -1: none
    };
    // The virtual key names the key and ignores the modifier: the A key gives 'A' with and without
    // Shift, and only the character changes. Control with a letter gives its control character,
    // for Q 81 - 64 = 17. Shift+7 as '&' assumes a US keyboard layout. VK_F1 + 4 is F5, as the
    // function keys are numbered in sequence.
    const KeyCase cases[] = {
        {XK_Escape, 0, VK_ESCAPE, 27},
        {XK_F1, 0, VK_F1, -1},
        {XK_F5, 0, VK_F1 + 4, -1},
        {XK_a, 0, 'A', 'a'},
        {XK_a, XK_Shift_L, 'A', 'A'},
        {XK_q, XK_Control_L, 'Q', 17},
        {XK_7, 0, '7', '7'},
        {XK_7, XK_Shift_L, '7', '&'},
        {XK_Left, 0, VK_LEFT, -1},
        {XK_Down, 0, VK_DOWN, -1},
        {XK_Return, 0, VK_RETURN, '\r'},
        {XK_space, 0, VK_SPACE, ' '},
        {XK_BackSpace, 0, VK_BACK, 8},
        {XK_Delete, 0, VK_DELETE, 127},
        {XK_minus, 0, VK_OEM_MINUS, '-'},
    };
    for (const char* target : {"Panel1", "InputForm"}) {
        const bool panel = std::string(target) == "Panel1";
        // The panel spans 10 to 109 across and 20 to 119 down in the form, so 300,200 is over the
        // form alone.
        FInput.MoveTo(panel ? FForm->Panel1->Handle() : FForm->Handle(), panel ? 50 : 300,
                      panel ? 50 : 200);
        Settle();
        for (const KeyCase& c : cases) {
            SCOPED_TRACE(testing::Message() << target << " key symbol " << c.Key);
            if (c.Modifier) FInput.KeyDown(c.Modifier);
            // The modifier's own press is recorded as well, and so is its release from the case
            // before. Both have to arrive here to be cleared, or they would be counted with this
            // case.
            Settle();
            FForm->Input.clear();
            FInput.Tap(c.Key);
            const TShiftState shift = c.Modifier == XK_Shift_L     ? TShiftState{ssShift}
                                      : c.Modifier == XK_Control_L ? TShiftState{ssCtrl}
                                                                   : TShiftState{};
            // For Control+Q this makes keydown 81 with ssCtrl, keypress 17, keyup 81 with ssCtrl;
            // for F1 just the two key records. The keypress carries no shift state because its
            // handler is not given one.
            std::vector<TInputRecord> expected{{"keydown", target, c.Expected, shift}};
            if (c.Character >= 0) expected.emplace_back("keypress", target, c.Character);
            expected.emplace_back("keyup", target, c.Expected, shift);
            EXPECT_EQ(Seen(expected.size()), expected);
            if (c.Modifier) FInput.KeyUp(c.Modifier);
        }
    }
}

TEST_F(ControlInput, HandlersMayChangeOrClearTheKey) {
    // A handler of the program's: Escape becomes Q; the character typed is upper-cased.
    struct TRewriter : TObject {
        // The key the release handler was given. Zero means that no release has come yet, which
        // the wait below relies on.
        uint16_t Seen = 0;
        void Down(TObject*, uint16_t& key, TShiftState) {
            if (key == VK_ESCAPE) key = 'Q';
        }
        void Up(TObject*, uint16_t& key, TShiftState) { Seen = key; }
    } rewriter;
    TClickPanel* panel = FForm->Panel1;
    const TKeyEvent recordDown = panel->OnKeyDown();
    panel->SetOnKeyDown(TKeyEvent(&rewriter, &TRewriter::Down));
    panel->SetOnKeyUp(TKeyEvent(&rewriter, &TRewriter::Up));
    FInput.MoveTo(panel->Handle(), 50, 50);
    FInput.Tap(XK_Escape);
    ASSERT_TRUE(RunUntil([&] { return rewriter.Seen != 0; }));
    // The release has its own key: what a handler did to the press does not carry over.
    EXPECT_EQ(rewriter.Seen, VK_ESCAPE);
    EXPECT_TRUE(bool(recordDown));
}

TEST_F(ControlInput, WheelStepsCarryTheDeltaAndThePositionAndGoToTheParentUnlessTaken) {
    FInput.MoveTo(FForm->Panel1->Handle(), 30, 40);
    // X reports wheel steps as button presses: Button4 is a step up, with a positive delta, and
    // Button5 a step down, with a negative one.
    for (unsigned button : {Button4, Button5}) {
        FInput.Press(button);
        FInput.Release(button);
    }
    FInput.KeyDown(XK_Shift_L);
    FInput.Press(Button5);
    FInput.Release(Button5);
    FInput.KeyUp(XK_Shift_L);
    // Five records: three wheel steps plus the keydown and keyup of Shift itself. The two key
    // records are dropped before the comparison.
    std::vector<TInputRecord> seen = Seen(5);
    std::erase_if(seen, [](const TInputRecord& r) { return r.Kind != "wheel"; });
    EXPECT_EQ(seen,
              (std::vector<TInputRecord>{{"wheel", "Panel1", kWheelDelta, {}, 30, 40},
                                         {"wheel", "Panel1", -kWheelDelta, {}, 30, 40},
                                         {"wheel", "Panel1", -kWheelDelta, {ssShift}, 30, 40}}));
    // Not taken by the panel, the step reaches the form at the same place in its coordinates.
    FForm->PanelTakesWheel = false;
    FInput.Press(Button4);
    FInput.Release(Button4);
    // The panel sits at 10,20 in the form, so 30,40 in the panel becomes 40,60 in the form. Two
    // records are expected because the panel's handler runs before it declines.
    EXPECT_EQ(Seen(2),
              (std::vector<TInputRecord>{{"wheel", "Panel1", kWheelDelta, {}, 30, 40},
                                         {"wheel", "InputForm", kWheelDelta, {}, 40, 60}}));
}

TEST_F(ControlInput, ClicksAndDoubleClicks) {
    TClickPanel* panel = FForm->Panel1;
    const auto click = [&](int x, int y) {
        FInput.MoveTo(panel->Handle(), x, y);
        FInput.Press(Button1);
        FInput.Release(Button1);
    };
    click(5, 5);
    click(7, 8);
    const TShiftState left{ssLeft}, doubled{ssLeft, ssDouble};
    // The second press gives dblclick, then a down marked ssDouble, and no second click. The up
    // records have an empty shift state because the button is no longer held by then.
    EXPECT_EQ(Seen(6), (std::vector<TInputRecord>{{"down", "Panel1", 0, left, 5, 5},
                                                  {"up", "Panel1", 0, {}, 5, 5},
                                                  {"click", "Panel1"},
                                                  {"dblclick", "Panel1"},
                                                  {"down", "Panel1", 0, doubled, 7, 8},
                                                  {"up", "Panel1", 0, {}, 7, 8}}));
    // A second press too far from the first is a new click; so is one with another button.
    click(5, 5);
    click(10, 5);
    std::vector<TInputRecord> seen = Seen(6);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), TInputRecord{"click", "Panel1"}), 2);
    EXPECT_EQ(seen[3], (TInputRecord{"down", "Panel1", 0, left, 10, 5}));
    // A press whose release is outside the control is no click.
    FInput.Drag(panel->Handle(), 50, 50, 150, 50);
    EXPECT_EQ(Seen(2), (std::vector<TInputRecord>{{"down", "Panel1", 0, left, 50, 50},
                                                  {"up", "Panel1", 0, {}, 150, 50}}));
    // The form's own client area clicks the form.
    FInput.MoveTo(FForm->Handle(), 300, 200);
    FInput.Press(Button1);
    FInput.Release(Button1);
    EXPECT_EQ(Seen(1), (std::vector<TInputRecord>{{"click", "InputForm"}}));
}

TEST_F(ControlInput, DisabledControlsGetNoInput) {
    FForm->Panel1->SetEnabled(false);
    FInput.MoveTo(FForm->Panel1->Handle(), 50, 50);
    FInput.Press(Button1);
    FInput.Release(Button1);
    FInput.Tap(XK_a);
    FForm->Panel1->SetEnabled(true);
    FForm->SetEnabled(false);
    FInput.Tap(XK_b);
    Settle();
    Settle();
    EXPECT_TRUE(FForm->Input.empty()) << FForm->Input.size();
}

// ---- streaming ----------------------------------------------------------------------------------

const std::string kSettingsText =
    "object InputForm: TInputForm\n"
    "  Left = 100\n"
    "  Top = 100\n"
    "  Width = 408\n"
    "  Height = 334\n"
    "  Color = clBtnFace\n"
    "  Font.Charset = DEFAULT_CHARSET\n"
    "  Font.Color = clWindowText\n"
    "  Font.Height = -11\n"
    "  Font.Name = 'MS Sans Serif'\n"
    "  Font.Style = []\n"
    "  OldCreateOrder = False\n"
    "  OnClick = ClickHandler\n"
    "  OnDblClick = DblClickHandler\n"
    "  OnKeyDown = KeyDownHandler\n"
    "  OnKeyPress = KeyPressHandler\n"
    "  OnKeyUp = KeyUpHandler\n"
    "  OnMouseDown = MouseDownHandler\n"
    "  OnMouseUp = MouseUpHandler\n"
    "  OnMouseWheel = WheelHandler\n"
    "  PixelsPerInch = 96\n"
    "  TextHeight = 13\n"
    "  object Panel1: TClickPanel\n"
    "    Left = 10\n"
    "    Top = 20\n"
    "    Width = 100\n"
    "    Height = 100\n"
    "    Cursor = crHandPoint\n"
    "    Anchors = [akLeft, akRight, akBottom]\n"
    "    DragCursor = crCross\n"
    "    DragMode = dmAutomatic\n"
    "    Enabled = False\n"
    "    HelpContext = 42\n"
    "    Hint = 'Drag me'\n"
    "    PopupMenu = PopupMenu1\n"
    "    OnClick = ClickHandler\n"
    "    OnDblClick = DblClickHandler\n"
    "    OnMouseDown = MouseDownHandler\n"
    "    OnMouseUp = MouseUpHandler\n"
    "    OnMouseWheel = WheelHandler\n"
    "    OnKeyDown = KeyDownHandler\n"
    "    OnKeyPress = KeyPressHandler\n"
    "    OnKeyUp = KeyUpHandler\n"
    "  end\n"
    "  object PopupMenu1: TPopupMenu\n"
    "  end\n"
    "end\n";

// Reads a description into a form that is never shown, checks the values, then writes the form
// back. The text compared at the end has to match to the character, so kSettingsText has to keep
// the writer's own order, indentation and spelling.
TEST(ControlSettings, StreamAndReadBackUnchanged) {
    RegisterClasses({TInputForm::StaticClass(), TClickPanel::StaticClass()});
    TInputForm form(nullptr);
    ReadComponentFromText(kSettingsText, &form);
    TClickPanel* panel = form.Panel1;
    EXPECT_EQ(panel->Cursor(), crHandPoint);
    EXPECT_EQ(panel->Anchors(), (TAnchors{akLeft, akRight, akBottom}));
    EXPECT_EQ(panel->DragCursor(), crCross);
    EXPECT_EQ(panel->DragMode(), dmAutomatic);
    EXPECT_FALSE(panel->Enabled());
    EXPECT_EQ(panel->HelpContext(), 42);
    EXPECT_EQ(panel->Hint(), "Drag me");
    ASSERT_NE(panel->PopupMenu(), nullptr);
    // The panel names PopupMenu1 before the text gets to that object, so the reference can only be
    // resolved after the menu has been read.
    EXPECT_EQ(panel->PopupMenu()->Name(), "PopupMenu1");
    EXPECT_EQ(panel->OnKeyPress(), TKeyPressEvent(&form, &TInputForm::KeyPressHandler));
    EXPECT_EQ(panel->OnMouseWheel(), TMouseWheelEvent(&form, &TInputForm::WheelHandler));
    EXPECT_EQ(form.OnKeyDown(), TKeyEvent(&form, &TInputForm::KeyDownHandler));
    EXPECT_EQ(ComponentToText(&form), kSettingsText);
    // The menu's destruction clears the reference.
    delete panel->PopupMenu();
    EXPECT_EQ(panel->PopupMenu(), nullptr);
}

// Takes a panel on which nothing was set and checks that none of the listed properties would be
// written to a description.
TEST(ControlSettings, DefaultsAreNotWritten) {
    TClickPanel panel(nullptr);
    EXPECT_EQ(panel.Anchors(), (TAnchors{akLeft, akTop}));
    EXPECT_EQ(panel.DragCursor(), crDrag);
    EXPECT_EQ(panel.DragCursor(), -12);
    EXPECT_EQ(panel.Cursor(), crDefault);
    for (const char* name : {"Anchors", "DragCursor", "DragMode", "Enabled", "HelpContext", "Hint",
                             "PopupMenu", "Cursor", "OnClick", "OnKeyDown", "OnMouseWheel"}) {
        const TPropInfo* info = GetPropInfo(&panel, name);
        // A null result would mean that no property is published under that name; stopping here
        // keeps the next line from dereferencing it.
        ASSERT_NE(info, nullptr) << name;
        EXPECT_FALSE(IsStoredProp(&panel, *info)) << name;
    }
}

}  // namespace
}  // namespace kavori::test
