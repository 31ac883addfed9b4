// Texture images (part of the unit GLTexture): where a texture's pixels come from. A blank
// image of a given size, a picture stored in the form, a picture loaded from a file, and a cube
// map of six pictures. Each hands its pixels to the texture as a TGLBitmap32 for one upload.
// The kind is chosen by class name from a process-wide registry.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "gl/GLStateCache.h"
#include "materials/GLGraphics.h"
#include "persistence/GLCoordinates.h"
#include "persistence/GLUpdateAble.h"
#include "platform/Enums.h"
#include "platform/Export.h"

KAVORI_EXPORT_BEGIN
namespace kavori {

// Errors of image loading.
KAVORI_DECLARE_EXCEPTION(ETexture, Exception);

// Lets a library rewrite a texture file name before it is opened.
using TTextureNeededEvent = TEvent<TObject*, std::string&>;

class TGLTexture;

class TGLTextureImage : public TGLUpdateAbleObject {
    KAVORI_CLASS(TGLTextureImage, TGLUpdateAbleObject)
public:
    // The owner must be a TGLTexture (EInvalidCast otherwise).
    explicit TGLTextureImage(TGLOwnerLink owner);

    virtual int Height() const = 0;
    virtual int Width() const = 0;
    // The name and description a design tool shows for the kind, and the upload target.
    virtual std::string DisplayName() const = 0;
    virtual std::string DisplayDescription() const { return DisplayName(); }
    virtual GLenum TextureTarget() const { return GL_TEXTURE_2D; }
    // The pixels for one upload to target, owned by the image until ReleaseBitmap32.
    virtual TGLBitmap32* AcquireBitmap32(GLenum target) = 0;
    virtual void ReleaseBitmap32() {}

    // Interactive editing through the platform's dialogs; true when something changed.
    virtual bool Edit() = 0;
    virtual void SaveToFile(const std::string& fileName) = 0;
    // Fires OnTextureNeeded with a copy of the name.
    virtual void LoadFromFile(const std::string& fileName);
    // Releases the pixels and schedules a new upload of the owning texture.
    virtual void Invalidate();
    // Marks the texture's image pending and signals the texture; the update counter and
    // OnChanged are not used.
    void SignalChange(TObject* sender) override;

    TGLTexture* OwnerTexture() const { return FOwnerTexture; }
    TTextureNeededEvent OnTextureNeeded;

protected:
    void FireTextureNeeded(std::string& fileName);

private:
    TGLTexture* FOwnerTexture;
};

using TGLTextureImageClass = TClass;

// Registry of image kinds. Registering appends (the class and how to make one); finding is by
// exact, case-sensitive class name, null when none.
using TGLTextureImageFactory = TGLTextureImage* (*)(TGLTexture* owner);
void RegisterTextureImageClass(TGLTextureImageClass cls, TGLTextureImageFactory factory);
template <class T>
void RegisterTextureImageClass() {
    RegisterTextureImageClass(T::StaticClass(),
                              [](TGLTexture* owner) -> TGLTextureImage* { return new T(owner); });
}
TGLTextureImageClass FindTextureImageClass(std::string_view className);
// A new image of a registered class; an unregistered one raises ETexture.
TGLTextureImage* CreateTextureImage(TGLTextureImageClass cls, TGLTexture* owner);
void ClearTextureImageClasses();

class TGLBlankImage : public TGLTextureImage {
    KAVORI_CLASS(TGLBlankImage, TGLTextureImage)
public:
    explicit TGLBlankImage(TGLOwnerLink owner) : TGLTextureImage(owner) {}
    static void Publish(TPublisher<TGLBlankImage>& p);

    int Width() const override { return FWidth; }
    int Height() const override { return FHeight; }
    // Values of 0 or below are stored as 1; a change invalidates.
    void SetWidth(int value);
    void SetHeight(int value);
    std::string DisplayName() const override { return "Blank Image"; }
    std::string DisplayDescription() const override { return "Blank Image (Width x Height)"; }
    // A buffer of the stored size (its pixels cleared), kept until Invalidate.
    TGLBitmap32* AcquireBitmap32(GLenum target) override;
    void ReleaseBitmap32() override { FBitmap.reset(); }
    void Assign(const TPersistent* source) override;
    // Asks for "W x H"; an answer without "x" shows "Invalid size" and changes nothing.
    bool Edit() override;
    // "[BlankImage]", "Width=w", "Height=h", lines separated by CR LF.
    void SaveToFile(const std::string& fileName) override;
    void LoadFromFile(const std::string& fileName) override;

private:
    std::unique_ptr<TGLBitmap32> FBitmap;
    int FWidth = 256, FHeight = 256;
};

// The common part of the two picture kinds: a picture created on first access, whose changes
// invalidate the image.
class TGLPictureImage : public TGLTextureImage {
    KAVORI_CLASS(TGLPictureImage, TGLTextureImage)
public:
    explicit TGLPictureImage(TGLOwnerLink owner) : TGLTextureImage(owner) {}

    TPicture* Picture();
    int Width() const override { return FPicture ? FPicture->Width() : 0; }
    int Height() const override { return FPicture ? FPicture->Height() : 0; }
    TGLBitmap32* AcquireBitmap32(GLenum target) override;
    void ReleaseBitmap32() override { FBitmap.reset(); }
    // From a persistent image (its picture), a picture or a graphic.
    void Assign(const TPersistent* source) override;

protected:
    // Runs action with the picture's change event disconnected (reconnected also on error).
    template <class F>
    void Quietly(F action);
    void PictureChanged(TObject*) { Invalidate(); }

    std::unique_ptr<TGLBitmap32> FBitmap;

private:
    std::unique_ptr<TPicture> FPicture;
};

class TGLPersistentImage : public TGLPictureImage {
    KAVORI_CLASS(TGLPersistentImage, TGLPictureImage)
public:
    explicit TGLPersistentImage(TGLOwnerLink owner) : TGLPictureImage(owner) {}
    static void Publish(TPublisher<TGLPersistentImage>& p);

    void SetPicture(TPicture* picture) { Picture()->Assign(picture); }
    std::string DisplayName() const override { return "Persistent Image"; }
    std::string DisplayDescription() const override;
    // Loads a picture file the user chooses.
    bool Edit() override;
    void SaveToFile(const std::string& fileName) override;
    // Raises ETexture "Could not open file: name" (and empties the picture) when missing.
    void LoadFromFile(const std::string& fileName) override;

private:
    TPicture* PublishedPicture() const { return const_cast<TGLPersistentImage*>(this)->Picture(); }
};

class TGLPicFileImage : public TGLPictureImage {
    KAVORI_CLASS(TGLPicFileImage, TGLPictureImage)
public:
    explicit TGLPicFileImage(TGLOwnerLink owner) : TGLPictureImage(owner) {}
    static void Publish(TPublisher<TGLPicFileImage>& p);

    const std::string& PictureFileName() const { return FPictureFileName; }
    void SetPictureFileName(const std::string& value);
    std::string DisplayName() const override { return "PicFile Image"; }
    std::string DisplayDescription() const override {
        return "Image data is retrieved from a file.";
    }
    // Loads the file first when no picture is loaded. A missing file empties the name and
    // fails an assertion "Could not open file: name".
    TGLBitmap32* AcquireBitmap32(GLenum target) override;
    // From another picture-file image: the file name only.
    void Assign(const TPersistent* source) override;
    // Asks for the file name.
    bool Edit() override;
    // The file holds the picture's file name, nothing else.
    void SaveToFile(const std::string& fileName) override;
    // A file of 512 bytes or more, or one with a zero byte, is the picture itself; a smaller
    // text file names the picture.
    void LoadFromFile(const std::string& fileName) override;
    // Empties the picture too, so the file is read again at the next upload.
    void Invalidate() override;

private:
    void LoadPicture();

    std::string FPictureFileName;
};

// The faces of a cube map with their OpenGL targets.
KAVORI_ENUM_MAPPED(TGLCubeMapTarget, uint8_t, cCubeMapTargetNames, GLenum, cCubeMapTargetToGL,
                   (cmtPX, GL_TEXTURE_CUBE_MAP_POSITIVE_X_ARB),
                   (cmtNX, GL_TEXTURE_CUBE_MAP_NEGATIVE_X_ARB),
                   (cmtPY, GL_TEXTURE_CUBE_MAP_POSITIVE_Y_ARB),
                   (cmtNY, GL_TEXTURE_CUBE_MAP_NEGATIVE_Y_ARB),
                   (cmtPZ, GL_TEXTURE_CUBE_MAP_POSITIVE_Z_ARB),
                   (cmtNZ, GL_TEXTURE_CUBE_MAP_NEGATIVE_Z_ARB))

class TGLCubeMapImage : public TGLTextureImage {
    KAVORI_CLASS(TGLCubeMapImage, TGLTextureImage)
public:
    explicit TGLCubeMapImage(TGLOwnerLink owner);

    // Face 0..5: +X, -X, +Y, -Y, +Z, -Z.
    TPicture* FacePicture(int face) const;
    int Width() const override { return FPictures[cmtPX]->Width(); }
    int Height() const override { return FPictures[cmtPX]->Height(); }
    std::string DisplayName() const override { return "CubeMap Image"; }
    GLenum TextureTarget() const override { return GL_TEXTURE_CUBE_MAP_ARB; }
    // The face of the target, top row first.
    TGLBitmap32* AcquireBitmap32(GLenum target) override;
    void ReleaseBitmap32() override { FBitmap.reset(); }
    void Assign(const TPersistent* source) override;
    // Cube maps have no editor and no file of their own: each shows "Not supported... yet".
    bool Edit() override;
    void SaveToFile(const std::string& fileName) override;
    void LoadFromFile(const std::string& fileName) override;

private:
    void FaceChanged(TObject*) { Invalidate(); }

    std::unique_ptr<TGLBitmap32> FBitmap;
    std::array<std::unique_ptr<TPicture>, 6> FPictures;
};

}  // namespace kavori
KAVORI_EXPORT_END
