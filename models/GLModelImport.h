// Model files made by other programs (glTF 2.0, OBJ with its MTL, PLY, STL and the other formats
// the importer knows) turned into scene objects: the file's node hierarchy becomes a subtree of
// mesh objects and dummy cubes with the nodes' transformations, its materials library materials
// with their colours, shininess and base-colour texture. Limits keep a hostile file from
// exhausting memory. Built on the importer library when the build found it; without it every
// import fails with "No model importer is built into this program".
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "objects/GLMeshData.h"
#include "platform/Export.h"
#include "platform/SysUtils.h"

KAVORI_EXPORT_BEGIN
namespace kavori {

class TGLBaseSceneObject;
class TGLMaterialLibrary;

KAVORI_DECLARE_EXCEPTION(EModelImportError, Exception);

struct TModelImportLimits {
    int64_t MaxFileBytes = int64_t(512) << 20;
    int64_t MaxVertices = 16'000'000;   // over all meshes of the file
    int64_t MaxTriangles = 32'000'000;  // over all meshes of the file
    int MaxNodeDepth = 64;
    int MaxNodes = 100'000;
    int MaxTextureSize = 8192;  // texels along either side
    // The importer's readers can crash, hang or take any amount of memory on damaged files.
    // With ReadInChildFirst the file is read in a child process first, stopped after
    // MaxSeconds and held to MaxImporterMemory bytes of address space more than the program
    // had; a crash, a hang or running out of memory there fails the import, and only a file
    // read there without any is read here.
    bool ReadInChildFirst = true;
    int MaxSeconds = 60;
    int64_t MaxImporterMemory = int64_t(4) << 30;
};

// Whether the importer was built in.
bool ModelImportAvailable();
// Whether the importer reads files with this name's extension (case-insensitive).
bool IsModelFileName(const std::string& fileName);

// Adds the file's hierarchy under parent (one child for the file's root node) and its materials
// to the library (made unique by name); returns that child. Errors raise EModelImportError as
// "FILE: reason"; nothing is added then.
TGLBaseSceneObject* ImportModel(const std::string& fileName, TGLBaseSceneObject& parent,
                                TGLMaterialLibrary& library, const TModelImportLimits& limits = {});
// The whole file as one mesh data, node transformations applied to the vertices; the materials
// are added to the library when one is given. The mesh objects' file loader.
std::shared_ptr<TGLMeshData> ImportMeshData(const std::string& fileName,
                                            TGLMaterialLibrary* library,
                                            const TModelImportLimits& limits = {});

// The unit start-up: installs ImportMeshData as the mesh file loader.
void InitializeModelImport();

}  // namespace kavori
KAVORI_EXPORT_END
