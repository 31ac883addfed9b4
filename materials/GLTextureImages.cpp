/*
 * Keeps the registry from which textures create their images by class, and the image kinds
 * themselves: blank, picture-based and cube map. They meet in AcquireBitmap32, which builds a
 * bitmap from the size, the picture or the face; the flat kinds keep it until the image is
 * invalidated. Invalidate drops the bitmap, marks the owning texture as pending and signals it.
 * Before a picture is loaded from a file, FireTextureNeeded lets a handler redirect the name.
 * Pictures report changes through events, which are silenced while an image reads its own picture.
 */
#include "materials/GLTextureImages.h"

#include <charconv>
#include <map>
#include <vector>

#include "gl/GLCrossPlatform.h"
#include "materials/GLTextureObject.h"
#include "platform/ScopeGuards.h"

namespace kavori {

namespace {

constexpr std::string_view cUnit = "GLTexture";

struct TImageClassEntry {
    TGLTextureImageClass Class;
    TGLTextureImageFactory Factory;
};

std::vector<TImageClassEntry>& ImageClasses() {
    // Built on first use, so registration does not depend on the order in which static objects are
    // initialised.
    static std::vector<TImageClassEntry> classes;
    return classes;
}

int StrToInt(std::string_view text) {
    int value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be one number in range: 64 and -3 pass, while an empty text, 64 followed
    // by a blank, +64 and an overflowing number throw.
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        throw EConvertError(Format("'%s' is not a valid integer value", text));
    return value;
}

// The values of a text of "name=value" lines.
std::map<std::string, std::string, std::less<>> ReadValues(const std::string& text) {
    std::map<std::string, std::string, std::less<>> values;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        std::string line =
            text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t equals = line.find('=');
        // Splits at the first equals sign, skips lines without one, such as the [BlankImage]
        // heading, and keeps the first of two equal names, as emplace does not overwrite.
        if (equals != std::string::npos)
            values.emplace(line.substr(0, equals), line.substr(equals + 1));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return values;
}

// Blanks at both ends go.
std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
    return text;
}

int StrToIntDef(std::string_view text, int fallback) {
    try {
        return StrToInt(Trimmed(text));
    } catch (const EConvertError&) {
        return fallback;
    }
}

int IntegerValue(const std::map<std::string, std::string, std::less<>>& values,
                 std::string_view key) {
    auto found = values.find(key);
    // A missing name is read as an empty text, so it throws just as a malformed number does.
    return StrToInt(found == values.end() ? std::string_view() : std::string_view(found->second));
}

}  // namespace

// ---- registry ----

void RegisterTextureImageClass(TGLTextureImageClass cls, TGLTextureImageFactory factory) {
    ImageClasses().push_back({cls, factory});
}

TGLTextureImageClass FindTextureImageClass(std::string_view className) {
    for (const TImageClassEntry& entry : ImageClasses())
        if (entry.Class->ClassName() == className) return entry.Class;
    return nullptr;
}

TGLTextureImage* CreateTextureImage(TGLTextureImageClass cls, TGLTexture* owner) {
    for (const TImageClassEntry& entry : ImageClasses())
        if (entry.Class == cls) return entry.Factory(owner);
    throw ETexture(
        Format("Texture image class %s is not registered", cls ? cls->ClassName() : "nil"));
}

void ClearTextureImageClasses() { ImageClasses().clear(); }

// ---- TGLTextureImage ----

TGLTextureImage::TGLTextureImage(TGLOwnerLink owner)
    : TGLUpdateAbleObject(owner), FOwnerTexture(As<TGLTexture>(owner.Owner())) {}

void TGLTextureImage::FireTextureNeeded(std::string& fileName) { OnTextureNeeded(this, fileName); }

void TGLTextureImage::LoadFromFile(const std::string& fileName) {
    std::string name = fileName;
    FireTextureNeeded(name);
}

void TGLTextureImage::Invalidate() {
    // The bitmap goes before anyone is told, so a texture that reacts at once gets a fresh one.
    ReleaseBitmap32();
    if (FOwnerTexture) FOwnerTexture->MarkImagePending();
    SignalChange(this);
}

void TGLTextureImage::SignalChange(TObject*) {
    if (!FOwnerTexture) return;
    FOwnerTexture->MarkImagePending();
    FOwnerTexture->SignalChange(this);
}

// ---- TGLBlankImage ----

void TGLBlankImage::Publish(TPublisher<TGLBlankImage>& p) {
    p.Integer("Width", &TGLBlankImage::Width, &TGLBlankImage::SetWidth, 256);
    p.Integer("Height", &TGLBlankImage::Height, &TGLBlankImage::SetHeight, 256);
}

void TGLBlankImage::SetWidth(int value) {
    if (value == FWidth) return;
    // Zero and negative sizes become 1, so SetWidth(-5) stores 1.
    FWidth = value > 0 ? value : 1;
    Invalidate();
}

void TGLBlankImage::SetHeight(int value) {
    if (value == FHeight) return;
    FHeight = value > 0 ? value : 1;
    Invalidate();
}

TGLBitmap32* TGLBlankImage::AcquireBitmap32(GLenum) {
    if (!FBitmap) {
        auto bitmap = std::make_unique<TGLBitmap32>();
        bitmap->SetWidth(FWidth);
        bitmap->SetHeight(FHeight);
        FBitmap = std::move(bitmap);
    }
    return FBitmap.get();
}

void TGLBlankImage::Assign(const TPersistent* source) {
    if (auto* blank = dynamic_cast<const TGLBlankImage*>(source)) {
        FWidth = blank->FWidth;
        FHeight = blank->FHeight;
        Invalidate();
    } else {
        TGLTextureImage::Assign(source);
    }
}

bool TGLBlankImage::Edit() {
    std::string answer =
        InputDialog("Blank Image", "Enter size", Format("%d x %d", FWidth, FHeight));
    // The answer "64 x 32" has its x at index 3; the halves are trimmed and read as 64 and 32. A
    // half that is no number becomes 256, and one below 1 is raised to 1 by the setter.
    size_t x = answer.find('x');
    if (x == std::string::npos) {
        InformationDialog("Invalid size");
        return false;
    }
    SetWidth(StrToIntDef(std::string_view(answer).substr(0, x), 256));
    SetHeight(StrToIntDef(std::string_view(answer).substr(x + 1), 256));
    return true;
}

void TGLBlankImage::SaveToFile(const std::string& fileName) {
    WriteStringToFile(fileName, Format("[BlankImage]\r\nWidth=%d\r\nHeight=%d", FWidth, FHeight));
}

void TGLBlankImage::LoadFromFile(const std::string& fileName) {
    std::string name = fileName;
    FireTextureNeeded(name);
    // The handler may have redirected name, but the message gives the file that was asked for.
    Assert(FileExists(name), cUnit, Format("Could not open file: %s", fileName));
    auto values = ReadValues(ReadStringFromFile(name));
    FWidth = IntegerValue(values, "Width");
    FHeight = IntegerValue(values, "Height");
}

// ---- TGLPictureImage ----

TPicture* TGLPictureImage::Picture() {
    if (!FPicture) {
        FPicture = std::make_unique<TPicture>();
        FPicture->OnChange = TNotifyEvent(this, &TGLPictureImage::PictureChanged);
    }
    return FPicture.get();
}

template <class F>
void TGLPictureImage::Quietly(F action) {
    TPicture* picture = Picture();
    // Suspends PictureChanged while action works on the picture and puts the handler back at the
    // end, also after an exception.
    TRestoredValue silenced(picture->OnChange, {});
    action(*picture);
}

TGLBitmap32* TGLPictureImage::AcquireBitmap32(GLenum) {
    if (!FBitmap) {
        auto bitmap = std::make_unique<TGLBitmap32>();
        Quietly([&bitmap](TPicture& picture) { bitmap->Assign(picture.Graphic()); });
        FBitmap = std::move(bitmap);
    }
    return FBitmap.get();
}

void TGLPictureImage::Assign(const TPersistent* source) {
    // The cast is needed since Picture() is not const: it creates the picture on first use.
    if (auto* persistent = dynamic_cast<const TGLPersistentImage*>(source))
        Picture()->Assign(const_cast<TGLPersistentImage*>(persistent)->Picture());
    else if (dynamic_cast<const TGraphic*>(source) || dynamic_cast<const TPicture*>(source))
        Picture()->Assign(source);
    else
        TGLTextureImage::Assign(source);
}

// ---- TGLPersistentImage ----

void TGLPersistentImage::Publish(TPublisher<TGLPersistentImage>& p) {
    p.Object("Picture", &TGLPersistentImage::PublishedPicture, &TGLPersistentImage::SetPicture);
}

std::string TGLPersistentImage::DisplayDescription() const {
    return "Image data is stored in its original format with other form resources,ie. in the DFM "
           "at design-time, and "
           "embedded in the EXE at run-time.";
}

bool TGLPersistentImage::Edit() {
    std::string fileName;
    if (!PictureFileDialog(fileName, "")) return false;
    LoadFromFile(fileName);
    SignalChange(this);
    return true;
}

void TGLPersistentImage::SaveToFile(const std::string& fileName) {
    Picture()->SaveToFile(fileName);
}

void TGLPersistentImage::LoadFromFile(const std::string& fileName) {
    std::string name = fileName;
    FireTextureNeeded(name);
    if (!FileExists(name)) {
        // The old picture is removed before the throw, so a failed load does not leave the
        // previous image in place.
        Picture()->Assign(nullptr);
        throw ETexture(Format("Could not open file: %s", fileName));
    }
    Picture()->LoadFromFile(name);
}

// ---- TGLPicFileImage ----

void TGLPicFileImage::Publish(TPublisher<TGLPicFileImage>& p) {
    p.String("PictureFileName", &TGLPicFileImage::PictureFileName,
             &TGLPicFileImage::SetPictureFileName);
}

void TGLPicFileImage::SetPictureFileName(const std::string& value) {
    if (value == FPictureFileName) return;
    // Only the name is kept here; the file is read when AcquireBitmap32 next needs it.
    FPictureFileName = value;
    Invalidate();
}

void TGLPicFileImage::LoadPicture() {
    std::string name = FPictureFileName;
    FireTextureNeeded(name);
    if (FileExists(name)) return Picture()->LoadFromFile(name);
    // The name is cleared so that the next AcquireBitmap32 does not try the missing file again;
    // this copy keeps it for the message.
    std::string asked = FPictureFileName;
    Picture()->Assign(nullptr);
    FPictureFileName.clear();
    Assert(false, cUnit, Format("Could not open file: %s", asked));
}

TGLBitmap32* TGLPicFileImage::AcquireBitmap32(GLenum target) {
    // A width of 0 is taken to mean that no picture is loaded yet. Loading is silenced, because it
    // happens while the bitmap is being fetched and is no change to report.
    if (Width() <= 0 && !FPictureFileName.empty()) Quietly([this](TPicture&) { LoadPicture(); });
    return TGLPictureImage::AcquireBitmap32(target);
}

void TGLPicFileImage::Assign(const TPersistent* source) {
    if (auto* file = dynamic_cast<const TGLPicFileImage*>(source))
        FPictureFileName = file->FPictureFileName;
    else
        TGLPictureImage::Assign(source);
}

bool TGLPicFileImage::Edit() {
    std::string answer = InputDialog("PicFile Image", "Enter filename", FPictureFileName);
    if (answer == FPictureFileName) return false;
    SetPictureFileName(answer);
    return true;
}

void TGLPicFileImage::SaveToFile(const std::string& fileName) {
    WriteStringToFile(fileName, FPictureFileName);
}

void TGLPicFileImage::LoadFromFile(const std::string& fileName) {
    TGLTextureImage::LoadFromFile(fileName);
    // The file is either a picture or a short text naming one, as SaveToFile writes. From 512
    // bytes up it is taken as the picture; below that a zero byte marks it as one, and otherwise
    // the whole content becomes the name. A 17-byte file holding textures/bark.png thus selects
    // that picture.
    if (FileSizeOf(fileName) >= 512) return SetPictureFileName(fileName);
    std::string content = ReadStringFromFile(fileName);
    SetPictureFileName(content.find('\0') != std::string::npos ? fileName : content);
}

void TGLPicFileImage::Invalidate() {
    // Emptying the picture brings its width back to 0, which makes the next AcquireBitmap32 load
    // the file again.
    Quietly([](TPicture& picture) { picture.Assign(nullptr); });
    FBitmap.reset();
    TGLPictureImage::Invalidate();
}

// ---- TGLCubeMapImage ----

TGLCubeMapImage::TGLCubeMapImage(TGLOwnerLink owner) : TGLTextureImage(owner) {
    // All six faces get a picture at once, so the other methods use them without testing for null.
    for (auto& picture : FPictures) {
        picture = std::make_unique<TPicture>();
        picture->OnChange = TNotifyEvent(this, &TGLCubeMapImage::FaceChanged);
    }
}

TPicture* TGLCubeMapImage::FacePicture(int face) const {
    Assert(face >= 0 && face < 6, cUnit);
    return FPictures[size_t(face)].get();
}

TGLBitmap32* TGLCubeMapImage::AcquireBitmap32(GLenum target) {
    // Built anew on each call, because each target may be another face; the bitmap returned before
    // is destroyed.
    FBitmap = std::make_unique<TGLBitmap32>();
    FBitmap->SetReverseRowsOnAssign(true);
    // OpenGL numbers the six face targets consecutively from positive X: negative X gives 1,
    // positive Y 2 and negative Z 5. Positive X and targets outside the range take cmtPX.
    int face =
        target >= GL_TEXTURE_CUBE_MAP_NEGATIVE_X_ARB && target <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z_ARB
            ? int(target - GL_TEXTURE_CUBE_MAP_POSITIVE_X_ARB)
            : cmtPX;
    TPicture& picture = *FPictures[size_t(face)];
    TRestoredValue silenced(picture.OnChange, {});
    FBitmap->Assign(picture.Graphic());
    return FBitmap.get();
}

void TGLCubeMapImage::Assign(const TPersistent* source) {
    if (auto* cube = dynamic_cast<const TGLCubeMapImage*>(source)) {
        for (size_t face = 0; face < FPictures.size(); ++face)
            FPictures[face]->Assign(cube->FPictures[face].get());
        Invalidate();
    } else {
        TGLTextureImage::Assign(source);
    }
}

bool TGLCubeMapImage::Edit() {
    // Editing, like saving and loading below, just shows a message and leaves the faces as they
    // are.
    InformationDialog("Not supported... yet");
    return false;
}

void TGLCubeMapImage::SaveToFile(const std::string&) { InformationDialog("Not supported... yet"); }

void TGLCubeMapImage::LoadFromFile(const std::string&) {
    InformationDialog("Not supported... yet");
}

}  // namespace kavori
