// The files a model file names besides itself (material files, buffers, textures): found within
// the model's folder or below it only, so that a hostile model cannot make the engine read an
// arbitrary file, and checked against the byte limit before they are read.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/Export.h"

KAVORI_EXPORT_BEGIN
namespace kavori {

// The folder of the model file, absolute, with symbolic links resolved.
std::filesystem::path ModelFolder(const std::string& modelFileName);
// path (relative names are taken relative to folder) with ".", ".." and symbolic links
// resolved, when that lies within folder or below it; raises EModelImportError
// "NAME lies outside the model's folder" otherwise.
std::filesystem::path PathWithinFolder(const std::filesystem::path& folder,
                                       const std::string& path);
// The file's size; raises EModelImportError "NAME has N bytes, more than the limit of L" or
// "cannot read NAME" (missing, not a regular file).
uint64_t CheckFileBytes(const std::filesystem::path& path, int64_t maxBytes);

}  // namespace kavori
KAVORI_EXPORT_END
