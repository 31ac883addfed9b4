// The shared library exports what the engine's headers declare: each header brackets its
// declarations with KAVORI_EXPORT_BEGIN and KAVORI_EXPORT_END (platform/Export.h). A
// declaration outside the bracket would be hidden in the shared library and fail to link in
// the programs that use it, so every header is checked here, in every build.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kEngineFolders{
    "platform", "math", "gl", "persistence", "materials", "scene", "objects", "models", "viewers"};

// A declaration of a type's name alone, which has no symbol to export (struct _XDisplay;).
bool IsForwardDeclaration(const std::string& line) {
    static const std::regex declaration(R"re(^\s*(struct|union|class)\s+\w+;.*$)re");
    return std::regex_match(line, declaration);
}

// Only preprocessor lines (with their continuations), comments, blank lines and forward
// declarations.
bool DeclaresNothing(const std::string& text) {
    std::istringstream lines(text);
    std::string line;
    bool continued = false;
    while (std::getline(lines, line)) {
        const auto start = line.find_first_not_of(" \t");
        const bool blank = start == std::string::npos;
        const bool directive = !blank && line[start] == '#';
        const bool comment = !blank && line.compare(start, 2, "//") == 0;
        if (!blank && !directive && !comment && !continued && !IsForwardDeclaration(line))
            return false;
        continued = (directive || continued) && !line.empty() && line.back() == '\\';
    }
    return true;
}

// The faults of one header's text: declarations outside the bracket, or the bracket without
// the header that defines it. Headers that declare nothing (umbrellas) need no bracket.
std::vector<std::string> BracketFaults(const std::string& text) {
    const auto begin = text.find("\nKAVORI_EXPORT_BEGIN\n");
    const auto end = text.rfind("\nKAVORI_EXPORT_END\n");
    if (begin == std::string::npos || end == std::string::npos || end < begin) {
        if (DeclaresNothing(text)) return {};
        return {"declares outside KAVORI_EXPORT_BEGIN ... KAVORI_EXPORT_END"};
    }
    std::vector<std::string> faults;
    if (text.find("#include \"platform/Export.h\"") == std::string::npos)
        faults.emplace_back("does not include \"platform/Export.h\"");
    if (!DeclaresNothing(text.substr(0, begin)))
        faults.emplace_back("declares before KAVORI_EXPORT_BEGIN");
    if (!DeclaresNothing(text.substr(end + 19)))
        faults.emplace_back("declares after KAVORI_EXPORT_END");
    return faults;
}

TEST(ExportBracket, RuleFindsDeclarationsOutsideTheBracket) {
    const std::string head = "// Comment\n#pragma once\n\n#include \"platform/Export.h\"\n";
    const std::string body = "namespace kavori {\nint F();\n}  // namespace kavori\n";
    struct TCase {
        std::string Text;
        std::vector<std::string> Faults;
    };
    const std::vector<TCase> cases{
        {head + "\nKAVORI_EXPORT_BEGIN\n" + body + "KAVORI_EXPORT_END\n", {}},
        {"#pragma once\n#include \"a/B.h\"\n#define M(x) \\\n  x\nstruct _X;  // NOLINT\n", {}},
        {head + body, {"declares outside KAVORI_EXPORT_BEGIN ... KAVORI_EXPORT_END"}},
        {"#pragma once\n\nKAVORI_EXPORT_BEGIN\n" + body + "KAVORI_EXPORT_END\n",
         {"does not include \"platform/Export.h\""}},
        {head + "int G();\n\nKAVORI_EXPORT_BEGIN\n" + body + "KAVORI_EXPORT_END\n",
         {"declares before KAVORI_EXPORT_BEGIN"}},
        {head + "\nKAVORI_EXPORT_BEGIN\n" + body + "KAVORI_EXPORT_END\nstruct S {};\n",
         {"declares after KAVORI_EXPORT_END"}},
    };
    for (const auto& c : cases) EXPECT_EQ(BracketFaults(c.Text), c.Faults) << c.Text;
}

TEST(ExportBracket, EveryEngineHeaderExportsWhatItDeclares) {
    const fs::path root = KAVORI_SOURCE_DIR;
    int headers = 0;
    for (const auto& folder : kEngineFolders) {
        for (const auto& entry : fs::directory_iterator(root / folder)) {
            const fs::path name = fs::path(folder) / entry.path().filename();
            if (entry.path().extension() != ".h" || name == "platform/Export.h") continue;
            std::ifstream file(entry.path());
            std::stringstream text;
            text << file.rdbuf();
            ++headers;
            for (const auto& fault : BracketFaults(text.str()))
                ADD_FAILURE() << name.string() << " " << fault
                              << " (cmake/AddExportMacros.py adds the bracket)";
        }
    }
    EXPECT_GT(headers, 50);  // the tree was found
}

}  // namespace
