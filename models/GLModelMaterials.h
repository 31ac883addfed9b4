// The materials of a model file: colours, shininess, opacity and the base-colour texture, read
// completely before anything is added to a library, then added as library materials.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>

#include "math/VectorTypes.h"
#include "platform/Export.h"
#include "platform/Pictures.h"

KAVORI_EXPORT_BEGIN
namespace kavori {

class TGLMaterialLibrary;
struct TModelImportLimits;

struct TModelMaterial {
    std::string Name;
    // The alpha of the diffuse colour is the opacity; below 1 the material blends.
    TVector Diffuse{0.8f, 0.8f, 0.8f, 1};
    TVector Specular{0, 0, 0, 1};
    int Shininess = 0;  // the specular exponent, 0..128
    // The base-colour texture, multiplied with the lit colour; null: none.
    std::shared_ptr<TPicture> Texture;
};

// A picture file the model names, relative to the model's folder and within it; PNG or BMP.
// Raises EModelImportError naming the texture and the reason.
std::unique_ptr<TPicture> ReadTextureFile(const std::filesystem::path& folder,
                                          const std::string& name,
                                          const TModelImportLimits& limits);
// A picture file stored inside the model (PNG or BMP, told by its first bytes).
std::unique_ptr<TPicture> ReadEmbeddedTexture(const void* data, size_t bytes,
                                              const TModelImportLimits& limits);
// A new entry of the library, named after the material (made unique), holding its colours,
// blending and texture; returns the entry's name.
std::string AddModelMaterial(TGLMaterialLibrary& library, const TModelMaterial& material);

}  // namespace kavori
KAVORI_EXPORT_END
