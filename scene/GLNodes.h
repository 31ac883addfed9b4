// Node collections: the point lists of lines and polygons, with the cubic spline through them
// and their drawing as one filled, possibly concave polygon through the GLU tessellator.
#pragma once

#include <memory>
#include <string>

#include "math/Spline.h"
#include "math/VectorTypes.h"
#include "persistence/GLUpdateAble.h"
#include "platform/Collections.h"
#include "platform/Export.h"

KAVORI_EXPORT_BEGIN
namespace kavori {

class TGLNode : public TCollectionItem {
    KAVORI_CLASS(TGLNode, TCollectionItem)
public:
    explicit TGLNode(TCollection* collection = nullptr) : TCollectionItem(collection) {}

    static void Publish(TPublisher<TGLNode>& p);

    // From another node: X, Y, Z and W.
    void Assign(const TPersistent* source) override;

    float X() const { return FCoords.x; }
    float Y() const { return FCoords.y; }
    float Z() const { return FCoords.z; }
    float W() const { return FCoords.w; }
    void SetX(float value) { SetComponent(0, value); }
    void SetY(float value) { SetComponent(1, value); }
    void SetZ(float value) { SetComponent(2, value); }
    void SetW(float value) { FCoords.w = value; }
    // Writes X, Y or Z (0..2), then signals the collection, which must be a TGLNodes
    // (EInvalidCast otherwise, after the write). A node outside any collection only writes.
    void SetComponent(int index, float value);
    // The four components in place.
    TVector& AsVector() { return FCoords; }
    const TVector& AsVector() const { return FCoords; }

protected:
    // "x; y; z" with four decimals.
    std::string GetDisplayName() const override;

private:
    TVector FCoords{0, 0, 0, 0};
};

class TGLNodes : public TOwnedCollection {
    KAVORI_CLASS(TGLNodes, TOwnedCollection)
public:
    // Items of itemClass, TGLNode when none is given. An update-able component owner hears of
    // the changes; any other owner does not.
    explicit TGLNodes(TPersistent* owner, TClass itemClass = nullptr);
    explicit TGLNodes(TGLUpdateAbleComponent* owner, TClass itemClass = nullptr);

    TGLNode* Items(int index) const;
    TGLNode* Add();

    // Tells an update-able component owner, unless an update is in progress.
    virtual void SignalChange();
    void EndUpdate() override;

    // The unit normal of the plane through the first three nodes; null with fewer nodes and
    // when they are collinear.
    TAffineVector ContourNormal() const;
    // The cubic spline through the nodes' X, Y and Z (two nodes at least).
    std::unique_ptr<TCubicSpline> BuildSpline() const;
    // Draws the contour (the nodes, or the spline through them with splineDivisions steps per
    // segment when that is above 1) as one filled polygon, in reverse order when invert is
    // set. Textured vertices take their X and Y as texture coordinates. With a normal it is
    // sent and also given to the tessellator. Needs three nodes and a current context; raises
    // an assertion naming the GLU error when the tessellator reports one.
    void DrawTessellatedPolygon(bool textured, const TAffineVector* normal, int splineDivisions,
                                bool invert) const;

protected:
    void Update(TCollectionItem* item) override;

private:
    TGLUpdateAbleComponent* FUpdateAbleOwner = nullptr;
};

}  // namespace kavori
KAVORI_EXPORT_END
