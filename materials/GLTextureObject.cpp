/*
 * Turns a texture's settings and image into an OpenGL texture object and switches that object on
 * and off around drawing. Setters make no OpenGL calls: they store the value and, where the
 * texture object depends on it, set a flag in FChanges. The work is done later in Handle, which
 * the apply methods call while binding and which then sets the parameters and uploads the pixels.
 * A current OpenGL context is therefore needed from Handle onwards. Each apply call needs its
 * matching unapply call, because texture matrices and coordinate generation are context state that
 * would leak into the next material.
 */
#include "materials/GLTextureObject.h"

#include "gl/XOpenGL.h"
#include "materials/GLMaterial.h"
#include "materials/GLMaterialLibrary.h"
#include "math/Geometry.h"
#include "platform/ScopeGuards.h"

namespace kavori {

namespace {

constexpr std::string_view cUnit = "GLTexture";

// Answers for the given target: any target other than the cube map passes, and the cube map passes
// only when the extension is present.
bool CubeMapsSupported(GLenum target) {
    return target != GL_TEXTURE_CUBE_MAP_ARB || GL_ARB_texture_cube_map;
}

// The R coordinate is generated only for modes that yield a three-component vector, such as
// reflection. Sphere mapping yields just S and T.
void TexGen(GLint mode, bool withR) {
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, mode);
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, mode);
    if (withR) glTexGeni(GL_R, GL_TEXTURE_GEN_MODE, mode);
    glEnable(GL_TEXTURE_GEN_S);
    glEnable(GL_TEXTURE_GEN_T);
    if (withR) glEnable(GL_TEXTURE_GEN_R);
}

}  // namespace

TGLTexture::TGLTexture(TGLOwnerLink owner, TGLTextureOwner* textureOwner)
    : TGLUpdateAbleObject(owner), FTextureOwner(textureOwner) {
    // Gives the texture an image from the start; the other methods use FImage without a null
    // check.
    ReplaceImage(new TGLPersistentImage(this));
}

TGLTexture::~TGLTexture() {
    FMapSCoordinates.reset();
    FMapTCoordinates.reset();
    // Works through FTextureHandle, so it has to run before the handle is reset.
    FreeGLObjects();
    FTextureHandle.reset();
    FImage.reset();
}

void TGLTexture::Publish(TPublisher<TGLTexture>& p) {
    // The class name is left out for a persistent image, since the constructor already creates
    // that kind.
    p.String("ImageClassName", &TGLTexture::ImageClassName, &TGLTexture::SetImageClassName).Stored =
        [](const TObject* o) {
            return !Is<TGLPersistentImage>(static_cast<const TGLTexture*>(o)->Image());
        };
    p.Object("Image", &TGLTexture::Image, &TGLTexture::SetImage);
    p.Enum("ImageAlpha", &TGLTexture::ImageAlpha, &TGLTexture::SetImageAlpha,
           cTextureImageAlphaNames, tiaDefault);
    p.Enum("MagFilter", &TGLTexture::MagFilter, &TGLTexture::SetMagFilter, cMagFilterNames,
           maLinear);
    p.Enum("MinFilter", &TGLTexture::MinFilter, &TGLTexture::SetMinFilter, cMinFilterNames,
           miLinearMipmapLinear);
    p.Enum("TextureMode", &TGLTexture::TextureMode, &TGLTexture::SetTextureMode, cTextureModeNames,
           tmDecal);
    p.Enum("TextureWrap", &TGLTexture::TextureWrap, &TGLTexture::SetTextureWrap, cTextureWrapNames,
           twBoth);
    p.Enum("TextureFormat", &TGLTexture::TextureFormat, &TGLTexture::SetTextureFormat,
           cTextureFormatNames, tfDefault);
    p.Enum("Compression", &TGLTexture::Compression, &TGLTexture::SetCompression,
           cTextureCompressionNames, tcDefault);
    p.Enum("FilteringQuality", &TGLTexture::FilteringQuality, &TGLTexture::SetFilteringQuality,
           cFilteringQualityNames, tfIsotropic);
    p.Enum("MappingMode", &TGLTexture::MappingMode, &TGLTexture::SetMappingMode,
           cTextureMappingModeNames, tmmUser);
    p.Object("MappingSCoordinates", &TGLTexture::MappingSCoordinates,
             &TGLTexture::SetMappingSCoordinates);
    p.Object("MappingTCoordinates", &TGLTexture::MappingTCoordinates,
             &TGLTexture::SetMappingTCoordinates);
    p.Boolean("Disabled", &TGLTexture::Disabled, &TGLTexture::SetDisabled, true);
}

// ---- settings ----

template <class V>
void TGLTexture::ChangeParameter(V& field, V value) {
    if (field == value) return;
    field = value;
    FChanges.Parameters = true;
    SignalChange(this);
}

void TGLTexture::SetMagFilter(TGLMagFilter value) { ChangeParameter(FMagFilter, value); }
void TGLTexture::SetMinFilter(TGLMinFilter value) { ChangeParameter(FMinFilter, value); }
void TGLTexture::SetTextureMode(TGLTextureMode value) { ChangeParameter(FTextureMode, value); }
void TGLTexture::SetTextureWrap(TGLTextureWrap value) { ChangeParameter(FTextureWrap, value); }
void TGLTexture::SetTextureFormat(TGLTextureFormat value) {
    ChangeParameter(FTextureFormat, value);
}
void TGLTexture::SetCompression(TGLTextureCompression value) {
    ChangeParameter(FCompression, value);
}
void TGLTexture::SetFilteringQuality(TGLTextureFilteringQuality value) {
    ChangeParameter(FFilteringQuality, value);
}

void TGLTexture::SetImageAlpha(TGLTextureImageAlpha value) {
    FImageAlpha = value;
    // Alpha is written into the pixels at upload time, so a change here concerns the image rather
    // than the parameters. There is no test for an equal value: setting the same one again also
    // schedules an upload.
    FChanges.Image = true;
    SignalChange(this);
}

void TGLTexture::NotifyMappingChange() {
    if (FTextureOwner != nullptr) FTextureOwner->TextureMappingChanged();
}

// FChanges stays untouched because the texture object does not depend on this setting. An owner is
// told through its mapping notification; without one the ordinary change signal is sent.
void TGLTexture::SetDisabled(bool value) {
    if (value == FDisabled) return;
    FDisabled = value;
    if (FTextureOwner != nullptr)
        NotifyMappingChange();
    else
        SignalChange(this);
}

void TGLTexture::SetMappingMode(TGLTextureMappingMode value) {
    if (value == FMappingMode) return;
    // True when the switch goes between user coordinates and generated ones, in either direction.
    // For example, tmmUser to tmmSphere notifies the owner of a mapping change, while tmmSphere to
    // tmmEyeLinear only signals the texture.
    bool userModeChanges = FMappingMode == tmmUser || value == tmmUser;
    FMappingMode = value;
    if (userModeChanges)
        NotifyMappingChange();
    else
        SignalChange(this);
}

// Created on first access, even through a const texture. The initial plane (1, 0, 0, 0) makes s
// equal to x in object-linear mode: a vertex at (3, 5, 2) gets s = 3.
TGLCoordinates* TGLTexture::MappingSCoordinates() const {
    if (!FMapSCoordinates)
        FMapSCoordinates = std::make_unique<TGLCoordinates>(const_cast<TGLTexture*>(this),
                                                            TVector{1, 0, 0, 0}, ckVector);
    return FMapSCoordinates.get();
}

TGLCoordinates* TGLTexture::MappingTCoordinates() const {
    if (!FMapTCoordinates)
        FMapTCoordinates = std::make_unique<TGLCoordinates>(const_cast<TGLTexture*>(this),
                                                            TVector{1, 0, 0, 0}, ckVector);
    return FMapTCoordinates.get();
}

// ---- the image ----

void TGLTexture::ReplaceImage(TGLTextureImage* image) {
    FImage.reset(image);
    FImage->OnTextureNeeded = TTextureNeededEvent(this, &TGLTexture::ForwardTextureNeeded);
}

// The name is passed on by reference, so a change made by a handler of this texture reaches the
// image that is loading.
void TGLTexture::ForwardTextureNeeded(TObject* sender, std::string& fileName) {
    OnTextureNeeded(sender, fileName);
}

void TGLTexture::SetImage(TGLTextureImage* image) {
    if (image && image->ClassType() != FImage->ClassType())
        ReplaceImage(CreateTextureImage(image->ClassType(), this));
    // Only the content is copied; the image passed in is not adopted by this texture.
    FImage->Assign(image);
}

void TGLTexture::SetImageClassName(const std::string& name) {
    // An empty, unchanged or unknown name is ignored without an error. A known one replaces the
    // image with a new one that takes nothing over from the old.
    if (name.empty() || name == ImageClassName()) return;
    TGLTextureImageClass cls = FindTextureImageClass(name);
    if (!cls) return;
    ReplaceImage(CreateTextureImage(cls, this));
    FChanges.Image = true;
    SignalChange(this);
}

void TGLTexture::Assign(const TPersistent* source) {
    if (auto* other = dynamic_cast<const TGLTexture*>(source)) {
        if (other == this) return;
        FImageAlpha = other->FImageAlpha;
        FTextureMode = other->FTextureMode;
        FTextureWrap = other->FTextureWrap;
        FTextureFormat = other->FTextureFormat;
        FCompression = other->FCompression;
        FMinFilter = other->FMinFilter;
        FMagFilter = other->FMagFilter;
        FMappingMode = other->FMappingMode;
        MappingSCoordinates()->Assign(other->MappingSCoordinates());
        MappingTCoordinates()->Assign(other->MappingTCoordinates());
        FDisabled = other->FDisabled;
        SetImage(other->FImage.get());
        // The fields above were written directly instead of through the setters, so both flags are
        // set by hand to make the next Handle rebuild the texture.
        FChanges = {true, true};
    } else if (auto* graphic = dynamic_cast<const TGraphic*>(source)) {
        // A graphic replaces only the content of the current image; the texture's settings stay as
        // they are.
        FImage->Assign(graphic);
    } else {
        TGLUpdateAbleObject::Assign(source);
    }
}

// ---- the OpenGL texture ----

GLint TGLTexture::InternalFormat() const {
    TGLTextureFormat format = FTextureFormat == tfDefault ? cDefaultTextureFormat : FTextureFormat;
    TGLTextureCompression compression = !GL_ARB_texture_compression ? tcNone
                                        : FCompression == tcDefault ? cDefaultTextureCompression
                                                                    : FCompression;
    Assert(format > tfDefault && format <= tfIntensity, cUnit);
    if (compression == tcNone) return cTextureFormatToGL[format].Plain;
    Assert(compression != tcDefault && IsMember(compression), cUnit);
    // A side effect the upload relies on: the hint must be set before the pixels are handed over,
    // as it guides how the driver compresses them.
    glHint(GL_TEXTURE_COMPRESSION_HINT_ARB, cCompressionHintToGL[compression]);
    return cTextureFormatToGL[format].Compressed;
}

// Parameters go to the texture currently bound to target, so the caller must bind first.
void TGLTexture::ApplyParameters(GLenum target) {
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    // Unpack settings belong to the context, not to the texture. They are reset here because
    // values left by other code would make the upload read rows from the wrong places.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glTexParameteri(target, GL_TEXTURE_WRAP_S, cTextureWrapToGL[FTextureWrap].S);
    glTexParameteri(target, GL_TEXTURE_WRAP_T, cTextureWrapToGL[FTextureWrap].T);
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, cMinFilterToGL[FMinFilter]);
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, cMagFilterToGL[FMagFilter]);
    // The value 1 is written too, so a texture that was anisotropic before returns to plain
    // filtering.
    if (GL_EXT_texture_filter_anisotropic)
        glTexParameteri(target, GL_TEXTURE_MAX_ANISOTROPY_EXT,
                        FFilteringQuality == tfAnisotropic ? 2 : 1);
}

// Changes the acquired bitmap in place and not the stored picture. The alpha is lost when the
// bitmap is released, and is computed afresh for each upload.
void TGLTexture::ApplyAlpha(TGLBitmap32& bitmap) const {
    switch (FImageAlpha) {
        case tiaDefault:
            break;
        case tiaAlphaFromIntensity:
        case tiaLuminance:
            bitmap.SetAlphaFromIntensity();
            break;
        case tiaSuperBlackTransparent:
            bitmap.SetAlphaTransparentForColor(clBlack);
            break;
        case tiaLuminanceSqrt:
            bitmap.SetAlphaFromIntensity();
            bitmap.SetAlphaFromSqrtIntensity();
            break;
        case tiaOpaque:
            bitmap.SetAlphaToValue(255);
            break;
        case tiaTopLeftPointColorTransparent:
            bitmap.SetAlphaTransparentForColor(bitmap.Data());
            break;
        default:
            Assert(false, cUnit);
    }
}

// The converted pixels are released after the upload, also when it fails.
void TGLTexture::UploadImage(GLenum target) {
    TGLBitmap32* bitmap = FImage->AcquireBitmap32(target);
    if (!bitmap || bitmap->IsEmpty()) return;
    TExitAction release([this] { FImage->ReleaseBitmap32(); });
    GLint format = InternalFormat();
    ApplyAlpha(*bitmap);
    // Raises errors left by earlier calls now, so that they are not blamed on this upload and do
    // not spoil the size query below.
    RaisePendingGLError();
    bitmap->UploadToTexture(target, FMinFilter, format, FUploadedWidth, FUploadedHeight);
    GLint size = -1;
    glGetTexLevelParameteriv(target, 0, GL_TEXTURE_COMPRESSED_IMAGE_SIZE_ARB, &size);
    // OpenGL reports an error when this size is asked of an uncompressed texture, so -1 means no
    // compressed size is known. For a cube map each face overwrites the value and the last one
    // remains.
    FCompressedSize = glGetError() == GL_NO_ERROR ? size : -1;
    // Clears what the query may have left, so an expected error does not surface in a later check.
    DrainGLErrors();
}

void TGLTexture::UploadCubeMap() {
    auto* cube = dynamic_cast<TGLCubeMapImage*>(FImage.get());
    if (!cube) return;
    // The width of the first face sets the edge length that every face must have in both
    // directions. With five faces of 256 x 256 and one of 256 x 128, nothing is uploaded.
    int width = cube->FacePicture(0)->Width();
    for (int face = 0; face < 6; ++face)
        if (cube->FacePicture(face)->Width() != width || cube->FacePicture(face)->Height() != width)
            return;
    // Six empty pictures of 0 x 0 pass the comparison above, so they are turned away here.
    if (width <= 0) return;
    for (GLenum target : cCubeMapTargetToGL) UploadImage(target);
}

// Reuses an existing handle and leaves the texture bound for the upload. It clears the pending
// flags without sending any pixels, so the caller has to upload the image itself, as Handle does.
GLuint TGLTexture::AllocateHandle() {
    if (FTextureHandle->Handle() == 0) FTextureHandle->Allocate();
    Assert(FTextureHandle->Handle() != 0, cUnit);
    GLenum target = FImage->TextureTarget();
    if (CubeMapsSupported(target)) {
        glBindTexture(target, FTextureHandle->Handle());
        ApplyParameters(target);
    }
    FChanges = {false, false};
    return FTextureHandle->Handle();
}

// Any pending change leads to the full sequence, parameters and pixels, even when only a filter
// was altered. The binding happens on the active texture unit, so select the unit before calling.
GLuint TGLTexture::Handle() {
    if (FTextureHandle->Handle() == 0 || ChangesPending()) {
        AllocateHandle();
        GLenum target = FImage->TextureTarget();
        if (target == GL_TEXTURE_2D)
            UploadImage(GL_TEXTURE_2D);
        else if (target == GL_TEXTURE_CUBE_MAP_ARB && GL_ARB_texture_cube_map)
            UploadCubeMap();
    }
    return FTextureHandle->Handle();
}

void TGLTexture::FreeGLObjects() {
    FTextureHandle->Release();
    // Marks everything pending so that the next Handle builds the texture again from the image.
    FChanges = {true, true};
    FCompressedSize = -1;
}

// ---- application ----

// The rotation of the model-view matrix, transposed: generated reflection and normal vectors
// turn from eye space back into world space.
void TGLTexture::LoadCubeMapTextureMatrix(const TRenderContextInfo& rci) const {
    Assert(rci.modelViewRef != nullptr, cUnit);
    glMatrixMode(GL_TEXTURE);
    TMatrix4x4 rotation = *rci.modelViewRef;
    // Removes scaling from the axes; otherwise a scaled model would distort the generated vectors.
    // For a pure rotation the transpose is also the inverse.
    MatOrthonormalizeInPlace(rotation);
    if (GL_ARB_transpose_matrix) {
        // This call reads its input row by row, so passing the untransposed matrix loads the
        // transpose. The other branch gets the same result by transposing first.
        glLoadTransposeMatrixfARB(&rotation.Rows[0].x);
    } else {
        MatTransposeInPlace(rotation);
        glLoadMatrixf(&rotation.Rows[0].x);
    }
    glMatrixMode(GL_MODELVIEW);
}

void TGLTexture::ApplyTexture(TRenderContextInfo& rci) {
    if (FDisabled) {
        // UnapplyTexture leaves 2D texturing enabled, so a disabled texture has to switch it off
        // here.
        DisableCapability(rci.capabilities, gcTexture2D);
        RouteTexCoordsToNone();
        return;
    }
    GLenum target = FImage->TextureTarget();
    if (target == GL_TEXTURE_2D) {
        EnableCapability(rci.capabilities, gcTexture2D);
        // Handle runs before the cached bind and may itself bind and upload; the bind then selects
        // the finished texture on unit 0.
        BindTextureCached(0, GL_TEXTURE_2D, Handle());
    } else if (target == GL_TEXTURE_CUBE_MAP_ARB && GL_ARB_texture_cube_map) {
        EnableCapability(rci.capabilities, gcTextureCubeMap);
        BindTextureCached(0, GL_TEXTURE_CUBE_MAP_ARB, Handle());
        LoadCubeMapTextureMatrix(rci);
    }
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, cTextureModeToGL[FTextureMode]);
    EnableTexCoordGeneration();
    RouteTexCoordsToMain();
}

void TGLTexture::UnapplyTexture(TRenderContextInfo& rci) {
    if (FDisabled) return;
    // Tests the recorded capability, so the texture matrix is reset only when cube mapping was
    // really switched on.
    if (rci.capabilities.Contains(gcTextureCubeMap)) {
        DisableCapability(rci.capabilities, gcTextureCubeMap);
        glMatrixMode(GL_TEXTURE);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
    }
    DisableTexCoordGeneration();
}

void TGLTexture::EnableTexCoordGeneration() {
    switch (FMappingMode) {
        case tmmUser:
            break;
        case tmmObjectLinear:
        case tmmEyeLinear: {
            // OpenGL transforms an eye plane by the inverse of the model-view matrix current at
            // this moment, while an object plane is used as given. With object plane (0.5, 0, 0,
            // 0), a vertex at x = 4 gets s = 2.
            GLenum plane = FMappingMode == tmmObjectLinear ? GL_OBJECT_PLANE : GL_EYE_PLANE;
            const GLint mode = cTexGenModeToGL[FMappingMode];
            glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, mode);
            glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, mode);
            glTexGenfv(GL_S, plane, &MappingSCoordinates()->AsVector().x);
            glTexGenfv(GL_T, plane, &MappingTCoordinates()->AsVector().x);
            glEnable(GL_TEXTURE_GEN_S);
            glEnable(GL_TEXTURE_GEN_T);
            break;
        }
        case tmmSphere:
            TexGen(cTexGenModeToGL[FMappingMode], false);
            break;
        case tmmCubeMapReflection:
        case tmmCubeMapNormal:
            TexGen(cTexGenModeToGL[FMappingMode], true);
            break;
        default:
            Assert(false, cUnit);
    }
}

void TGLTexture::DisableTexCoordGeneration() {
    // Relies on the mapping mode being the same as when generation was enabled. Changing it to
    // tmmUser between apply and unapply would leave generation on.
    if (FMappingMode == tmmUser) return;
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    // R is switched off for every generating mode, though only the cube map modes enable it;
    // disabling it twice has no effect.
    glDisable(GL_TEXTURE_GEN_R);
}

void TGLTexture::ApplyAsSecondTexture(TGLLibMaterial* libMaterial) {
    if (FDisabled) return;
    // Enables, environment, coordinate generation and the texture matrix are kept per unit, so
    // everything up to the switch back to unit 0 affects the second unit only.
    glActiveTextureARB(GL_TEXTURE1_ARB);
    GLenum target = FImage->TextureTarget();
    glEnable(target);
    BindTextureCached(1, target, Handle());
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, cTextureModeToGL[FTextureMode]);
    EnableTexCoordGeneration();
    // An identity matrix need not be loaded, because UnapplyAsSecondTexture puts the identity back
    // after any other matrix.
    if (!libMaterial->TextureMatrixIsIdentity()) {
        glMatrixMode(GL_TEXTURE);
        glLoadMatrixf(&libMaterial->TextureMatrix().Rows[0].x);
        glMatrixMode(GL_MODELVIEW);
    }
    glActiveTextureARB(GL_TEXTURE0_ARB);
}

void TGLTexture::UnapplyAsSecondTexture(TGLLibMaterial* libMaterial) {
    glActiveTextureARB(GL_TEXTURE1_ARB);
    DisableTexCoordGeneration();
    // Must give the same answer as during apply, or the material's matrix stays on unit 1 for
    // whatever is drawn next.
    if (!libMaterial->TextureMatrixIsIdentity()) {
        glMatrixMode(GL_TEXTURE);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
    }
    glDisable(FImage->TextureTarget());
    glActiveTextureARB(GL_TEXTURE0_ARB);
}

}  // namespace kavori
