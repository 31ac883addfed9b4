// Unit GLTexture: colours and face properties (GLColor.h), materials (GLMaterial.h), textures
// (GLTextureObject.h), texture images (GLTextureImages.h), the material library and shaders
// (GLMaterialLibrary.h).
#pragma once

#include "materials/GLColor.h"
#include "materials/GLMaterial.h"
#include "materials/GLMaterialLibrary.h"
#include "materials/GLTextureImages.h"
#include "materials/GLTextureObject.h"
#include "platform/Export.h"

KAVORI_EXPORT_BEGIN
namespace kavori {

// Registers the four image kinds (blank, persistent, picture file, cube map, in this order)
// and the material library's class for form streams; shut-down empties the image registry.
void InitializeGLTexture();
void FinalizeGLTexture();

}  // namespace kavori
KAVORI_EXPORT_END
