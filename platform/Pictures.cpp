/*
 * Holds one owned graphic of a class chosen at run time and loads, saves, converts and streams it.
 * A small format table maps file extensions and stored class names to graphic classes.
 * Replacements pass through TakeGraphic, which frees the old graphic, hooks up change forwarding
 * and notifies; callers finish building the new graphic first, so a failed load or copy leaves the
 * picture as it was.
 */
#include "platform/Pictures.h"

#include <array>
#include <filesystem>

#include "platform/PngFormat.h"

namespace kavori {

namespace {

struct TPictureFormat {
    std::string_view Extension;
    TGraphicClass (*Class)();
};

// A new row serves both the extension and the class name lookup. Extensions must be in lower case
// without a dot, because the lookup normalises its argument to that form.
const std::array cPictureFormats{
    TPictureFormat{"bmp", &TBitmap::StaticClass},
    TPictureFormat{"png", &TPngImage::StaticClass},
};

TGraphic* NewGraphic(TGraphicClass cls) { return static_cast<TGraphic*>(cls->Create()); }

TGraphicClass GraphicClassOfFile(const std::string& fileName) {
    // The extension keeps its dot here, so "a.PNG" yields ".PNG", which the lookup turns into
    // "png". A name without extension matches nothing and raises.
    std::string extension = std::filesystem::path(fileName).extension().string();
    TGraphicClass cls = GraphicClassOfExtension(extension);
    if (!cls) throw EInvalidGraphic(Format("Unknown picture file extension (%s)", extension));
    return cls;
}

TGraphicClass GraphicClassNamed(std::string_view name) {
    for (const TPictureFormat& format : cPictureFormats)
        if (format.Class()->ClassName() == name) return format.Class();
    return nullptr;
}

}  // namespace

TGraphicClass GraphicClassOfExtension(std::string_view extension) {
    if (extension.starts_with('.')) extension.remove_prefix(1);
    std::string lower = LowerCase(extension);
    for (const TPictureFormat& format : cPictureFormats)
        if (format.Extension == lower) return format.Class();
    return nullptr;
}

TPicture::~TPicture() { delete FGraphic; }

// Takes ownership. The argument must not be the graphic already held, which is deleted first;
// references obtained from Bitmap() end here too. Null empties the picture.
void TPicture::TakeGraphic(TGraphic* graphic) {
    delete FGraphic;
    FGraphic = graphic;
    if (FGraphic) FGraphic->OnChange = TNotifyEvent(this, &TPicture::GraphicChanged);
    OnChange(this);
}

void TPicture::GraphicChanged(TObject*) { OnChange(this); }

void TPicture::SetGraphic(const TGraphic* graphic) {
    // Also covers clearing an already empty picture, which then sends no notification.
    if (graphic == FGraphic) return;
    if (!graphic) return TakeGraphic(nullptr);
    std::unique_ptr<TGraphic> copy(NewGraphic(graphic->ClassType()));
    copy->Assign(graphic);
    TakeGraphic(copy.release());
}

// A held graphic of another class is discarded, not converted, and replacing it fires OnChange.
// The picture keeps ownership of the result.
TBitmap& TPicture::Bitmap() {
    if (!Is<TBitmap>(FGraphic)) TakeGraphic(new TBitmap);
    return *static_cast<TBitmap*>(FGraphic);
}

void TPicture::LoadFromFile(const std::string& fileName) {
    std::unique_ptr<TGraphic> graphic(NewGraphic(GraphicClassOfFile(fileName)));
    try {
        graphic->LoadFromFile(fileName);
    } catch (const EInvalidGraphic& e) {
        throw EInvalidGraphic(Format("Cannot load picture \"%s\": %s", fileName, e.Message()));
    }
    TakeGraphic(graphic.release());
}

void TPicture::SaveToFile(const std::string& fileName) const {
    if (!FGraphic) throw EInvalidGraphic("An empty picture cannot be saved");
    TGraphicClass cls = GraphicClassOfFile(fileName);
    // With a matching class the graphic writes itself; otherwise a temporary of the target class
    // is filled through Assign and saved, leaving the held graphic unchanged.
    if (FGraphic->ClassType() == cls) return FGraphic->SaveToFile(fileName);
    std::unique_ptr<TGraphic> converted(NewGraphic(cls));
    converted->Assign(FGraphic);
    converted->SaveToFile(fileName);
}

void TPicture::Assign(const TPersistent* source) {
    if (source == nullptr)
        SetGraphic(nullptr);
    else if (auto* picture = dynamic_cast<const TPicture*>(source))
        SetGraphic(picture->FGraphic);
    else if (auto* graphic = dynamic_cast<const TGraphic*>(source))
        SetGraphic(graphic);
    else
        TPersistent::Assign(source);
}

void TPicture::DefineProperties(TFiler& filer) {
    filer.DefineBinaryProperty(
        "Data", [this](TStream& s) { ReadData(s); }, [this](TStream& s) { WriteData(s); },
        FGraphic != nullptr && !FGraphic->Empty());
}

// Reads a length byte, that many bytes of class name, then the image: a seven-letter name puts the
// image at offset 8. The name must match a table entry exactly, including case.
void TPicture::ReadData(TStream& stream) {
    uint8_t length = 0;
    stream.ReadBuffer(&length, 1);
    std::string name(length, '\0');
    stream.ReadBuffer(name.data(), length);
    TGraphicClass cls = GraphicClassNamed(name);
    if (!cls) throw EInvalidGraphic(Format("Unknown picture format %s", name));
    std::unique_ptr<TGraphic> graphic(NewGraphic(cls));
    graphic->LoadFromStream(stream);
    TakeGraphic(graphic.release());
}

void TPicture::WriteData(TStream& stream) const {
    const std::string& name = FGraphic->ClassName();
    // The one-byte prefix limits class names to 255 bytes.
    auto length = uint8_t(name.size());
    stream.WriteBuffer(&length, 1);
    stream.WriteBuffer(name.data(), length);
    FGraphic->SaveToStream(stream);
}

}  // namespace kavori
