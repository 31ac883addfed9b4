/*
 * Tests the engine's dialog functions without opening a dialog: a scripted provider stands in for
 * the installed one, answers from one optional string and logs each request as text. The fixture
 * installs it before a test runs and puts the previous provider back afterwards. The tests then
 * compare what the functions return or store with the scripted answer, and the log with the
 * arguments passed on.
 */
#include <gtest/gtest.h>

#include <optional>

#include "gl/GLCrossPlatform.h"
#include "platform/Dialogs.h"

namespace kavori {
namespace {

// Answers every dialog from a script and records what it was asked.
class TScriptedDialogs : public TDialogProvider {
public:
    std::optional<std::string> Answer;  // none: the user cancels
    std::vector<std::string> Asked;

    void ShowMessage(const std::string& text) override { Asked.push_back("message " + text); }
    bool InputQuery(const std::string& caption, const std::string& prompt,
                    std::string& value) override {
        Asked.push_back("input " + caption + "|" + prompt + "|" + value);
        return Give(value);
    }
    bool PromptForPictureFile(std::string& fileName, const std::string& title) override {
        // Logged before Give overwrites fileName, so the entry holds the name the caller passed
        // in.
        Asked.push_back("picture " + fileName + "|" + title);
        return Give(fileName);
    }

private:
    bool Give(std::string& value) {
        if (!Answer) {
            value = "changed although cancelled";  // the caller must not take it
            return false;
        }
        value = *Answer;
        return true;
    }
};

class GLCrossPlatformDialogs : public ::testing::Test {
protected:
    void SetUp() override { FPrevious = SetDialogProvider(&FScript); }
    // The provider is held by pointer and FScript dies with the fixture, so the previous one must
    // return here.
    void TearDown() override { SetDialogProvider(FPrevious); }
    TScriptedDialogs FScript;
    TDialogProvider* FPrevious = nullptr;
};

TEST_F(GLCrossPlatformDialogs, InputDialogGivesTheAnswerOrTheDefault) {
    EXPECT_EQ(InputDialog("Size", "Width:", "256"), "256");
    FScript.Answer = "512";
    EXPECT_EQ(InputDialog("Size", "Width:", "256"), "512");
    // An empty answer is still a confirmed one: the result is "", not the default "256".
    FScript.Answer = "";
    EXPECT_EQ(InputDialog("Size", "Width:", "256"), "");
    EXPECT_EQ(FScript.Asked.front(), "input Size|Width:|256");
}

TEST_F(GLCrossPlatformDialogs, PictureFileDialogStoresOnlyAConfirmedName) {
    std::string name = "old.bmp";
    EXPECT_FALSE(PictureFileDialog(name, ""));
    EXPECT_EQ(name, "old.bmp");
    FScript.Answer = "new.png";
    EXPECT_TRUE(PictureFileDialog(name, "Pick"));
    EXPECT_EQ(name, "new.png");
    EXPECT_EQ(FScript.Asked,
              (std::vector<std::string>{"picture old.bmp|", "picture old.bmp|Pick"}));
}

TEST_F(GLCrossPlatformDialogs, InformationDialogShowsTheMessage) {
    InformationDialog("Texture loaded");
    EXPECT_EQ(FScript.Asked, std::vector<std::string>{"message Texture loaded"});
}

}  // namespace
}  // namespace kavori
