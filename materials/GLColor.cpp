/*
 * Holds colours and the material properties of a face, notifies owners of changes and sends the
 * values to OpenGL. A colour setter stores its value and calls SignalChange, which tells the
 * geometry owner, if there is one, and then the base class. TGLFaceProperties owns four colours
 * and writes their vectors directly when it copies, so that one signal covers the whole change.
 * Streaming treats a colour as one binary block and leaves it out when it equals its recorded
 * default.
 */
#include "materials/GLColor.h"

#include <bit>

#include "gl/GLCrossPlatform.h"
#include "platform/Filer.h"
#include "platform/Streams.h"

namespace kavori {

// ReadColor and WriteColor move the vector's bytes as they lie in memory, so the stored format
// depends on the byte order of the machine.
static_assert(std::endian::native == std::endian::little,
              "the \"Color\" property holds four little-endian singles");

namespace {

constexpr int64_t cColorSize = sizeof(TVector);

}  // namespace

TVector ColorVectorFromTColor(TColor color, float alpha) {
    // ColorToRGB is applied first, so the channel bytes are taken from an RGB value. A byte of 255
    // becomes 1.0 and one of 51 becomes 0.2; alpha is passed through unchanged.
    auto rgb = TColorRef(ColorToRGB(color));
    return {float(RedByte(rgb) / 255.0L), float(GreenByte(rgb) / 255.0L),
            float(BlueByte(rgb) / 255.0L), alpha};
}

// ---- TGLColor ----

TGLColor::TGLColor(TGLOwnerLink owner, TGLMaterialOwner* geometryOwner)
    : TGLUpdateAbleObject(owner), FGeometryOwner(geometryOwner) {
    InitializeValue(ColorBlack);
}

TGLColor::TGLColor(TGLOwnerLink owner, const TVector& color, const TNotifyEvent& onChanged)
    : TGLColor(owner) {
    // Replaces the black set by the delegated constructor, also as the recorded default if
    // defaults are being stored. InitializeValue signals nothing, so construction does not call
    // the handler.
    InitializeValue(color);
    SetOnChanged(onChanged);
}

void TGLColor::Publish(TPublisher<TGLColor>& p) {
    auto notStored = [](const TObject*) { return false; };  // streamed whole as "Color"
    p.Float("Red", &TGLColor::Red, &TGLColor::SetRed).Stored = notStored;
    p.Float("Green", &TGLColor::Green, &TGLColor::SetGreen).Stored = notStored;
    p.Float("Blue", &TGLColor::Blue, &TGLColor::SetBlue).Stored = notStored;
    p.Float("Alpha", &TGLColor::Alpha, &TGLColor::SetAlpha).Stored = notStored;
}

void TGLColor::InitializeValue(const TVector& color) {
    FColor = color;
    // While StoreInitialAsDefault is off, no default is recorded. A colour without one is never
    // equal to its default and is always written to the stream.
    if (!StoreInitialAsDefault) return;
    if (!FDefault) FDefault = std::make_unique<TVector>();
    *FDefault = color;
}

// Signals even when the colour is unchanged, unlike SetComponent, which returns early on an equal
// value.
void TGLColor::SetColor(const TVector& color) {
    FColor = color;
    SignalChange(this);
}

void TGLColor::SetComponent(int index, float value) {
    if (FColor[index] == value) return;
    FColor[index] = value;
    SignalChange(this);
}

void TGLColor::Assign(const TPersistent* source) {
    if (auto* other = dynamic_cast<const TGLColor*>(source))
        SetColor(other->FColor);
    else
        TGLUpdateAbleObject::Assign(source);
}

void TGLColor::DefineProperties(TFiler& filer) {
    TGLUpdateAbleObject::DefineProperties(filer);
    filer.DefineBinaryProperty(
        "Color", [this](TStream& s) { ReadColor(s); }, [this](TStream& s) { WriteColor(s); },
        !IsDefault());
}

// Compares bits and not float values: 0.0 and -0.0 count as different, and a NaN equals itself
// when its bits match. A colour is thus left out of the stream only if the default restores it
// exactly.
bool TGLColor::IsDefault() const {
    return FDefault && std::bit_cast<std::array<uint32_t, 4>>(*FDefault) ==
                           std::bit_cast<std::array<uint32_t, 4>>(FColor);
}

// A payload of another size is refused unread.
void TGLColor::ReadColor(TStream& stream) {
    // The size is tested before reading, so a wrong payload raises an error and leaves the colour
    // as it was.
    if (stream.Size() != cColorSize)
        throw EReadError(
            Format("Property Color holds %d bytes instead of %d", stream.Size(), cColorSize));
    // Reads straight into the field and signals no change.
    stream.ReadBuffer(&FColor, cColorSize);
}

void TGLColor::WriteColor(TStream& stream) const { stream.WriteBuffer(&FColor, cColorSize); }

void TGLColor::SignalChange(TObject* sender) {
    // A colour without an owner stops here, so neither the geometry owner nor the base class hears
    // of the change.
    if (!Owner()) return;
    if (FGeometryOwner != nullptr) FGeometryOwner->MaterialStructureChanged();
    TGLUpdateAbleObject::SignalChange(sender);
}

// ---- TGLFaceProperties ----

TGLFaceProperties::TGLFaceProperties(TGLOwnerLink owner)
    : TGLUpdateAbleObject(owner),
      FAmbient(std::make_unique<TGLColor>(this)),
      FDiffuse(std::make_unique<TGLColor>(this)),
      FSpecular(std::make_unique<TGLColor>(this)),
      FEmission(std::make_unique<TGLColor>(this)) {
    // Only these two get a value of their own; specular and emission keep the black that the
    // TGLColor constructor sets.
    FAmbient->InitializeValue(ColorGray20);
    FDiffuse->InitializeValue(ColorGray80);
}

void TGLFaceProperties::Publish(TPublisher<TGLFaceProperties>& p) {
    p.Object("Ambient", &TGLFaceProperties::Ambient, &TGLFaceProperties::SetAmbient);
    p.Object("Diffuse", &TGLFaceProperties::Diffuse, &TGLFaceProperties::SetDiffuse);
    p.Object("Emission", &TGLFaceProperties::Emission, &TGLFaceProperties::SetEmission);
    p.Integer("Shininess", &TGLFaceProperties::Shininess, &TGLFaceProperties::SetShininess, 0);
    p.Enum("PolygonMode", &TGLFaceProperties::PolygonMode, &TGLFaceProperties::SetPolygonMode,
           cPolygonModeNames, pmFill);
    p.Object("Specular", &TGLFaceProperties::Specular, &TGLFaceProperties::SetSpecular);
}

void TGLFaceProperties::SetFaceColor(TGLColor& color, const TGLColor* value) {
    // Copies the vector only, so the face keeps its own colour object and the caller keeps the
    // source. Writing through AsVector does not pass through SetColor, which leaves the one signal
    // below. A null value keeps the colour but still signals.
    if (value) color.AsVector() = value->AsVector();
    SignalChange(this);
}

void TGLFaceProperties::SetPolygonMode(TPolygonMode value) {
    if (value == FPolygonMode) return;
    FPolygonMode = value;
    SignalChange(this);
}

void TGLFaceProperties::SetShininess(TShininess value) {
    if (value == FShininess) return;
    FShininess = value;
    SignalChange(this);
}

void TGLFaceProperties::Assign(const TPersistent* source) {
    auto* other = dynamic_cast<const TGLFaceProperties*>(source);
    // A null source or one of another type changes nothing and signals nothing.
    if (!other) return;
    FAmbient->AsVector() = other->FAmbient->AsVector();
    FDiffuse->AsVector() = other->FDiffuse->AsVector();
    FSpecular->AsVector() = other->FSpecular->AsVector();
    FEmission->AsVector() = other->FEmission->AsVector();
    FShininess = other->FShininess;
    FPolygonMode = other->FPolygonMode;
    // Sent once, after all values are copied, so a listener never sees a face that is half old and
    // half new.
    SignalChange(this);
}

void TGLFaceProperties::ApplyToFace(GLenum face, bool lighting) {
    // With lighting off, OpenGL ignores material colours, so diffuse is sent as the current colour
    // instead. Each pointer to x is read as four consecutive floats, which relies on the vector's
    // components lying side by side.
    if (lighting)
        ApplyMaterialColors(face, &FEmission->AsVector().x, &FAmbient->AsVector().x,
                            &FDiffuse->AsVector().x, &FSpecular->AsVector().x, FShininess);
    else
        glColor4fv(&FDiffuse->AsVector().x);
    // Applied with or without lighting. The table is indexed by the enum's value, so its order
    // must follow TPolygonMode.
    ApplyPolygonMode(face, cPolygonModeToGL[FPolygonMode]);
}

}  // namespace kavori
