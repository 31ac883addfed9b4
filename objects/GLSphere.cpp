/*
 * Draws a sphere, or a band of one, as triangle strips and fans, and tests rays against it. The
 * setters store whole degrees and counts and invalidate the structure when a value changes.
 * EmitGeometry turns these fields into radians and steps and hands them to EmitCap and EmitBody,
 * which work on the unit sphere and share OnUnitSphere, so that caps and strips follow the same
 * rim. The radius enters the drawing only through the scale set around them. The ray test uses the
 * radius alone, not the latitude and longitude limits or the caps.
 */
#include "objects/GLSphere.h"

#include <cmath>

#include "gl/GLStateCache.h"
#include "gl/OpenGL12.h"
#include "gl/XOpenGL.h"
#include "math/Geometry.h"
#include "math/GeometryBB.h"

namespace kavori {

namespace {

// Both bounds are accepted. Callers run this before they store the value, so that an error leaves
// the field as it was.
void CheckRange(int value, int low, int high, const char* property) {
    if (value < low || value > high)
        throw EPropertyError(
            Format("Value %d out of range %d..%d for property %s", value, low, high, property));
}

// The point of the unit sphere at the latitude whose sine and cosine are given, and longitude
// theta (0 on +Z, growing towards +X).
TAffineVector OnUnitSphere(double sinPhi, double cosPhi, double theta) {
    // Latitude 0 at longitude 90 gives (1, 0, 0); towards a pole cosPhi goes to 0 and all
    // longitudes meet on the axis.
    double sinTheta = 0, cosTheta = 0;
    SineCosine(theta, sinTheta, cosTheta);
    return {float(cosPhi * sinTheta), float(sinPhi), float(cosPhi * cosTheta)};
}

// The 2-component texture coordinate of a cap's vertex at longitude theta.
void CapTexCoord(double theta) {
    // The rim maps to a circle of radius 0.5 around (0.5, 0.5) whatever the latitude: longitude 0
    // gives (0.5, 1), longitude 90 gives (1, 0.5).
    double sinTheta = 0, cosTheta = 0;
    SineCosine(theta, sinTheta, cosTheta);
    RoutedTexCoord2f(float(sinTheta * 0.5 + 0.5), float(cosTheta * 0.5 + 0.5));
}

// One cap as a fan over the latitude phi: the centre (on the axis for flat caps, at the origin
// for pointed ones), then the rim from longitude theta by step. pole is the outward axis of the
// cap; sign is -1 for inside normals.
struct TCapFan {
    TCapType Type;
    double Phi;
    double Theta;
    // In radians, like Phi and Theta; negative for the bottom cap, whose rim is walked from Stop
    // back to Start.
    double Step;
    int Slices;
    TAffineVector Pole;
    float Sign;
};

void EmitCap(const TCapFan& cap) {
    double sinPhi = 0, cosPhi = 0;
    SineCosine(cap.Phi, sinPhi, cosPhi);
    const TAffineVector centreNormal = VecScale(cap.Pole, cap.Sign);
    // A flat cap's centre lies at the height of its rim: with Top at 30 it is (0, 0.5, 0), and the
    // rim has radius 0.866.
    const TAffineVector centre =
        cap.Type == ctFlat ? TAffineVector{0, float(sinPhi), 0} : TAffineVector{0, 0, 0};
    glBegin(GL_TRIANGLE_FAN);
    RoutedTexCoord2f(0.5f, 0.5f);
    glNormal3fv(&centreNormal.x);
    glVertex3fv(&centre.x);
    double theta = cap.Theta;
    // Closing the last triangle takes Slices + 1 rim vertices: 16 slices emit 17. The counter has
    // 64 bits because i <= Slices would hold for every int if Slices were the largest one.
    for (int64_t i = 0; i <= cap.Slices; ++i, theta += cap.Step) {
        const TAffineVector rim = OnUnitSphere(sinPhi, cosPhi, theta);
        // A flat cap has one normal throughout. The side of a pointed cap runs from the origin
        // along rim, so its normal has to be at right angles to rim and differs per vertex.
        const TAffineVector normal =
            cap.Type == ctFlat ? centreNormal : VecScale(VecPerpendicular(cap.Pole, rim), cap.Sign);
        CapTexCoord(theta);
        glNormal3fv(&normal.x);
        glVertex3fv(&rim.x);
    }
    glEnd();
}

// The strips between latitudes top and top - stacks * step, from longitude start by thetaStep.
void EmitBody(double top, double step, int stacks, double start, double thetaStep, int slices,
              float sign) {
    double phi = top, phi2 = top - step;
    // The lower latitude of one strip is carried over as the upper one of the next, so both
    // compute identical vertices on the shared edge and no crack opens.
    for (int64_t j = 0; j < stacks; ++j, phi = phi2, phi2 -= step) {
        double sinPhi = 0, cosPhi = 0, sinPhi2 = 0, cosPhi2 = 0;
        SineCosine(phi, sinPhi, cosPhi);
        SineCosine(phi2, sinPhi2, cosPhi2);
        // The t coordinate falls from 1 at the top to 0 at the bottom of the band, however narrow
        // it is: with 16 stacks the first strip runs from 1 to 0.9375.
        const auto t0 = float(1 - double(j) / stacks), t1 = float(1 - double(j + 1) / stacks);
        glBegin(GL_TRIANGLE_STRIP);
        double theta = start;
        for (int64_t i = 0; i <= slices; ++i, theta += thetaStep) {
            // Upper before lower vertex, with theta growing, winds the triangles counter-clockwise
            // as seen from outside.
            const TAffineVector v1 = OnUnitSphere(sinPhi, cosPhi, theta);
            const TAffineVector v2 = OnUnitSphere(sinPhi2, cosPhi2, theta);
            const TAffineVector n1 = VecScale(v1, sign), n2 = VecScale(v2, sign);
            const auto s = float(double(i) / slices);
            RoutedTexCoord2f(s, t0);
            glNormal3fv(&n1.x);
            glVertex3fv(&v1.x);
            RoutedTexCoord2f(s, t1);
            glNormal3fv(&n2.x);
            glVertex3fv(&v2.x);
        }
        glEnd();
    }
}

}  // namespace

void TSphere::Publish(TPublisher<TSphere>& p) {
    p.Float("Radius", &TSphere::Radius, &TSphere::SetRadius).AlwaysStored = true;
    // The defaults given here have to agree with the field initialisers of the class, which a
    // property missing from the stream keeps.
    p.Integer("Slices", &TSphere::Slices, &TSphere::SetSlices, 16);
    p.Integer("Stacks", &TSphere::Stacks, &TSphere::SetStacks, 16);
    p.Integer("Top", &TSphere::Top, &TSphere::SetTop, cMaxLatitude);
    p.Integer("Bottom", &TSphere::Bottom, &TSphere::SetBottom, cMinLatitude);
    p.Integer("Start", &TSphere::Start, &TSphere::SetStart, cMinLongitude);
    p.Integer("Stop", &TSphere::Stop, &TSphere::SetStop, cMaxLongitude);
    p.Enum("TopCap", &TSphere::TopCap, &TSphere::SetTopCap, cCapTypeNames, ctNone);
    p.Enum("BottomCap", &TSphere::BottomCap, &TSphere::SetBottomCap, cCapTypeNames, ctNone);
}

void TSphere::SetRadius(float value) { ChangeStructure(FRadius, value); }

void TSphere::SetTessellation(int& field, int value) {
    // EmitGeometry divides by both counts, so zero must not reach the fields. Setting 0 where 1 is
    // stored changes nothing and does not invalidate.
    if (value == 0) value = 1;
    if (value == field) return;
    field = value;
    InvalidateStructure();
}

void TSphere::SetSlices(int value) { SetTessellation(FSlices, value); }

void TSphere::SetStacks(int value) { SetTessellation(FStacks, value); }

void TSphere::SetLatitude(int& field, int value, const char* name) {
    if (value == field) return;
    CheckRange(value, cMinLatitude, cMaxLatitude, name);
    field = value;
    InvalidateStructure();
}

void TSphere::SetTop(int value) { SetLatitude(FTop, value, "Top"); }

void TSphere::SetBottom(int value) { SetLatitude(FBottom, value, "Bottom"); }

// Start is checked against the current Stop, so the order of calls matters: to move a range from
// 0..90 to 180..270, set Stop first, since Start 180 would fail against Stop 90.
void TSphere::SetStart(int value) {
    if (value == FStart) return;
    CheckRange(value, cMinLongitude, cMaxLongitude, "Start");
    Assert(value <= FStop, "GLObjects");
    FStart = value;
    InvalidateStructure();
}

void TSphere::SetStop(int value) {
    if (value == FStop) return;
    CheckRange(value, cMinLongitude, cMaxLongitude, "Stop");
    Assert(value >= FStart, "GLObjects");
    FStop = value;
    InvalidateStructure();
}

void TSphere::SetTopCap(TCapType value) { ChangeStructure(FTopCap, value); }

void TSphere::SetBottomCap(TCapType value) { ChangeStructure(FBottomCap, value); }

void TSphere::Assign(const TPersistent* source) {
    if (const auto* sphere = dynamic_cast<const TSphere*>(source)) {
        // The fields are copied directly, since the setters would compare a new Start with the old
        // Stop and could reject a valid pair halfway.
        FRadius = sphere->FRadius;
        FSlices = sphere->FSlices;
        FStacks = sphere->FStacks;
        FTop = sphere->FTop;
        FBottom = sphere->FBottom;
        FStart = sphere->FStart;
        FStop = sphere->FStop;
        FTopCap = sphere->FTopCap;
        FBottomCap = sphere->FBottomCap;
    }
    TQuadricObject::Assign(source);
}

// The absolute value keeps a negative radius from turning the extents negative: Radius -2 under
// Scale (1, 3, 1) gives 2, 6, 2.
TVector TSphere::HalfExtents() { return VecScale(Scale()->AsVector(), std::fabs(FRadius)); }

bool TSphere::IntersectRay(const TVector& rayStart, const TVector& rayVector, TVector* hitPoint,
                           TVector* hitNormal) {
    const TVector localStart = WorldToLocal(rayStart);
    // The object's scale changes the direction's length on the way into local space, hence the
    // normalisation after the conversion.
    const TVector localVector = VecNormalize(WorldToLocal(rayVector));
    TVector first, second;
    // On a miss neither output is written.
    if (RayHitSphere(localStart, localVector, {0, 0, 0, 0}, FRadius, first, second) == 0)
        return false;
    if (hitPoint != nullptr) *hitPoint = LocalToWorld(first);
    // With w = 0 the offset is transformed without the object's position. A hit at radius 0.5
    // under a uniform scale of 2 gives a normal of length 1.
    if (hitNormal != nullptr) {
        // Perpendicular to the surface as placed, as long as the hit's offset from the centre.
        const TVector offset{first.x, first.y, first.z, 0};
        *hitNormal =
            VecScale(VecNormalize(LocalNormalToWorld(offset)), VecLength(LocalToWorld(offset)));
    }
    return true;
}

void TSphere::EmitGeometry(TRenderContextInfo&) {
    const bool inside = NormalDirection() == ndInside;
    const float sign = inside ? -1.0f : 1.0f;
    // Converted in single precision, then carried on in double.
    const double top = DegToRad(float(FTop)), bottom = DegToRad(float(FBottom));
    const double start = DegToRad(float(FStart)), stop = DegToRad(float(FStop));
    // A full sphere of 16 slices and 16 stacks steps by 22.5 degrees of longitude and 11.25 of
    // latitude, here in radians.
    const double thetaStep = (stop - start) / FSlices, phiStep = (top - bottom) / FStacks;

    glPushAttrib(GL_POLYGON_BIT);
    if (inside) FlipFrontFace();
    glPushMatrix();
    glScalef(FRadius, FRadius, FRadius);
    // At the pole the rim shrinks to a point and leaves no opening to close, so a cap set there is
    // not drawn.
    if (FTop < cMaxLatitude && FTopCap != ctNone)
        EmitCap({FTopCap, top, start, thetaStep, FSlices, YAxisVector, sign});
    EmitBody(top, phiStep, FStacks, start, thetaStep, FSlices, sign);
    // The bottom rim runs backwards so that the fan faces down.
    if (FBottom > cMinLatitude && FBottomCap != ctNone)
        EmitCap({FBottomCap, bottom, stop, -thetaStep, FSlices, {0, -1, 0}, sign});
    // Pairs with the flip above; inside was read once, so both tests agree.
    if (inside) FlipFrontFace();
    glPopMatrix();
    glPopAttrib();
}

}  // namespace kavori
