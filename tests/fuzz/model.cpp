// Feeds arbitrary bytes to the model import as a file of one of the formats read most: the first
// byte chooses the format (the extension), the rest is the file. Whatever the importer makes of
// it, the import either adds one subtree or fails with EModelImportError and adds nothing.
#include <pthread.h>
#include <sanitizer/common_interface_defs.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "materials/GLMaterialLibrary.h"
#include "materials/GLTexture.h"
#include "models/GLModelImport.h"
#include "objects/GLDummyCube.h"
#include "objects/GLObjects.h"
#include "persistence/PersistentClasses.h"
#include "persistence/VectorLists.h"
#include "platform/Classes.h"

using namespace kavori;

namespace {

namespace fs = std::filesystem;

constexpr const char* kExtensions[] = {".gltf", ".glb", ".obj", ".ply", ".stl", ".off"};

// A folder of this process's own: the model and what it names (a texture, an MTL) go there.
const fs::path& Folder() {
    static const fs::path folder = [] {
        fs::path path =
            fs::temp_directory_path() / ("kavori-fuzz-model-" + std::to_string(getpid()));
        fs::create_directories(path);
        return path;
    }();
    return folder;
}

// The import reads each file in a child process first, and a reader that crashes or runs out
// of memory there is the expected case: the child must not report the input as the fuzzer's own
// crash (an artifact file and the final statistics), so it forgets the fuzzer's death callback.
void ForgetDeathCallbackInChild() { __sanitizer_set_death_callback(nullptr); }

}  // namespace

// Some of the importer's readers leak what they had made when they give up on a damaged file
// (the ASCII STL reader, for one): those leaks are the library's, not the engine's.
// NOLINTNEXTLINE(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp): the sanitizer's hook
extern "C" const char* __lsan_default_suppressions() { return "leak:libassimp.so"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool initialized =
        (InitializeClasses(), InitializePersistentClasses(), InitializeVectorLists(),
         InitializeGLTexture(), InitializeGLObjects(), InitializeModelImport(),
         pthread_atfork(nullptr, nullptr, ForgetDeathCallbackInChild) == 0);
    (void)initialized;
    if (size == 0) return 0;
    const fs::path path =
        Folder() / (std::string("input") + kExtensions[data[0] % std::size(kExtensions)]);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(data + 1), std::streamsize(size - 1));

    TModelImportLimits limits;
    limits.MaxFileBytes = 1 << 20;
    limits.MaxVertices = 100'000;
    limits.MaxTriangles = 100'000;
    limits.MaxNodes = 1000;
    limits.MaxNodeDepth = 32;
    limits.MaxTextureSize = 256;
    // Well within the fuzzer's own time limit: a reader that hangs is stopped by the engine.
    limits.MaxSeconds = 2;
    limits.MaxImporterMemory = int64_t(1) << 30;
    TDummyCube parent(nullptr);
    TGLMaterialLibrary library(nullptr);
    try {
        ImportModel(path.string(), parent, library, limits);
        if (parent.Count() != 1) abort();
    } catch (const EModelImportError&) {
        if (parent.Count() != 0 || library.Materials()->Count() != 0) abort();
    }
    return 0;
}
