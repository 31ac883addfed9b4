/*
 * Moves whole files between disk and strings, and tells kinds of content apart by their first
 * bytes or first word, working on text already in memory.
 */
#include "tools/support/ToolFiles.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "platform/Filer.h"
#include "platform/Streams.h"
#include "platform/SysUtils.h"
#include "platform/TypInfo.h"

namespace kavori::tools {

std::string LoadFile(const std::string& name) {
    TFileStream file(name, fmOpenRead | fmShareDenyWrite);
    std::string content(size_t(file.Size()), '\0');
    file.ReadBuffer(content.data(), int64_t(content.size()));
    return content;
}

void SaveFile(const std::string& name, std::string_view content) {
    // Created outside the try, so a failed creation removes nothing.
    auto file = std::make_unique<TFileStream>(name, fmCreate);
    try {
        file->WriteBuffer(content.data(), int64_t(content.size()));
    } catch (const Exception&) {
        // Closes the file before it is removed.
        file.reset();
        std::error_code ignored;
        // symlink_status does not follow a link, so a link does not count as a regular file; the
        // error code keeps a failed query from replacing the write error.
        if (std::filesystem::is_regular_file(std::filesystem::symlink_status(name, ignored)))
            std::remove(name.c_str());
        throw;
    }
}

void Release(std::string& content) { std::string().swap(content); }

bool IsBinaryStream(std::string_view content) {
    return content.size() >= 4 && std::memcmp(content.data(), kFilerSignature, 4) == 0;
}

bool IsFormDescription(std::string_view content) {
    if (IsBinaryStream(content)) return true;
    const size_t start = content.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos) return false;
    const size_t end = content.find_first_of(" \t\r\n", start);
    // A word that runs to the end is refused: "object" alone gives false, while "object A" yields
    // the six characters before the blank.
    if (end == std::string_view::npos) return false;
    const std::string_view word = content.substr(start, end - start);
    return SameText(word, "object") || SameText(word, "inherited") || SameText(word, "inline");
}

int Report(const char* tool, const std::string& file, const std::string& message) {
    std::fprintf(stderr, "%s: %s: %s\n", tool, file.c_str(), message.c_str());
    return 1;
}

}  // namespace kavori::tools
