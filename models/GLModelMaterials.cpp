/*
 * Reads pictures named by or stored in a model and turns a filled TModelMaterial into a library
 * entry. Both readers hand the caller a picture they have decoded first and measured second, as
 * its width and height are known only then. A picture that cannot be decoded is reported as
 * EModelImportError.
 */
#include "models/GLModelMaterials.h"

#include <algorithm>
#include <cstring>

#include "materials/GLMaterialLibrary.h"
#include "models/GLModelFiles.h"
#include "models/GLModelImport.h"
#include "platform/Graphics.h"
#include "platform/Streams.h"

namespace kavori {

namespace {

void CheckTextureSize(const TPicture& picture, const TModelImportLimits& limits,
                      const std::string& name) {
    // A side equal to the limit still passes.
    if (picture.Width() > limits.MaxTextureSize || picture.Height() > limits.MaxTextureSize)
        throw EModelImportError(Format("texture %s is %d x %d texels, more than the limit of %d",
                                       name, picture.Width(), picture.Height(),
                                       limits.MaxTextureSize));
}

// Model files written on other systems may separate folders with backslashes.
std::string WithSlashes(std::string name) {
    std::replace(name.begin(), name.end(), '\\', '/');
    return name;
}

}  // namespace

std::unique_ptr<TPicture> ReadTextureFile(const std::filesystem::path& folder,
                                          const std::string& name,
                                          const TModelImportLimits& limits) {
    // Backslashes are turned first, so that PathWithinFolder sees each folder step of the name:
    // "..\a.png" reaches it as "../a.png".
    const std::filesystem::path path = PathWithinFolder(folder, WithSlashes(name));
    // The byte limit is tested before decoding, so an oversized file is never handed to the
    // picture.
    CheckFileBytes(path, limits.MaxFileBytes);
    auto picture = std::make_unique<TPicture>();
    try {
        picture->LoadFromFile(path.string());
    } catch (const EInvalidGraphic& error) {
        throw EModelImportError("texture " + name + ": " + error.Message());
    }
    CheckTextureSize(*picture, limits, name);
    return picture;
}

std::unique_ptr<TPicture> ReadEmbeddedTexture(const void* data, size_t bytes,
                                              const TModelImportLimits& limits) {
    static constexpr unsigned char kPngSignature[] = {0x89, 'P', 'N', 'G'};
    TMemoryStream stream;
    stream.WriteBuffer(data, int64_t(bytes));
    // Writing leaves the position at the end, while loading has to start at the first byte.
    stream.SetPosition(0);
    // The length is tested first, so memcmp does not read past a buffer shorter than the
    // signature.
    const bool png = bytes >= 4 && std::memcmp(data, kPngSignature, 4) == 0;
    const bool bmp = bytes >= 2 && std::memcmp(data, "BM", 2) == 0;
    if (!png && !bmp)
        throw EModelImportError("embedded texture: only PNG and BMP pictures can be read");
    std::unique_ptr<TBitmap> graphic =
        png ? std::make_unique<TPngImage>() : std::make_unique<TBitmap>();
    try {
        graphic->LoadFromStream(stream);
    } catch (const EInvalidGraphic& error) {
        throw EModelImportError("embedded texture: " + error.Message());
    }
    auto picture = std::make_unique<TPicture>();
    picture->SetGraphic(graphic.get());
    CheckTextureSize(*picture, limits, "embedded");
    return picture;
}

std::string AddModelMaterial(TGLMaterialLibrary& library, const TModelMaterial& material) {
    TGLLibMaterials& entries = *library.Materials();
    // The name is made unique before Add, so the new entry itself is not among the names compared.
    std::string name = entries.MakeUniqueName(material.Name.empty() ? "Material" : material.Name);
    TGLLibMaterial* entry = entries.Add();
    entry->SetName(name);
    TGLMaterial& target = *entry->Material();
    target.FrontProperties()->Diffuse()->SetColor(material.Diffuse);
    target.FrontProperties()->Specular()->SetColor(material.Specular);
    // Fixed-function OpenGL accepts exponents from 0 to 128: 200 becomes 128 and -5 becomes 0.
    target.FrontProperties()->SetShininess(TShininess(std::clamp(material.Shininess, 0, 128)));
    if (material.Diffuse.w < 1) target.SetBlendingMode(bmTransparency);
    if (material.Texture) {
        TGLTexture& texture = *target.Texture();
        // The image class is chosen before Image() is called, so the pixels go to an image of that
        // class.
        texture.SetImageClassName(TGLPersistentImage::StaticClass()->ClassName());
        texture.Image()->Assign(material.Texture.get());
        texture.SetTextureMode(tmModulate);
        texture.SetDisabled(false);
    }
    return name;
}

}  // namespace kavori
