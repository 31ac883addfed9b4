/*
 * Registers image classes so that CreateTextureImage can make them, since it throws for an
 * unregistered class, and clears that registry at shut-down.
 */
#include "materials/GLTexture.h"

#include "platform/Classes.h"

namespace kavori {

void InitializeGLTexture() {
    RegisterTextureImageClass<TGLBlankImage>();
    RegisterTextureImageClass<TGLPersistentImage>();
    RegisterTextureImageClass<TGLPicFileImage>();
    RegisterTextureImageClass<TGLCubeMapImage>();
    RegisterClass(TGLMaterialLibrary::StaticClass());
}

void FinalizeGLTexture() { ClearTextureImageClasses(); }

}  // namespace kavori
