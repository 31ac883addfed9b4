#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/TextForm.h"

namespace kavori {
namespace {

namespace fs = std::filesystem;

// Runs the form tool built next to this test program (build/tests -> build/tools).
class Formconv : public ::testing::Test {
protected:
    void SetUp() override {
        FTool = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "tools" / "formconv";
        ASSERT_TRUE(fs::exists(FTool)) << FTool;
        FDir = fs::temp_directory_path() / ("kavori-formconv-" + std::to_string(getpid()));
        fs::create_directories(FDir);
    }
    void TearDown() override { fs::remove_all(FDir); }

    int Run(const std::string& arguments) const {
        std::string command = "'" + FTool.string() + "' " + arguments + " >/dev/null 2>&1";
        int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string File(const char* name) const { return "'" + (FDir / name).string() + "'"; }
    void Write(const char* name, const std::string& content) const {
        std::ofstream(FDir / name, std::ios::binary) << content;
    }
    std::string Read(const char* name) const {
        std::ifstream in(FDir / name, std::ios::binary);
        std::stringstream content;
        content << in.rdbuf();
        return content.str();
    }

    fs::path FTool, FDir;
};

const char* const kForm =
    "object Form1: TForm1\n"
    "  Caption = 'Form1'\n"
    "  Position.Coordinates = {\n"
    "    0000803F0000803F0000803F0000803F}\n"
    "end\n";

TEST_F(Formconv, ConvertsBothWays) {
    Write("form.txt", kForm);
    ASSERT_EQ(Run("tobinary " + File("form.txt") + " " + File("form.bin")), 0);
    EXPECT_EQ(Read("form.bin"), ObjectTextToBinary(kForm));
    ASSERT_EQ(Run("totext " + File("form.bin") + " " + File("back.txt")), 0);
    EXPECT_EQ(Read("back.txt"), kForm);
}

TEST_F(Formconv, ChecksEachFileAndReportsFailures) {
    Write("good.txt", kForm);
    Write("good.bin", ObjectTextToBinary(kForm));
    Write("bad.txt", "object Form1: TForm1\n  Caption = 'open\nend\n");
    Write("bad.bin", ObjectTextToBinary(kForm).substr(0, 20));
    EXPECT_EQ(Run("check " + File("good.txt") + " " + File("good.bin")), 0);
    EXPECT_EQ(Run("check " + File("good.txt") + " " + File("bad.txt")), 1);
    EXPECT_EQ(Run("check " + File("bad.bin")), 1);
    EXPECT_EQ(Run("check " + File("missing.txt")), 1);
    EXPECT_EQ(Run("totext " + File("bad.bin") + " " + File("out.txt")), 1);
    EXPECT_EQ(Run("frobnicate x y"), 2);
    EXPECT_EQ(Run(""), 2);
}

}  // namespace
}  // namespace kavori
