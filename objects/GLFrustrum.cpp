/*
 * Builds a pyramid cut parallel to its base from up to six quads, and stores its four sizes as one
 * binary block. The size setters refuse negative values and move the cut or the apex so that the
 * cut stays at or below the apex; EmitGeometry counts on this when it shrinks the top. Loading and
 * Assign write the fields directly, past those setters. The block has no field names, so its
 * reader and writer must agree on order and length.
 */
#include "objects/GLFrustrum.h"

#include <bit>
#include <cmath>

#include "gl/OpenGL12.h"
#include "gl/XOpenGL.h"
#include "math/Geometry.h"
#include "platform/Filer.h"
#include "platform/Streams.h"

namespace kavori {

// The block is the raw memory of the floats, so a big-endian build would write and read each value
// with its bytes reversed.
static_assert(std::endian::native == std::endian::little,
              "\"FrustrumSize\" holds four little-endian singles");

namespace {

constexpr int64_t kFrustrumSizeBytes = 4 * sizeof(float);

// One corner of a face: its texture coordinate and its vertex.
struct TFrustrumCorner {
    TTexPoint TexCoord;
    TAffineVector Vertex;
};

// Must be called between glBegin(GL_QUADS) and glEnd, since one call supplies exactly one quad.
// The normal holds for all four corners, and each texture coordinate precedes its vertex because
// glVertex takes the attributes current at that moment.
void EmitFace(const TAffineVector& normal, const TFrustrumCorner (&corners)[4]) {
    glNormal3f(normal.x, normal.y, normal.z);
    for (const TFrustrumCorner& c : corners) {
        RoutedTexCoord2f(c.TexCoord.S, c.TexCoord.T);
        glVertex3f(c.Vertex.x, c.Vertex.y, c.Vertex.z);
    }
}

// The sine and cosine of the slope of a side that rises by height over run; a side without
// run or height still gets a finite normal.
void SlopeOf(float height, float run, float& sine, float& cosine) {
    // atan2 accepts a zero run, where a quotient would divide by zero: height 1 over run 0 gives
    // sine 1 and cosine 0, and zero over zero gives sine 0 and cosine 1.
    SineCosine(std::atan2(height, run), sine, cosine);
}

}  // namespace

TFrustrum::TFrustrum(TComponent* owner) : TKavoriObject(owner) {}

void TFrustrum::Publish(TPublisher<TFrustrum>& p) {
    using F = TFrustrum;
    auto notStored = [](const TObject*) { return false; };  // stored together as "FrustrumSize"
    p.Float("ApexHeight", &F::ApexHeight, &F::SetApexHeight, 1).Stored = notStored;
    p.Float("BaseDepth", &F::BaseDepth, &F::SetBaseDepth, 1).Stored = notStored;
    p.Float("BaseWidth", &F::BaseWidth, &F::SetBaseWidth, 1).Stored = notStored;
    p.Float("Height", &F::Height, &F::SetHeight, 0.5).Stored = notStored;
    p.Enum("NormalDirection", &F::NormalDirection, &F::SetNormalDirection, cNormalDirectionNames,
           ndOutside);
    p.Set("Parts", &F::Parts, &F::SetParts, cFrustrumPartNames, cAllFrustrumParts.Bits());
}

// Stores a non-negative, different value; tells whether it did.
bool TFrustrum::SetSize(float& field, float value) {
    if (value < 0 || value == field) return false;
    field = value;
    return true;
}

void TFrustrum::SetApexHeight(float value) {
    if (!SetSize(FApexHeight, value)) return;
    // The cut follows the apex down but not up again: from apex 1 and cut 0.5, setting the apex to
    // 0.2 makes both 0.2, and setting it back to 1 leaves the cut at 0.2. The field is written
    // directly so that one notice covers both changes.
    if (FApexHeight < FHeight) FHeight = FApexHeight;
    InvalidateStructure();
}

void TFrustrum::SetHeight(float value) {
    if (!SetSize(FHeight, value)) return;
    // Raising the cut past the apex leaves both equal, so the shape becomes a full pyramid without
    // a top face.
    if (FHeight > FApexHeight) FApexHeight = FHeight;
    InvalidateStructure();
}

void TFrustrum::SetBaseDepth(float value) {
    if (SetSize(FBaseDepth, value)) InvalidateStructure();
}

void TFrustrum::SetBaseWidth(float value) {
    if (SetSize(FBaseWidth, value)) InvalidateStructure();
}

void TFrustrum::SetParts(TFrustrumParts value) { ChangeStructure(FParts, value); }

void TFrustrum::SetNormalDirection(TNormalDirection value) {
    ChangeStructure(FNormalDirection, value);
}

void TFrustrum::DefineProperties(TFiler& filer) {
    TKavoriObject::DefineProperties(filer);
    // These values must match the field initialisers: an object with default sizes writes no
    // block, so after loading it keeps what construction gave it.
    const bool sized = FApexHeight != 1 || FBaseDepth != 1 || FBaseWidth != 1 || FHeight != 0.5f;
    filer.DefineBinaryProperty(
        "FrustrumSize", [this](TStream& s) { ReadFrustrumSize(s); },
        [this](TStream& s) { WriteFrustrumSize(s); }, sized);
}

// A payload of another size is refused unread; the sizes are set without notice while loading.
void TFrustrum::ReadFrustrumSize(TStream& stream) {
    if (stream.Size() != kFrustrumSizeBytes)
        throw EReadError(Format("Property FrustrumSize holds %d bytes instead of %d", stream.Size(),
                                kFrustrumSizeBytes));
    float sizes[4];
    stream.ReadBuffer(sizes, kFrustrumSizeBytes);
    FApexHeight = sizes[0];
    FBaseDepth = sizes[1];
    FBaseWidth = sizes[2];
    FHeight = sizes[3];
}

void TFrustrum::WriteFrustrumSize(TStream& stream) const {
    // This order is the stored format. ReadFrustrumSize assigns by position, so a reordering here
    // would exchange sizes on loading, even if both methods changed together, for data already
    // saved.
    const float sizes[4] = {FApexHeight, FBaseDepth, FBaseWidth, FHeight};
    stream.WriteBuffer(sizes, kFrustrumSizeBytes);
}

void TFrustrum::Assign(const TPersistent* source) {
    if (const auto* frustum = dynamic_cast<const TFrustrum*>(source)) {
        FApexHeight = frustum->FApexHeight;
        FBaseDepth = frustum->FBaseDepth;
        FBaseWidth = frustum->FBaseWidth;
        FHeight = frustum->FHeight;
        FParts = frustum->FParts;
        FNormalDirection = frustum->FNormalDirection;
    }
    TKavoriObject::Assign(source);
}

// The top shrinks with the height left to the apex; a frustum without height to its apex has
// its top in the apex rather than dividing by zero.
void TFrustrum::EmitGeometry(TRenderContextInfo&) {
    const float hw = FBaseWidth * 0.5f, hd = FBaseDepth * 0.5f, h = FHeight;
    const bool apexAbove = FApexHeight > 0;
    const float rest = FApexHeight - FHeight;
    // By similar triangles, with BaseWidth 1, ApexHeight 1 and Height 0.5, rest is 0.5 and tw is
    // 0.5 * 0.5 / 1 = 0.25, so the top is half as wide as the base.
    const float tw = apexAbove ? rest * hw / FApexHeight : 0;
    const float td = apexAbove ? rest * hd / FApexHeight : 0;
    // Flips the normals only. The corners of each face stay counter-clockwise seen from outside,
    // so face culling acts the same for either direction.
    const float n = FNormalDirection == ndOutside ? 1 : -1;
    float sa = 0, ca = 1, sb = 0, cb = 1;
    // The slope is taken to the apex, not to the cut, as cutting does not tilt a side. With
    // ApexHeight 1 and hd 0.5, sa is about 0.894 and ca 0.447, so the front normal (0, 0.447,
    // 0.894) is perpendicular to the rise (0, 1, -0.5). Opposite sides share one slope by
    // symmetry.
    if (FParts.Contains(fpFront) || FParts.Contains(fpBack)) SlopeOf(FApexHeight, hd, sa, ca);
    if (FParts.Contains(fpLeft) || FParts.Contains(fpRight)) SlopeOf(FApexHeight, hw, sb, cb);
    glBegin(GL_QUADS);
    if (FParts.Contains(fpFront))
        EmitFace({0, n * ca, n * sa}, {{TexPoint11, {tw, h, td}},
                                       {TexPoint01, {-tw, h, td}},
                                       {TexPoint00, {-hw, 0, hd}},
                                       {TexPoint10, {hw, 0, hd}}});
    if (FParts.Contains(fpBack))
        EmitFace({0, n * ca, -n * sa}, {{TexPoint01, {tw, h, -td}},
                                        {TexPoint00, {hw, 0, -hd}},
                                        {TexPoint10, {-hw, 0, -hd}},
                                        {TexPoint11, {-tw, h, -td}}});
    if (FParts.Contains(fpLeft))
        EmitFace({-n * sb, n * cb, 0}, {{TexPoint11, {-tw, h, td}},
                                        {TexPoint01, {-tw, h, -td}},
                                        {TexPoint00, {-hw, 0, -hd}},
                                        {TexPoint10, {-hw, 0, hd}}});
    if (FParts.Contains(fpRight))
        EmitFace({n * sb, n * cb, 0}, {{TexPoint01, {tw, h, td}},
                                       {TexPoint00, {hw, 0, hd}},
                                       {TexPoint10, {hw, 0, -hd}},
                                       {TexPoint11, {tw, h, -td}}});
    // With the cut at the apex, tw and td are 0 and the top would be a quad without area.
    if (FParts.Contains(fpTop) && FHeight < FApexHeight)
        EmitFace({0, n, 0}, {{TexPoint01, {-tw, h, -td}},
                             {TexPoint00, {-tw, h, td}},
                             {TexPoint10, {tw, h, td}},
                             {TexPoint11, {tw, h, -td}}});
    if (FParts.Contains(fpBottom))
        EmitFace({0, -n, 0}, {{TexPoint00, {-hw, 0, -hd}},
                              {TexPoint10, {hw, 0, -hd}},
                              {TexPoint11, {hw, 0, hd}},
                              {TexPoint01, {-hw, 0, hd}}});
    glEnd();
}

}  // namespace kavori
