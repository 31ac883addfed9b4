/*
 * Turns the names a model file gives into resolved paths and refuses those that leave the model's
 * folder or exceed the byte limit, reporting each failure as EModelImportError.
 */
#include "models/GLModelFiles.h"

#include <system_error>

#include "models/GLModelImport.h"

namespace kavori {

namespace fs = std::filesystem;

fs::path ModelFolder(const std::string& modelFileName) {
    std::error_code error;
    const fs::path file = fs::absolute(fs::path(modelFileName), error);
    fs::path folder = error ? fs::path() : fs::weakly_canonical(file.parent_path(), error);
    if (error) throw EModelImportError("cannot find the model's folder: " + error.message());
    return folder;
}

fs::path PathWithinFolder(const fs::path& folder, const std::string& path) {
    std::error_code error;
    // An absolute path replaces folder in the join, and links and ".." are resolved before the
    // comparison, so the parts compared are those of the real target.
    fs::path resolved = fs::weakly_canonical(folder / fs::path(path), error);
    if (!error) {
        // Within: the folder's parts are a prefix of the resolved path's parts.
        auto part = resolved.begin();
        bool within = true;
        // Comparing whole parts keeps /m/ab out of folder /m/a, where comparing characters would
        // let it in.
        for (auto folderPart = folder.begin(); within && folderPart != folder.end(); ++folderPart)
            within = part != resolved.end() && *part++ == *folderPart;
        // A path equal to the folder itself has no part left and is refused.
        if (within && part != resolved.end()) return resolved;
    }
    throw EModelImportError(path + " lies outside the model's folder");
}

uint64_t CheckFileBytes(const fs::path& path, int64_t maxBytes) {
    std::error_code error;
    const bool regular = fs::is_regular_file(path, error);
    const auto bytes = regular ? fs::file_size(path, error) : 0;
    if (!regular || error) throw EModelImportError("cannot read " + path.string());
    if (int64_t(bytes) > maxBytes)
        throw EModelImportError(path.string() + " has " + std::to_string(bytes) +
                                " bytes, more than the limit of " + std::to_string(maxBytes));
    return bytes;
}

}  // namespace kavori
