// A picture: one graphic of any registered file format, loaded and saved by file extension,
// stored in forms as the binary property "Data" (the graphic's class name, then its file).
#pragma once

#include <string>

#include "platform/Bitmaps.h"
#include "platform/Export.h"

KAVORI_EXPORT_BEGIN
namespace kavori {

class TPicture : public TPersistent {
    KAVORI_CLASS(TPicture, TPersistent)
public:
    TPicture() = default;
    ~TPicture() override;

    // The graphic, or null when the picture is empty. Setting copies the graphic (null empties).
    TGraphic* Graphic() const { return FGraphic; }
    void SetGraphic(const TGraphic* graphic);
    // The graphic as a bitmap; a picture holding none gets an empty bitmap first.
    TBitmap& Bitmap();
    int Width() const { return FGraphic ? FGraphic->Width() : 0; }
    int Height() const { return FGraphic ? FGraphic->Height() : 0; }

    // By extension, case-insensitive: ".bmp" Windows bitmaps, ".png" PNG images. An unknown
    // extension raises EInvalidGraphic; so does a file whose content is not what its extension
    // says, or that is damaged. A failed load leaves the picture as it was.
    void LoadFromFile(const std::string& fileName);
    // Writes the graphic in the format of the extension, converting it when it is of another.
    void SaveToFile(const std::string& fileName) const;

    // From a picture or a graphic (copied), or null (emptied).
    void Assign(const TPersistent* source) override;
    void DefineProperties(TFiler& filer) override;

    TNotifyEvent OnChange;

private:
    void TakeGraphic(TGraphic* graphic);
    void GraphicChanged(TObject* sender);
    void ReadData(TStream& stream);
    void WriteData(TStream& stream) const;

    TGraphic* FGraphic = nullptr;
};

// The graphic class registered for a file extension ("png" or ".png"), or null.
TGraphicClass GraphicClassOfExtension(std::string_view extension);

}  // namespace kavori
KAVORI_EXPORT_END
