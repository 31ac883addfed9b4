/*
 * Holds a four-component vector that tells its owner when it is changed, and streams it as one
 * binary block. The component and whole-vector setters write FCoords and then call SignalChange,
 * which picks the receiver; initialising, assigning, reading and normalising write it silently.
 * FKind decides which setters are allowed and what W becomes. A recorded default, if there is one,
 * decides whether the block is written.
 */
#include "persistence/GLCoordinates.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "math/Geometry.h"
#include "platform/Filer.h"
#include "platform/Streams.h"
#include "platform/SysUtils.h"

namespace kavori {

static_assert(std::endian::native == std::endian::little,
              "the \"Coordinates\" property holds four little-endian singles");

// Has to be set before the objects are created or initialised, as only InitializeValue looks at
// it. Without a recorded default IsDefault is false, and the coordinates are written whatever
// their value.
bool StoreInitialAsDefault = false;

namespace {
constexpr int64_t kCoordinatesSize = sizeof(TVector);
}

TGLCoordinates::TGLCoordinates(TGLOwnerLink owner, const TVector& initialValue,
                               TGLCoordinatesKind kind, TGLCoordinatesOwner* coordinatesOwner)
    : TGLUpdateAbleObject(owner),
      FCoords(initialValue),
      FKind(kind),
      FCoordinatesOwner(coordinatesOwner) {
    // FCoords is already set; this call is for recording the default.
    InitializeValue(initialValue);
}

void TGLCoordinates::Publish(TPublisher<TGLCoordinates>& p) {
    auto notStored = [](const TObject*) { return false; };  // streamed as "Coordinates"
    p.Float("X", &TGLCoordinates::X, &TGLCoordinates::SetX).Stored = notStored;
    p.Float("Y", &TGLCoordinates::Y, &TGLCoordinates::SetY).Stored = notStored;
    p.Float("Z", &TGLCoordinates::Z, &TGLCoordinates::SetZ).Stored = notStored;
}

void TGLCoordinates::InitializeValue(const TVector& value) {
    FCoords = value;
    if (!StoreInitialAsDefault) return;
    if (!FDefault) FDefault = std::make_unique<TVector>();
    *FDefault = value;
}

void TGLCoordinates::Assign(const TPersistent* source) {
    // All four components are copied, W included, without regard to either object's kind.
    if (auto* other = dynamic_cast<const TGLCoordinates*>(source))
        FCoords = other->FCoords;
    else
        TGLUpdateAbleObject::Assign(source);
}

void TGLCoordinates::DefineProperties(TFiler& filer) {
    TGLUpdateAbleObject::DefineProperties(filer);
    filer.DefineBinaryProperty(
        "Coordinates", [this](TStream& s) { ReadCoordinates(s); },
        [this](TStream& s) { WriteCoordinates(s); }, !IsDefault());
}

bool TGLCoordinates::IsDefault() const { return FDefault && Equals(*FDefault); }

// The stored W is kept whatever the kind; a payload of another size is refused unread.
void TGLCoordinates::ReadCoordinates(TStream& stream) {
    // Four singles make 16 bytes.
    if (stream.Size() != kCoordinatesSize)
        throw EReadError(Format("Property Coordinates holds %d bytes instead of %d", stream.Size(),
                                kCoordinatesSize));
    // Read into a local first, so that a failing read leaves FCoords untouched.
    TVector value;
    stream.ReadBuffer(&value, kCoordinatesSize);
    FCoords = value;
}

void TGLCoordinates::WriteCoordinates(TStream& stream) const {
    stream.WriteBuffer(&FCoords, kCoordinatesSize);
}

void TGLCoordinates::SignalChange(TObject* sender) {
    // A coordinates owner replaces the inherited notification and receives this object instead of
    // the sender.
    if (FCoordinatesOwner != nullptr)
        FCoordinatesOwner->CoordinatesChanged(this);
    else
        TGLUpdateAbleObject::SignalChange(sender);
}

void TGLCoordinates::SetComponent(int index, float value) {
    FCoords[index] = value;
    SignalChange(this);
}

void TGLCoordinates::SetVector3(float x, float y, float z) {
    // Checked before the store, so a point is never given W = 0 here.
    Assert(FKind != ckPoint, "GLMisc");
    FCoords = {x, y, z, 0};
    SignalChange(this);
}

void TGLCoordinates::SetVector4(float x, float y, float z, float w) {
    Assert(FKind != ckPoint, "GLMisc");
    FCoords = {x, y, z, w};
    SignalChange(this);
}

void TGLCoordinates::SetPoint3(float x, float y, float z) {
    Assert(FKind != ckVector, "GLMisc");
    FCoords = {x, y, z, 1};
    SignalChange(this);
}

void TGLCoordinates::SetFromVector(const TVector& v) {
    FCoords = v;
    // From (1, 2, 3, 5) a point stores W = 1 and a vector W = 0; any other kind keeps the 5.
    if (FKind == ckPoint) FCoords.w = 1;
    if (FKind == ckVector) FCoords.w = 0;
    SignalChange(this);
}

void TGLCoordinates::Normalize() { VecNormalizeInPlace(FCoords); }

float TGLCoordinates::Length() const { return VecLength(FCoords); }

// An exact comparison without tolerance: the smallest difference from the default, in W too, gets
// the block written.
bool TGLCoordinates::Equals(const TVector& v) const {
    return FCoords.x == v.x && FCoords.y == v.y && FCoords.z == v.z && FCoords.w == v.w;
}

}  // namespace kavori
