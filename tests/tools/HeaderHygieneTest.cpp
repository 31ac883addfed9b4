// Engine headers leave Xlib to the sources: its macros (None, Bool, Status, True, ...) would
// otherwise reach every unit that includes an engine header and clash with other libraries'
// names. Every header of the engine folders is preprocessed on its own, with the compiler that
// builds the engine, and the macros it leaves defined are checked.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kEngineFolders{
    "platform", "math", "gl", "persistence", "materials", "scene", "objects", "models", "viewers"};

// Macros of X.h and Xlib.h that take ordinary names.
const std::vector<std::string> kXlibMacros{"None",  "Bool",   "Status",   "True",
                                           "False", "Always", "Success",  "Above",
                                           "Below", "Expose", "KeyPress", "CurrentTime"};

bool IsEngineHeader(const fs::path& path) {
    return !path.empty() && path.is_relative() &&
           std::find(kEngineFolders.begin(), kEngineFolders.end(), path.begin()->string()) !=
               kEngineFolders.end();
}

bool IsX11Header(const fs::path& path) {
    return ("/" + path.string()).find("/X11/") != std::string::npos;
}

// What the preprocessor leaves after a header: the macros defined, and the engine headers that
// include an X11 header directly or through system headers.
struct TPreprocessed {
    std::set<std::string> Macros;
    std::set<std::string> XlibIncluders;
};

// Reads the output of `-E -dM -H`: "#define NAME ..." lines, and one line per header opened,
// its depth in dots (". gl/GLTypes.h", ".. /usr/include/X11/Xlib.h").
TPreprocessed ParsePreprocessorOutput(const std::string& output) {
    TPreprocessed result;
    std::vector<fs::path> open;  // the chain of headers that includes the current one
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.starts_with("#define ")) {
            result.Macros.insert(line.substr(8, line.find_first_of(" (", 8) - 8));
            continue;
        }
        const auto depth = line.find_first_not_of('.');
        if (depth == 0 || depth == std::string::npos || line[depth] != ' ') continue;
        const fs::path path = fs::path(line.substr(depth + 1)).lexically_normal();
        open.resize(depth - 1);
        if (IsX11Header(path)) {
            const auto includer = std::find_if(open.rbegin(), open.rend(), IsEngineHeader);
            if (includer != open.rend()) result.XlibIncluders.insert(includer->string());
        }
        open.push_back(path);
    }
    return result;
}

// Preprocesses a unit that includes only the header, from the repository root.
TPreprocessed Preprocess(const std::string& header) {
    const std::string command =
        "cd '" KAVORI_SOURCE_DIR "' && printf '#include \"%s\"\\n' '" + header +
        "' | '" KAVORI_CXX_COMPILER "' -std=c++20 -I. -E -dM -H -x c++ - 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) throw std::runtime_error("cannot run the compiler");
    std::string output;
    std::array<char, 4096> buffer;
    while (const size_t count = fread(buffer.data(), 1, buffer.size(), pipe))
        output.append(buffer.data(), count);
    const int status = pclose(pipe);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("the compiler failed on " + header + ":\n" + output);
    return ParsePreprocessorOutput(output);
}

std::vector<std::string> EngineHeaders() {
    std::vector<std::string> headers;
    for (const auto& folder : kEngineFolders)
        for (const auto& entry : fs::directory_iterator(fs::path(KAVORI_SOURCE_DIR) / folder))
            if (entry.path().extension() == ".h")
                headers.push_back(folder + "/" + entry.path().filename().string());
    std::sort(headers.begin(), headers.end());
    return headers;
}

std::string Joined(const auto& names) {
    std::string text;
    for (const auto& name : names) text += (text.empty() ? "" : ", ") + std::string(name);
    return text;
}

TEST(HeaderHygiene, ReaderFindsMacrosAndTheEngineHeadersThatIncludeX11) {
    const auto result = ParsePreprocessorOutput(
        ". ./scene/GLCamera.h\n"
        ".. gl/OpenGL12.h\n"
        "... /usr/include/c++/12/string\n"
        ".. /usr/include/GL/glx.h\n"     // a system header between
        "... /usr/include/X11/Xlib.h\n"  // the engine header and X11
        ".... /usr/include/X11/X.h\n"
        ". platform/Controls.h\n"
        ".. /usr/include/X11/Xutil.h\n"
        "#define None 0L\n"
        "#define Bool int\n"
        "#define DefaultScreen(dpy) ((dpy)->default_screen)\n"
        "Multiple include guards may be useful for:\n"
        "/usr/include/X11/keysym.h\n");
    EXPECT_EQ(result.Macros, (std::set<std::string>{"None", "Bool", "DefaultScreen"}));
    EXPECT_EQ(result.XlibIncluders,
              (std::set<std::string>{"scene/GLCamera.h", "platform/Controls.h"}));
    EXPECT_TRUE(ParsePreprocessorOutput(". math/Vectors.h\n.. /usr/include/c++/12/cmath\n")
                    .XlibIncluders.empty());
}

TEST(HeaderHygiene, NoEngineHeaderLeavesXlibMacrosDefined) {
    const auto headers = EngineHeaders();
    ASSERT_GT(headers.size(), 50u);  // the tree was found
    for (const auto& header : headers) {
        const TPreprocessed result = Preprocess(header);
        ASSERT_TRUE(result.Macros.contains("__cplusplus"))
            << header << ": the macros were not read";
        std::vector<std::string> defined;
        for (const auto& macro : kXlibMacros)
            if (result.Macros.contains(macro)) defined.push_back(macro);
        EXPECT_TRUE(defined.empty())
            << header << " leaves Xlib's macros defined (" << Joined(defined)
            << "); X11 headers included by: " << Joined(result.XlibIncluders);
    }
}

}  // namespace
