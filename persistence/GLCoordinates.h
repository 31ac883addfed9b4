// Homogeneous coordinates as a property object: positions, directions, up vectors and scales of
// the scene graph, four contiguous singles with a fixed kind, streamed as the 16-byte binary
// property "Coordinates".
#pragma once

#include <cstdint>
#include <memory>

#include "math/VectorTypes.h"
#include "persistence/GLUpdateAble.h"
#include "platform/Export.h"

KAVORI_EXPORT_BEGIN
namespace kavori {

// What W holds: 1 for points, 0 for vectors, anything for free coordinates.
enum TGLCoordinatesKind : uint8_t { ckPoint, ckVector, ckFree };

// When on while a coordinates (or colour) object takes its initial value, that value becomes
// the default that is not written to form descriptions. Off unless an application sets it.
extern bool StoreInitialAsDefault;

class TStream;

// An owner that handles its coordinates' changes itself (a scene object: its matrices go stale),
// instead of the plain notice to the owner.
class TGLCoordinatesOwner {
public:
    virtual void CoordinatesChanged(TObject* sender) = 0;

protected:
    ~TGLCoordinatesOwner() = default;
};

class TGLCoordinates : public TGLUpdateAbleObject {
    KAVORI_CLASS(TGLCoordinates, TGLUpdateAbleObject)
public:
    // The initial value is taken as given, whatever the kind.
    TGLCoordinates(TGLOwnerLink owner, const TVector& initialValue, TGLCoordinatesKind kind,
                   TGLCoordinatesOwner* coordinatesOwner = nullptr);

    static void Publish(TPublisher<TGLCoordinates>& p);

    // Copies the value without notice; with StoreInitialAsDefault on it becomes the default too.
    void InitializeValue(const TVector& value);
    // From another coordinates object: the four components only, without notice.
    void Assign(const TPersistent* source) override;
    void DefineProperties(TFiler& filer) override;
    // A coordinates owner hears of the change through its CoordinatesChanged only; without one,
    // the owner as TGLUpdateAbleObject::SignalChange says.
    void SignalChange(TObject* sender) override;

    TGLCoordinatesKind Kind() const { return FKind; }
    float X() const { return FCoords.x; }
    float Y() const { return FCoords.y; }
    float Z() const { return FCoords.z; }
    float W() const { return FCoords.w; }
    void SetX(float value) { SetComponent(0, value); }
    void SetY(float value) { SetComponent(1, value); }
    void SetZ(float value) { SetComponent(2, value); }
    void SetW(float value) { SetComponent(3, value); }
    // Writes one component (0..3) and signals.
    void SetComponent(int index, float value);
    // Vectors and free coordinates only (an assertion fails for points): (x, y, z, 0) or
    // (x, y, z, w), then a notice.
    void SetVector3(float x, float y, float z);
    void SetVector4(float x, float y, float z, float w);
    // Points and free coordinates only: (x, y, z, 1), then a notice.
    void SetPoint3(float x, float y, float z);
    // Copies v, forces W to 1 for points and 0 for vectors, then a notice.
    void SetFromVector(const TVector& v);
    // X, Y, Z to unit length and W to 0, without notice.
    void Normalize();
    // Over all four components.
    float Length() const;
    bool Equals(const TVector& v) const;
    // The components in place, read and written without notice.
    TVector& AsVector() { return FCoords; }
    const TVector& AsVector() const { return FCoords; }
    const TVector* DefaultValue() const { return FDefault.get(); }

private:
    bool IsDefault() const;
    void ReadCoordinates(TStream& stream);
    void WriteCoordinates(TStream& stream) const;

    TVector FCoords;
    TGLCoordinatesKind FKind;
    std::unique_ptr<TVector> FDefault;
    TGLCoordinatesOwner* FCoordinatesOwner;
};

}  // namespace kavori
KAVORI_EXPORT_END
