// Textures (part of the unit GLTexture): the settings of one OpenGL texture, its exchangeable
// image and the texture object itself, created and filled lazily in the current context the
// first time the texture is used, and filled again after a change.
#pragma once

#include <memory>
#include <string>

#include "gl/GLContext.h"
#include "materials/GLMaterialOwner.h"
#include "materials/GLTextureImages.h"

namespace kavori {

struct TRenderContextInfo;
class TGLLibMaterial;

enum TGLTextureMode : uint8_t { tmDecal, tmModulate, tmBlend, tmReplace };
enum TGLTextureWrap : uint8_t { twBoth, twNone, twVertical, twHorizontal };
enum TGLMagFilter : uint8_t { maNearest, maLinear };
enum TGLTextureFilteringQuality : uint8_t { tfIsotropic, tfAnisotropic };
enum TGLTextureFormat : uint8_t {
    tfDefault, tfRGB, tfRGBA, tfRGB16, tfRGBA16, tfAlpha, tfLuminance, tfLuminanceAlpha, tfIntensity
};
enum TGLTextureCompression : uint8_t { tcDefault, tcNone, tcStandard, tcHighQuality, tcHighSpeed };
enum TGLTextureImageAlpha : uint8_t {
    tiaDefault, tiaAlphaFromIntensity, tiaSuperBlackTransparent, tiaLuminance, tiaLuminanceSqrt, tiaOpaque,
    tiaTopLeftPointColorTransparent
};
enum TGLTextureMappingMode : uint8_t {
    tmmUser, tmmObjectLinear, tmmEyeLinear, tmmSphere, tmmCubeMapReflection, tmmCubeMapNormal
};

extern const TEnumNames cTextureModeNames, cTextureWrapNames, cMagFilterNames, cMinFilterNames,
    cFilteringQualityNames, cTextureFormatNames, cTextureCompressionNames, cTextureImageAlphaNames,
    cTextureMappingModeNames;

// What tfDefault and tcDefault stand for.
inline constexpr TGLTextureFormat cDefaultTextureFormat = tfRGBA;
inline constexpr TGLTextureCompression cDefaultTextureCompression = tcNone;

class TGLTexture : public TGLUpdateAbleObject {
    KAVORI_CLASS(TGLTexture, TGLUpdateAbleObject)
public:
    // The texture owner (a material) hears of mapping changes.
    explicit TGLTexture(TPersistent* owner, TGLTextureOwner* textureOwner = nullptr);
    ~TGLTexture() override;
    static void Publish(TPublisher<TGLTexture>& p);

    TGLTextureImage* Image() const { return FImage.get(); }
    // Replaces the image by one of the given image's class when it differs, then copies it.
    void SetImage(TGLTextureImage* image);
    std::string ImageClassName() const { return FImage->ClassName(); }
    // Replaces the image by a new one of the registered class of that name; an empty or the
    // current name, or one no class is registered under, changes nothing.
    void SetImageClassName(const std::string& name);
    TGLTextureImageAlpha ImageAlpha() const { return FImageAlpha; }
    // Always schedules a new upload, even with the current value.
    void SetImageAlpha(TGLTextureImageAlpha value);
    TGLMagFilter MagFilter() const { return FMagFilter; }
    void SetMagFilter(TGLMagFilter value);
    TGLMinFilter MinFilter() const { return FMinFilter; }
    void SetMinFilter(TGLMinFilter value);
    TGLTextureMode TextureMode() const { return FTextureMode; }
    void SetTextureMode(TGLTextureMode value);
    TGLTextureWrap TextureWrap() const { return FTextureWrap; }
    void SetTextureWrap(TGLTextureWrap value);
    TGLTextureFormat TextureFormat() const { return FTextureFormat; }
    void SetTextureFormat(TGLTextureFormat value);
    TGLTextureCompression Compression() const { return FCompression; }
    void SetCompression(TGLTextureCompression value);
    TGLTextureFilteringQuality FilteringQuality() const { return FFilteringQuality; }
    void SetFilteringQuality(TGLTextureFilteringQuality value);
    TGLTextureMappingMode MappingMode() const { return FMappingMode; }
    // A change from or to tmmUser changes what the owner compiles (texture coordinates).
    void SetMappingMode(TGLTextureMappingMode value);
    // Created on first access: vectors (1, 0, 0, 0).
    TGLCoordinates* MappingSCoordinates() const;
    TGLCoordinates* MappingTCoordinates() const;
    void SetMappingSCoordinates(TGLCoordinates* value) { MappingSCoordinates()->Assign(value); }
    void SetMappingTCoordinates(TGLCoordinates* value) { MappingTCoordinates()->Assign(value); }
    bool Disabled() const { return FDisabled; }
    void SetDisabled(bool value);

    // From another texture: every setting but FilteringQuality, and the image; no notice.
    // From a graphic: into the image.
    void Assign(const TPersistent* source) override;

    // The texture name, allocating and uploading first when there is none or a change is
    // pending; needs a current context.
    virtual GLuint Handle();
    GLuint AllocateHandle();
    bool IsHandleAllocated() const { return FTextureHandle->Handle() != 0; }
    void FreeGLObjects();
    GLint InternalFormat() const;
    virtual void UploadImage(GLenum target);
    virtual void ApplyParameters(GLenum target);

    void ApplyTexture(TRenderContextInfo& rci);
    void UnapplyTexture(TRenderContextInfo& rci);
    void ApplyAsSecondTexture(TGLLibMaterial* libMaterial);
    void UnapplyAsSecondTexture(TGLLibMaterial* libMaterial);
    void EnableTexCoordGeneration();
    void DisableTexCoordGeneration();

    // Image changes schedule a complete upload at the next Handle.
    void MarkImagePending() { FChanges.Image = true; }
    bool ChangesPending() const { return FChanges.Image || FChanges.Parameters; }
    int CompressedSize() const { return FCompressedSize; }
    int UploadedWidth() const { return FUploadedWidth; }
    int UploadedHeight() const { return FUploadedHeight; }
    const TGLTextureHandle& TextureHandle() const { return *FTextureHandle; }

    TTextureNeededEvent OnTextureNeeded;

private:
    struct TChanges {
        bool Image = true, Parameters = true;
    };

    template <class V>
    void ChangeParameter(V& field, V value);
    void ReplaceImage(TGLTextureImage* image);
    void ForwardTextureNeeded(TObject* sender, std::string& fileName);
    void ApplyAlpha(TGLBitmap32& bitmap) const;
    void UploadCubeMap();
    void LoadCubeMapTextureMatrix(const TRenderContextInfo& rci) const;
    void NotifyMappingChange();

    std::unique_ptr<TGLTextureHandle> FTextureHandle = std::make_unique<TGLTextureHandle>();
    TGLTextureMode FTextureMode = tmDecal;
    TGLTextureWrap FTextureWrap = twBoth;
    TGLTextureFormat FTextureFormat = tfDefault;
    TGLMinFilter FMinFilter = miLinearMipmapLinear;
    TGLMagFilter FMagFilter = maLinear;
    TChanges FChanges;
    bool FDisabled = true;
    std::unique_ptr<TGLTextureImage> FImage;
    TGLTextureOwner* FTextureOwner;
    TGLTextureImageAlpha FImageAlpha = tiaDefault;
    TGLTextureMappingMode FMappingMode = tmmUser;
    mutable std::unique_ptr<TGLCoordinates> FMapSCoordinates, FMapTCoordinates;
    TGLTextureCompression FCompression = tcDefault;
    TGLTextureFilteringQuality FFilteringQuality = tfIsotropic;
    int FCompressedSize = -1;
    int FUploadedWidth = 0, FUploadedHeight = 0;
};

}  // namespace kavori
