// The engine's folders form layers, each building only on those below it. Every quoted include
// must name its folder, and no engine source may include a header of a higher layer.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Lowest first; app and tools sit on top of every engine folder.
const std::map<std::string, int> kLayers{
    {"platform", 0},  {"math", 1},  {"gl", 2},      {"persistence", 3},
    {"materials", 4}, {"scene", 5}, {"objects", 6}, {"models", 7},
    {"viewers", 8},   {"app", 9},   {"tools", 9},
};

// The faults of one source of the given folder: includes without a folder, and includes that
// reach a folder of a higher layer (or one that is not an engine folder at all).
std::vector<std::string> IncludeFaults(const std::string& folder, const std::string& text) {
    static const std::regex include(R"re(^\s*#\s*include\s+"([^"]+)")re");
    std::vector<std::string> faults;
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        std::smatch match;
        if (!std::regex_search(line, match, include)) continue;
        const std::string target = match[1];
        const auto slash = target.find('/');
        const std::string where = "line " + std::to_string(number) + ": \"" + target + "\"";
        if (slash == std::string::npos) {
            faults.push_back(where + " does not name its folder");
            continue;
        }
        const auto layer = kLayers.find(target.substr(0, slash));
        if (layer == kLayers.end() || layer->second > kLayers.at(folder) ||
            (layer->second == kLayers.at(folder) && layer->first != folder))
            faults.push_back(where + " reaches above " + folder + "/");
    }
    return faults;
}

TEST(SourceLayering, RuleFindsMissingFoldersAndUpwardIncludes) {
    EXPECT_TRUE(
        IncludeFaults("scene", "#include \"materials/GLMaterial.h\"\n#include <vector>\n").empty());
    EXPECT_TRUE(IncludeFaults("scene", "#include \"scene/GLCamera.h\"\n").empty());
    const auto faults = IncludeFaults("materials",
                                      "#include \"materials/GLColor.h\"\n"
                                      "  #  include \"scene/GLBaseSceneObject.h\"\n"
                                      "#include \"GLColor.h\"\n"
                                      "#include \"tests/support/GLRecorder.h\"\n");
    EXPECT_EQ(faults, (std::vector<std::string>{
                          "line 2: \"scene/GLBaseSceneObject.h\" reaches above materials/",
                          "line 3: \"GLColor.h\" does not name its folder",
                          "line 4: \"tests/support/GLRecorder.h\" reaches above materials/",
                      }));
    EXPECT_EQ(IncludeFaults("objects", "#include \"app/Unit1.h\"\n").size(), 1u);
    EXPECT_EQ(IncludeFaults("objects", "#include \"models/GLModelImport.h\"\n").size(), 1u);
    EXPECT_EQ(IncludeFaults("models", "#include \"viewers/GLScreen.h\"\n").size(), 1u);
    EXPECT_TRUE(IncludeFaults("viewers", "#include \"models/GLModelImport.h\"\n").empty());
    EXPECT_EQ(IncludeFaults("app", "#include \"tools/Other.h\"\n").size(), 1u);
}

TEST(SourceLayering, NoSourceIncludesUpwards) {
    const fs::path root = KAVORI_SOURCE_DIR;
    int sources = 0;
    for (const auto& [folder, layer] : kLayers) {
        for (const auto& entry : fs::directory_iterator(root / folder)) {
            const auto extension = entry.path().extension();
            if (extension != ".h" && extension != ".cpp" && extension != ".inc") continue;
            std::ifstream file(entry.path());
            std::stringstream text;
            text << file.rdbuf();
            ++sources;
            for (const auto& fault : IncludeFaults(folder, text.str()))
                ADD_FAILURE() << (fs::path(folder) / entry.path().filename()).string() << ", "
                              << fault;
        }
    }
    EXPECT_GT(sources, 100);  // the tree was found
}

}  // namespace
