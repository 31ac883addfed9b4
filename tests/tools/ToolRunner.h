// Runs one of the command-line tools built next to the test program (build/tests ->
// build/tools) in a scratch folder of the test's own, without an X display unless asked.
#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace kavori::test {

struct TRun {
    int ExitCode;
    std::string Out, Err;
};

class ToolTest : public ::testing::Test {
protected:
    explicit ToolTest(std::string tool) : FToolName(std::move(tool)) {}

    void SetUp() override {
        FTool = std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() /
                "tools" / FToolName;
        ASSERT_TRUE(std::filesystem::exists(FTool)) << FTool;
        FDir = std::filesystem::temp_directory_path() /
               ("kavori-" + FToolName + "-" + std::to_string(getpid()));
        std::filesystem::create_directories(FDir);
    }
    void TearDown() override { std::filesystem::remove_all(FDir); }

    // The shell runs setup first (limits or the environment of the tool); the tool runs without
    // DISPLAY unless setup gives one.
    TRun Run(const std::string& arguments, const std::string& setup = "") const {
        std::string command = "unset DISPLAY; " + setup + "'" + FTool.string() + "' " + arguments +
                              " >'" + Path("stdout") + "' 2>'" + Path("stderr") + "'";
        int status = std::system(command.c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, Read("stdout"), Read("stderr")};
    }
    std::string Path(const std::string& name) const { return (FDir / name).string(); }
    std::string File(const std::string& name) const { return "'" + Path(name) + "'"; }
    void Write(const std::string& name, const std::string& content) const {
        std::ofstream(FDir / name, std::ios::binary) << content;
    }
    std::string Read(const std::string& name) const {
        std::ifstream in(FDir / name, std::ios::binary);
        std::stringstream content;
        content << in.rdbuf();
        return content.str();
    }

    std::string FToolName;
    std::filesystem::path FTool, FDir;
};

}  // namespace kavori::test
