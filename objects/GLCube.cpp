#include "objects/GLCube.h"

#include <bit>
#include <cstddef>
#include <type_traits>
#include <utility>

#include "gl/OpenGL12.h"
#include "gl/XOpenGL.h"
#include "platform/Filer.h"
#include "platform/Streams.h"
#include "scene/KavoriBuffer.h"

namespace kavori {

static_assert(std::endian::native == std::endian::little,
              "\"CubeSize\" holds three little-endian singles");

namespace {

constexpr int64_t kCubeSizeBytes = 3 * sizeof(float);

// One face: a normal, then four texture coordinates each followed by its vertex.
struct TCubeFaceVertex {
    TTexPoint TexCoord;
    float X, Y, Z;  // signs of the half sizes
};

// Counter-clockwise seen from outside, in the order the faces are drawn.
constexpr TCubeFaceVertex kFront[4] = {
    {TexPoint11, 1, 1, 1}, {TexPoint01, -1, 1, 1}, {TexPoint00, -1, -1, 1}, {TexPoint10, 1, -1, 1}};
constexpr TCubeFaceVertex kBack[4] = {{TexPoint01, 1, 1, -1},
                                      {TexPoint00, 1, -1, -1},
                                      {TexPoint10, -1, -1, -1},
                                      {TexPoint11, -1, 1, -1}};
constexpr TCubeFaceVertex kLeft[4] = {{TexPoint11, -1, 1, 1},
                                      {TexPoint01, -1, 1, -1},
                                      {TexPoint00, -1, -1, -1},
                                      {TexPoint10, -1, -1, 1}};
constexpr TCubeFaceVertex kRight[4] = {
    {TexPoint01, 1, 1, 1}, {TexPoint00, 1, -1, 1}, {TexPoint10, 1, -1, -1}, {TexPoint11, 1, 1, -1}};
constexpr TCubeFaceVertex kTop[4] = {
    {TexPoint01, -1, 1, -1}, {TexPoint00, -1, 1, 1}, {TexPoint10, 1, 1, 1}, {TexPoint11, 1, 1, -1}};
constexpr TCubeFaceVertex kBottom[4] = {{TexPoint00, -1, -1, -1},
                                        {TexPoint10, 1, -1, -1},
                                        {TexPoint11, 1, -1, 1},
                                        {TexPoint01, -1, -1, 1}};

// The half sizes, negative and positive, for each axis: a vertex picks its three by the signs.
using TCubeCorners = float[2][3];

// The vertices of one face. The signs are constants, so that each vertex loads its three
// values from the corners without arithmetic.
template <bool TexCoords, const auto& Vertices, size_t... I>
void EmitVertices(const TCubeCorners& corners, std::index_sequence<I...>) {
    const auto vertex = [&corners](const TCubeFaceVertex& v, auto x, auto y, auto z) {
        if constexpr (TexCoords) RoutedTexCoord2fv(&v.TexCoord.S);
        glVertex3f(corners[x][0], corners[y][1], corners[z][2]);
    };
    (vertex(Vertices[I], std::integral_constant<int, (Vertices[I].X > 0)>{},
            std::integral_constant<int, (Vertices[I].Y > 0)>{},
            std::integral_constant<int, (Vertices[I].Z > 0)>{}),
     ...);
}

// Without texture coordinates when they are routed nowhere: the routed entry would send
// nothing, and the face saves its four indirect calls.
template <bool TexCoords, const auto& Vertices>
void EmitFace(float nx, float ny, float nz, const TCubeCorners& corners) {
    glNormal3f(nx, ny, nz);
    EmitVertices<TexCoords, Vertices>(corners, std::make_index_sequence<4>{});
}

}  // namespace

TCube::TCube(TComponent* owner) : TKavoriObject(owner) { FRenderStyle.Include(rsDirectDraw); }

void TCube::Publish(TPublisher<TCube>& p) {
    auto notStored = [](const TObject*) { return false; };  // stored together as "CubeSize"
    p.Float("CubeWidth", &TCube::CubeWidth, &TCube::SetCubeWidth, 1).Stored = notStored;
    p.Float("CubeHeight", &TCube::CubeHeight, &TCube::SetCubeHeight, 1).Stored = notStored;
    p.Float("CubeDepth", &TCube::CubeDepth, &TCube::SetCubeDepth, 1).Stored = notStored;
    p.Set("Parts", &TCube::Parts, &TCube::SetParts, cCubePartNames, cAllCubeParts.Bits());
    p.Enum("NormalDirection", &TCube::NormalDirection, &TCube::SetNormalDirection,
           cNormalDirectionNames, ndOutside);
}

void TCube::SetSize(int index, float value) {
    if (value == FCubeSize[index]) return;
    FCubeSize[index] = value;
    InvalidateStructure();
}

void TCube::SetParts(TCubeParts value) { ChangeStructure(FParts, value); }

void TCube::SetNormalDirection(TNormalDirection value) { ChangeStructure(FNormalDirection, value); }

void TCube::DefineProperties(TFiler& filer) {
    TKavoriObject::DefineProperties(filer);
    const bool sized = FCubeSize[0] != 1 || FCubeSize[1] != 1 || FCubeSize[2] != 1;
    filer.DefineBinaryProperty(
        "CubeSize", [this](TStream& s) { ReadCubeSize(s); },
        [this](TStream& s) { WriteCubeSize(s); }, sized);
}

// A payload of another size is refused unread; the sizes are set without notice while loading.
void TCube::ReadCubeSize(TStream& stream) {
    if (stream.Size() != kCubeSizeBytes)
        throw EReadError(Format("Property CubeSize holds %d bytes instead of %d", stream.Size(),
                                kCubeSizeBytes));
    stream.ReadBuffer(FCubeSize, kCubeSizeBytes);
}

void TCube::WriteCubeSize(TStream& stream) const { stream.WriteBuffer(FCubeSize, kCubeSizeBytes); }

void TCube::Assign(const TPersistent* source) {
    if (const auto* cube = dynamic_cast<const TCube*>(source)) {
        FCubeSize[0] = cube->FCubeSize[0];
        FCubeSize[1] = cube->FCubeSize[1];
        FCubeSize[2] = cube->FCubeSize[2];
        FParts = cube->FParts;
        FNormalDirection = cube->FNormalDirection;
    }
    TKavoriObject::Assign(source);
}

TVector TCube::HalfExtents() {
    const TVector& scale = Scale()->AsVector();
    return {FCubeSize[0] * scale.x * 0.5f, FCubeSize[1] * scale.y * 0.5f,
            FCubeSize[2] * scale.z * 0.5f, 0};
}

template <bool TexCoords>
void TCube::EmitFaces() const {
    const float hw = FCubeSize[0] * 0.5f, hh = FCubeSize[1] * 0.5f, hd = FCubeSize[2] * 0.5f;
    const TCubeCorners corners = {{-hw, -hh, -hd}, {hw, hh, hd}};
    const float n = FNormalDirection == ndOutside ? 1 : -1;
    glBegin(GL_QUADS);
    if (FParts.Contains(cpFront)) EmitFace<TexCoords, kFront>(0, 0, n, corners);
    if (FParts.Contains(cpBack)) EmitFace<TexCoords, kBack>(0, 0, -n, corners);
    if (FParts.Contains(cpLeft)) EmitFace<TexCoords, kLeft>(-n, 0, 0, corners);
    if (FParts.Contains(cpRight)) EmitFace<TexCoords, kRight>(n, 0, 0, corners);
    if (FParts.Contains(cpTop)) EmitFace<TexCoords, kTop>(0, n, 0, corners);
    if (FParts.Contains(cpBottom)) EmitFace<TexCoords, kBottom>(0, -n, 0, corners);
    glEnd();
}

// The routing stays as it is while the faces are emitted: it is read once.
void TCube::EmitGeometry(TRenderContextInfo&) {
    if (TexCoordRouting() == tcrNone || TexCoordRouting() == tcrUndefined)
        EmitFaces<false>();
    else
        EmitFaces<true>();
}

}  // namespace kavori
