// Textures (part of the unit GLTexture): the settings of one OpenGL texture, its exchangeable
// image and the texture object itself, created and filled lazily in the current context the
// first time the texture is used, and filled again after a change.
#pragma once

#include <memory>
#include <string>

#include "gl/GLContext.h"
#include "materials/GLMaterialOwner.h"
#include "materials/GLTextureImages.h"
#include "platform/Enums.h"
#include "platform/Export.h"

KAVORI_EXPORT_BEGIN
namespace kavori {

struct TRenderContextInfo;
class TGLLibMaterial;

// The enumerations of the texture settings, each with the OpenGL values it stands for.
KAVORI_ENUM_MAPPED(TGLTextureMode, uint8_t, cTextureModeNames, GLint, cTextureModeToGL,
                   (tmDecal, GL_DECAL), (tmModulate, GL_MODULATE), (tmBlend, GL_BLEND),
                   (tmReplace, GL_REPLACE))
// The wrap modes along S and T.
struct TGLTextureWrapModes {
    GLint S, T;
};
KAVORI_ENUM_MAPPED(TGLTextureWrap, uint8_t, cTextureWrapNames, TGLTextureWrapModes,
                   cTextureWrapToGL, (twBoth, {GL_REPEAT, GL_REPEAT}),
                   (twNone, {GL_CLAMP, GL_CLAMP}), (twVertical, {GL_CLAMP, GL_REPEAT}),
                   (twHorizontal, {GL_REPEAT, GL_CLAMP}))
KAVORI_ENUM_MAPPED(TGLMagFilter, uint8_t, cMagFilterNames, GLint, cMagFilterToGL,
                   (maNearest, GL_NEAREST), (maLinear, GL_LINEAR))
KAVORI_ENUM(TGLTextureFilteringQuality, uint8_t, cFilteringQualityNames, tfIsotropic, tfAnisotropic)
// The internal formats without compression and compressed; tfDefault stands for
// cDefaultTextureFormat and has none of its own.
struct TGLInternalFormats {
    GLint Plain, Compressed;
};
KAVORI_ENUM_MAPPED(TGLTextureFormat, uint8_t, cTextureFormatNames, TGLInternalFormats,
                   cTextureFormatToGL, (tfDefault, {0, 0}),
                   (tfRGB, {GL_RGB, GL_COMPRESSED_RGB_ARB}),
                   (tfRGBA, {GL_RGBA, GL_COMPRESSED_RGBA_ARB}),
                   (tfRGB16, {GL_RGB5, GL_COMPRESSED_RGB_ARB}),
                   (tfRGBA16, {GL_RGBA4, GL_COMPRESSED_RGBA_ARB}),
                   (tfAlpha, {GL_ALPHA, GL_COMPRESSED_ALPHA_ARB}),
                   (tfLuminance, {GL_LUMINANCE, GL_COMPRESSED_LUMINANCE_ARB}),
                   (tfLuminanceAlpha, {GL_LUMINANCE_ALPHA, GL_COMPRESSED_LUMINANCE_ALPHA_ARB}),
                   (tfIntensity, {GL_INTENSITY, GL_COMPRESSED_INTENSITY_ARB}))
// The compression hint of each compressing mode; tcDefault stands for
// cDefaultTextureCompression, and tcNone compresses nothing.
KAVORI_ENUM_MAPPED(TGLTextureCompression, uint8_t, cTextureCompressionNames, GLenum,
                   cCompressionHintToGL, (tcDefault, 0), (tcNone, 0), (tcStandard, GL_DONT_CARE),
                   (tcHighQuality, GL_NICEST), (tcHighSpeed, GL_FASTEST))
KAVORI_ENUM(TGLTextureImageAlpha, uint8_t, cTextureImageAlphaNames, tiaDefault,
            tiaAlphaFromIntensity, tiaSuperBlackTransparent, tiaLuminance, tiaLuminanceSqrt,
            tiaOpaque, tiaTopLeftPointColorTransparent)
// The texture coordinate generation mode of each mapping mode; tmmUser generates none.
KAVORI_ENUM_MAPPED(TGLTextureMappingMode, uint8_t, cTextureMappingModeNames, GLint, cTexGenModeToGL,
                   (tmmUser, 0), (tmmObjectLinear, GL_OBJECT_LINEAR), (tmmEyeLinear, GL_EYE_LINEAR),
                   (tmmSphere, GL_SPHERE_MAP), (tmmCubeMapReflection, GL_REFLECTION_MAP_ARB),
                   (tmmCubeMapNormal, GL_NORMAL_MAP_ARB))

// What tfDefault and tcDefault stand for.
inline constexpr TGLTextureFormat cDefaultTextureFormat = tfRGBA;
inline constexpr TGLTextureCompression cDefaultTextureCompression = tcNone;

class TGLTexture : public TGLUpdateAbleObject {
    KAVORI_CLASS(TGLTexture, TGLUpdateAbleObject)
public:
    // The texture owner (a material) hears of mapping changes.
    explicit TGLTexture(TGLOwnerLink owner, TGLTextureOwner* textureOwner = nullptr);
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
KAVORI_EXPORT_END
