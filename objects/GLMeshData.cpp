/*
 * Holds triangle meshes as sub-meshes, stores them in a binary stream, finds the triangle a ray
 * hits, and draws from vertex buffers or client memory. After the lists of a sub-mesh are edited,
 * DataChanged must be called: it validates, fills in missing normals and drops the bounding box,
 * the ray data and the buffers, which are rebuilt when next needed. With buffers, the array set-up
 * is kept between drawings under a key, so drawing the same sub-mesh again skips it. Meshes from
 * files come through a replaceable loader and are shared through a cache of weak references.
 */
#include "objects/GLMeshData.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <utility>

#include "gl/GLStateCache.h"
#include "gl/OpenGL12.h"
#include "gl/XOpenGL.h"
#include "materials/GLMaterialLibrary.h"
#include "materials/GLRenderContextInfo.h"
#include "math/Geometry.h"
#include "objects/GLMeshRayTree.h"
#include "platform/Controls.h"
#include "platform/ScopeGuards.h"
#include "platform/SysUtils.h"

namespace kavori {

static_assert(std::endian::native == std::endian::little,
              "the stored mesh layout and the vertex buffers are little-endian");

namespace {

constexpr char kSignature[4] = {'K', 'M', 'S', 'H'};
constexpr uint32_t kLayoutVersion = 1;

// Which per-vertex lists a stored sub-mesh holds.
constexpr uint8_t kHasNormals = 1, kHasTexCoords = 2, kHasColors = 4;
// ReadSubMesh refuses a flag outside this mask, so a new list has to be added here too.
constexpr uint8_t kKnownLists = kHasNormals | kHasTexCoords | kHasColors;

// The arrays a drawing sets up: bits of the kept state, and the low bits of its key.
constexpr uint32_t kNormalArray = 1, kColorArray = 2, kTexCoordMain = 4, kTexCoordSecond = 8;
// Has to cover the flags above: together they make 15, which fits in 4 bits. A fifth array would
// need 5, or its flag would run into the upload number.
constexpr int kArrayBits = 4;

// Counts up with every upload and is never reused. A key kept for replaced buffers therefore
// cannot match the new ones, even if OpenGL hands out the same buffer names again. The first
// upload gets 1.
uint64_t gLastUploadKey = 0;

// ---- the stored layout ---------------------------------------------------------------------

void WriteUInt32(TStream& stream, uint32_t value) { stream.WriteBuffer(&value, sizeof value); }

void WriteItems(TStream& stream, const void* items, int count, int itemSize) {
    // An empty list may have no storage to point to, so nothing is written for it. The size is
    // worked out in 64 bits.
    if (count > 0) stream.WriteBuffer(items, int64_t(count) * itemSize);
}

// Reads a stream of stored mesh data; every count is checked against the bytes left before
// anything is allocated for it.
class TMeshDataReader {
public:
    // Positions are measured from where the stream stands, so the mesh data need not begin at its
    // start.
    explicit TMeshDataReader(TStream& stream)
        : FStream(stream), FEnd(stream.Size()), FStart(stream.Position()) {}

    [[noreturn]] void Fail(const std::string& fault) const {
        throw EReadError("Mesh data damaged: " + fault);
    }
    int64_t Left() { return FEnd - FStream.Position(); }
    void Bytes(void* buffer, int64_t count, const char* what) {
        // Checked before the read, so data cut short raises an error that names the piece it
        // lacks.
        if (count > Left()) Fail(Format("%s needs %d bytes, %d left", what, count, Left()));
        FStream.ReadBuffer(buffer, count);
    }
    uint32_t UInt32(const char* what) {
        uint32_t value = 0;
        Bytes(&value, sizeof value, what);
        return value;
    }
    uint8_t UInt8(const char* what) {
        uint8_t value = 0;
        Bytes(&value, sizeof value, what);
        return value;
    }
    // A count of items of itemSize bytes each that the bytes left can hold.
    int Count(const char* what, int64_t itemSize) {
        const uint32_t count = UInt32(what);
        // The first test refuses counts that would turn negative as an int. The second works in 64
        // bits: a count of 1000000 items of 12 bytes with 500 bytes left fails here, before any
        // list is sized.
        if (count > uint32_t(std::numeric_limits<int>::max()) || int64_t(count) * itemSize > Left())
            Fail(Format("%s of %u is more than the %d bytes left hold", what, count, Left()));
        return int(count);
    }
    int64_t Consumed() { return FStream.Position() - FStart; }

private:
    TStream& FStream;
    int64_t FEnd;
    int64_t FStart;
};

template <class List>
void ReadList(TMeshDataReader& reader, List& list, int count, const char* what) {
    // The list is sized first so that the bytes can go straight into its storage; an empty list
    // has no item 0 to address.
    list.SetCount(count);
    if (count > 0) reader.Bytes(list.ItemAddress(0), int64_t(count) * list.ItemSize(), what);
}

// Per vertex: the bytes a stored sub-mesh with these lists holds.
int64_t StoredVertexBytes(uint8_t lists) {
    // Flags for normals and texture coordinates give 12 + 12 + 8 = 32 bytes per vertex.
    int64_t size = sizeof(TAffineVector);
    if (lists & kHasNormals) size += sizeof(TAffineVector);
    if (lists & kHasTexCoords) size += sizeof(TTexPoint);
    if (lists & kHasColors) size += sizeof(TVector);
    return size;
}

// Reads the fields in the order WriteToStream writes them; the two must change together.
std::unique_ptr<TGLSubMesh> ReadSubMesh(TMeshDataReader& reader, int index) {
    auto sub = std::make_unique<TGLSubMesh>();
    const int nameLength = reader.Count("the material name length", 1);
    std::string name(size_t(nameLength), '\0');
    reader.Bytes(name.data(), nameLength, "the material name");
    sub->SetMaterialName(name);
    const uint8_t lists = reader.UInt8("the list flags");
    // The size of an unknown list cannot be told, so everything after it would be read from the
    // wrong place.
    if (lists & ~kKnownLists) reader.Fail(Format("sub-mesh %d has unknown lists %u", index, lists));
    const int vertexCount = reader.Count("the vertex count", StoredVertexBytes(lists));
    // The vertices are still unread here and count as bytes left, so this is only an upper bound.
    // The exact check comes when the indices are read, after the vertices have been taken.
    const int indexCount = reader.Count("the index count", sizeof(uint32_t));
    ReadList(reader, sub->Positions(), vertexCount, "the positions");
    if (lists & kHasNormals) ReadList(reader, sub->Normals(), vertexCount, "the normals");
    if (lists & kHasTexCoords)
        ReadList(reader, sub->TexCoords(), vertexCount, "the texture coordinates");
    if (lists & kHasColors) ReadList(reader, sub->Colors(), vertexCount, "the colours");
    sub->Indices().resize(size_t(indexCount));
    if (indexCount > 0) reader.Bytes(sub->Indices().data(), int64_t(indexCount) * 4, "the indices");
    try {
        // Catches what the byte counts cannot show, such as an index beyond the last position, and
        // reports it as damaged data with the number of the sub-mesh.
        sub->Validate();
    } catch (const EInvalidOperation& fault) {
        reader.Fail(Format("sub-mesh %d: %s", index, fault.Message()));
    }
    return sub;
}

// ---- drawing -------------------------------------------------------------------------------

// Texture coordinates go where the routing sends them; nowhere when the sub-mesh has none.
uint32_t TexCoordArrays(const TGLSubMesh& sub) {
    if (sub.TexCoords().Count() == 0) return 0;
    // The routing is asked for at each drawing. When it changes, the array bits change, and with
    // them the key in DrawSubMesh, so the arrays are set up again.
    switch (TexCoordRouting()) {
        case tcrMainOnly:
            return kTexCoordMain;
        case tcrBoth:
            return kTexCoordMain | kTexCoordSecond;
        case tcrSecondOnly:
            return kTexCoordSecond;
        default:
            return 0;
    }
}

uint32_t ArraysOf(const TGLSubMesh& sub) {
    uint32_t arrays = TexCoordArrays(sub);
    if (sub.Normals().Count() > 0) arrays |= kNormalArray;
    if (sub.Colors().Count() > 0) arrays |= kColorArray;
    return arrays;
}

// Client states of the texture units the arrays name, main unit first; the second unit is
// selected for the while.
template <class F>
void ForTexCoordUnits(uint32_t arrays, F call) {
    // Relies on unit 0 being the active client unit, which the reset after the second call keeps
    // true.
    if (arrays & kTexCoordMain) call();
    if (arrays & kTexCoordSecond) {
        glClientActiveTextureARB(GL_TEXTURE1_ARB);
        call();
        glClientActiveTextureARB(GL_TEXTURE0_ARB);
    }
}

// One vertex in a buffer: the position, then the lists the sub-mesh has.
struct TVertexLayout {
    int Stride = sizeof(TAffineVector);
    // The position takes the first 12 bytes, so no present list can have the offset 0.
    int Normal = 0, TexCoord = 0, Color = 0;  // offsets; 0: not present
};

// With all three lists the normal is at 12, the texture coordinates at 24, the colour at 32, and
// the stride is 48; with colours only, the colour is at 12 and the stride is 28. The upload and
// the pointer set-up each call this, so the set of lists present must not change while the buffers
// live.
TVertexLayout LayoutOf(const TGLSubMesh& sub) {
    TVertexLayout layout;
    if (sub.Normals().Count() > 0) {
        layout.Normal = layout.Stride;
        layout.Stride += sizeof(TAffineVector);
    }
    if (sub.TexCoords().Count() > 0) {
        layout.TexCoord = layout.Stride;
        layout.Stride += sizeof(TTexPoint);
    }
    if (sub.Colors().Count() > 0) {
        layout.Color = layout.Stride;
        layout.Stride += sizeof(TVector);
    }
    return layout;
}

// The arrays' pointers: into the bound vertex buffer (offsets from null) or client memory.
struct TArrayPointers {
    // To OpenGL a stride of 0 means tightly packed, which suits the separate client lists.
    int Stride = 0;
    const void *Positions = nullptr, *Normals = nullptr, *TexCoords = nullptr, *Colors = nullptr;
};

// OpenGL takes a byte offset into the bound buffer in the place of a pointer.
const void* BufferOffset(int offset) {
    // NOLINTNEXTLINE(performance-no-int-to-ptr): the offset is what OpenGL asks for, never read
    return reinterpret_cast<const void*>(static_cast<uintptr_t>(offset));
}

TArrayPointers BufferPointers(const TGLSubMesh& sub) {
    // A list that is absent gets the offset 0, but its array bit is then clear too and SetUpArrays
    // does not use the pointer.
    const TVertexLayout layout = LayoutOf(sub);
    return {layout.Stride, BufferOffset(0), BufferOffset(layout.Normal),
            BufferOffset(layout.TexCoord), BufferOffset(layout.Color)};
}

TArrayPointers ClientPointers(const TGLSubMesh& sub) {
    return {0, sub.Positions().List(), sub.Normals().List(), sub.TexCoords().List(),
            sub.Colors().List()};
}

// OpenGL ties each pointer to the array buffer bound at the time of the call. The vertex buffer
// must therefore be bound before this for offsets, and no buffer may be bound for client memory.
void SetUpArrays(uint32_t arrays, const TArrayPointers& pointers) {
    glVertexPointer(3, GL_FLOAT, pointers.Stride, pointers.Positions);
    glEnableClientState(GL_VERTEX_ARRAY);
    if (arrays & kNormalArray) {
        glNormalPointer(GL_FLOAT, pointers.Stride, pointers.Normals);
        glEnableClientState(GL_NORMAL_ARRAY);
    }
    if (arrays & kColorArray) {
        glColorPointer(4, GL_FLOAT, pointers.Stride, pointers.Colors);
        glEnableClientState(GL_COLOR_ARRAY);
    }
    // Both units get the same coordinates when the routing names both.
    ForTexCoordUnits(arrays, [&pointers] {
        glTexCoordPointer(2, GL_FLOAT, pointers.Stride, pointers.TexCoords);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    });
}

// Needs the same bits that SetUpArrays was given: a bit missing here would leave its array enabled
// for the next drawing.
void TakeDownArrays(uint32_t arrays) {
    ForTexCoordUnits(arrays, [] { glDisableClientState(GL_TEXTURE_COORD_ARRAY); });
    if (arrays & kColorArray) glDisableClientState(GL_COLOR_ARRAY);
    if (arrays & kNormalArray) glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
}

void TakeDownBufferArrays(uint32_t arrays) {
    TakeDownArrays(arrays);
    // With a buffer still bound, later client pointers would be taken as offsets into it.
    glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
}

// The vertices interleaved as the layout says.
std::vector<uint8_t> InterleavedVertices(const TGLSubMesh& sub, const TVertexLayout& layout) {
    const int count = sub.Positions().Count();
    std::vector<uint8_t> data(size_t(count) * size_t(layout.Stride));
    for (int i = 0; i < count; ++i) {
        uint8_t* vertex = data.data() + size_t(i) * size_t(layout.Stride);
        std::memcpy(vertex, &sub.Positions()[i], sizeof(TAffineVector));
        // The literal sizes are those of three, two and four floats, and must agree with what
        // LayoutOf adds to the stride.
        if (layout.Normal) std::memcpy(vertex + layout.Normal, &sub.Normals()[i], 12);
        if (layout.TexCoord) std::memcpy(vertex + layout.TexCoord, &sub.TexCoords()[i], 8);
        if (layout.Color) std::memcpy(vertex + layout.Color, &sub.Colors()[i], 16);
    }
    return data;
}

// Lit vertex colours stand for the ambient and diffuse colours of the material, which the
// cache's material shadows then no longer know.
class TVertexColorMaterial {
public:
    TVertexColorMaterial(TRenderContextInfo& rci, bool colored)
        : FRci(rci), FActive(colored && rci.capabilities.Contains(gcLighting)) {
        if (!FActive) return;
        // Set before the capability is enabled, because enabling copies the current colour at once
        // into whichever material colours are selected then.
        glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
        EnableCapability(FRci.capabilities, gcColorMaterial);
    }
    ~TVertexColorMaterial() {
        if (!FActive) return;
        DisableCapability(FRci.capabilities, gcColorMaterial);
        ResetMaterialColors();
    }
    TVertexColorMaterial(const TVertexColorMaterial&) = delete;
    TVertexColorMaterial& operator=(const TVertexColorMaterial&) = delete;

private:
    TRenderContextInfo& FRci;
    bool FActive;
};

}  // namespace

// ---- TGLSubMesh ----------------------------------------------------------------------------

TGLSubMesh::TGLSubMesh()
    : FPositions(std::make_unique<TAffineVectorList>()),
      FNormals(std::make_unique<TAffineVectorList>()),
      FTexCoords(std::make_unique<TTexPointList>()),
      FColors(std::make_unique<TVectorList>()) {}

TGLSubMesh::~TGLSubMesh() = default;

// The rule the drawing and the normals rely on: each optional list is empty or has one entry per
// position, and the indices form whole triangles within the positions. Throws at the first breach
// and changes nothing.
void TGLSubMesh::Validate() const {
    const int vertices = FPositions->Count();
    auto checkCount = [vertices](const TBaseList& list, const char* what) {
        if (list.Count() != 0 && list.Count() != vertices)
            throw EInvalidOperation(Format("%d %s for %d positions", list.Count(), what, vertices));
    };
    checkCount(*FNormals, "normals");
    checkCount(*FTexCoords, "texture coordinates");
    checkCount(*FColors, "colours");
    // 6 indices pass and 7 fail; none at all is allowed.
    if (FIndices.size() % 3 != 0)
        throw EInvalidOperation(
            Format("%d indices are not whole triangles", int64_t(FIndices.size())));
    for (size_t i = 0; i < FIndices.size(); ++i)
        if (FIndices[i] >= uint32_t(vertices))
            throw EInvalidOperation(Format("index %d is %u, out of range for %d positions",
                                           int64_t(i), FIndices[i], vertices));
}

// Replaces whatever normals there are. The indices are used without a range check, so Validate
// must have passed before, as it has in DataChanged.
void TGLSubMesh::ComputeNormals() {
    const int vertices = FPositions->Count();
    FNormals->SetCount(vertices);
    TAffineVector* normals = FNormals->List();
    for (int i = 0; i < vertices; ++i) normals[i] = {0, 0, 0};
    const TAffineVector* positions = FPositions->List();
    for (size_t t = 0; t + 2 < FIndices.size(); t += 3) {
        const uint32_t a = FIndices[t], b = FIndices[t + 1], c = FIndices[t + 2];
        // The cross product's length is twice the area: larger triangles weigh more.
        const TAffineVector face =
            VecCross(VecSub(positions[b], positions[a]), VecSub(positions[c], positions[a]));
        // The sum at a shared vertex smooths the shading across its triangles. A triangle of area
        // 2 adds a vector of length 4, one of area 0.5 a vector of length 1.
        VecAddInPlace(normals[a], face);
        VecAddInPlace(normals[b], face);
        VecAddInPlace(normals[c], face);
    }
    // A vertex of degenerate triangles only keeps the zero normal.
    for (int i = 0; i < vertices; ++i)
        if (VecLength(normals[i]) > 0) VecNormalizeInPlace(normals[i]);
}

// ---- TGLMeshData ---------------------------------------------------------------------------

TGLMeshData::TGLMeshData() = default;
TGLMeshData::~TGLMeshData() = default;

TGLSubMesh& TGLMeshData::AddSubMesh() {
    // Each sub-mesh is allocated on its own, so the returned reference stays valid when more are
    // added, until Clear or ReadFromStream removes it.
    FSubMeshes.push_back(std::make_unique<TGLSubMesh>());
    return *FSubMeshes.back();
}

void TGLMeshData::Clear() {
    FSubMeshes.clear();
    DataChanged();
}

int TGLMeshData::VertexCount() const {
    int count = 0;
    for (const auto& sub : FSubMeshes) count += sub->Positions().Count();
    return count;
}

int TGLMeshData::TriangleCount() const {
    int count = 0;
    for (const auto& sub : FSubMeshes) count += sub->TriangleCount();
    return count;
}

// Every sub-mesh is validated before anything changes.
void TGLMeshData::DataChanged() {
    for (const auto& sub : FSubMeshes) sub->Validate();
    // Only an empty list is filled. Normals already there are kept even when the positions have
    // moved; to have them worked out again, empty the list first or call ComputeNormals.
    for (const auto& sub : FSubMeshes)
        if (sub->Normals().Count() == 0 && sub->Positions().Count() > 0) sub->ComputeNormals();
    FBoundingBoxValid = false;
    // The tree goes before the arrays it was built from.
    FRayTree.reset();
    FRaySoupValid = false;
    FRayPositions.clear();
    FRayIndices.clear();
    FFirstTriangles.clear();
    // The next drawing finds no buffers and uploads the changed data.
    FreeGLObjects();
}

const TAxisBox& TGLMeshData::BoundingBox() {
    if (FBoundingBoxValid) return FBoundingBox;
    // This is the result for a mesh without positions, which is then marked valid like any other.
    FBoundingBox = {};
    bool first = true;
    for (const auto& sub : FSubMeshes) {
        if (sub->Positions().Count() == 0) continue;
        TAxisBox box;
        sub->Positions().Extents(box.min, box.max);
        // The first box is copied, not joined to the empty one: a mesh from 5 to 6 would otherwise
        // get a box from 0 to 6.
        if (first)
            FBoundingBox = box;
        else
            BoxUnion(FBoundingBox, box);
        first = false;
    }
    FBoundingBoxValid = true;
    return FBoundingBox;
}

// Joins the sub-meshes into one list of positions and one of indices. With 4 positions and 2
// triangles in the first and 3 positions and 1 triangle in the second, the first triangles are 0
// and 2, and index 1 of the second becomes 5.
void TGLMeshData::BuildRaySoup() {
    FRayPositions.clear();
    FRayIndices.clear();
    FFirstTriangles.clear();
    for (const auto& sub : FSubMeshes) {
        const auto base = uint32_t(FRayPositions.size());
        FFirstTriangles.push_back(int(FRayIndices.size() / 3));
        const TAffineVector* positions = sub->Positions().List();
        FRayPositions.insert(FRayPositions.end(), positions, positions + sub->Positions().Count());
        for (uint32_t index : sub->Indices()) FRayIndices.push_back(base + index);
    }
    FRaySoupValid = true;
}

// The triangles of every sub-mesh are tested together: through the tree when there are many.
bool TGLMeshData::IntersectRay(const TAffineVector& rayStart, const TAffineVector& rayVector,
                               TAffineVector* hitPoint, TAffineVector* hitNormal, int* subMesh,
                               int* triangle) {
    if (!FRaySoupValid) {
        FRayTree.reset();
        BuildRaySoup();
    }
    // Only points into the member arrays, which stay as they are until DataChanged.
    const TTriangleSoup soup{FRayPositions.data(), int(FRayPositions.size()), FRayIndices.data(),
                             int(FRayIndices.size() / 3)};
    TMeshRayHit hit;
    bool found = false;
    if (soup.TriangleCount > cMeshRayTreeThreshold) {
        // Built at the first ray that needs it and kept for later ones, so meshes that are never
        // hit-tested do not pay for it.
        if (!FRayTree) FRayTree = std::make_unique<TGLMeshRayTree>(soup);
        found = FRayTree->IntersectRay(rayStart, rayVector, hit);
    } else {
        found = IntersectTrianglesBruteForce(soup, rayStart, rayVector, hit);
    }
    // On a miss the output parameters are left untouched; on a hit those passed as null are
    // skipped.
    if (!found) return false;
    // The sub-mesh is the last one starting at or before the triangle.
    int sub = 0;
    // With first triangles 0, 2, 2, a hit on triangle 1 stays in sub-mesh 0. A hit on triangle 2
    // moves on past the empty sub-mesh 1 to sub-mesh 2, where it is triangle 0.
    while (sub + 1 < int(FFirstTriangles.size()) &&
           FFirstTriangles[size_t(sub) + 1] <= hit.Triangle)
        ++sub;
    if (hitPoint) *hitPoint = hit.Point;
    if (hitNormal) *hitNormal = hit.Normal;
    if (subMesh) *subMesh = sub;
    if (triangle) *triangle = hit.Triangle - FFirstTriangles[size_t(sub)];
    return true;
}

void TGLMeshData::DrawSubMesh(int index, TRenderContextInfo& rci) {
    TGLSubMesh& sub = SubMeshes(index);
    if (sub.FIndices.empty()) return;
    const uint32_t arrays = ArraysOf(sub);
    // Lives to the end of the function, so it covers the draw call of either path.
    TVertexColorMaterial colorMaterial(rci, (arrays & kColorArray) != 0);
    const auto count = GLsizei(sub.FIndices.size());
    if (!GL_ARB_vertex_buffer_object) {
        // Client memory may change or go before the next drawing: nothing is kept.
        sub.Validate();
        // Kept arrays leave their buffers bound, and the client pointers set next would then be
        // read as offsets.
        ReleaseVertexArrays();
        SetUpArrays(arrays, ClientPointers(sub));
        // Takes the arrays down on every way out of this block, and before the colour material
        // ends, since it was made later.
        TExitAction takeDown([arrays] { TakeDownArrays(arrays); });
        glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_INT, sub.FIndices.data());
        return;
    }
    // An upload leaves both buffers bound.
    const bool upload =
        !sub.FVertexBuffer || sub.FVertexBuffer->Handle() == 0 || sub.FIndexBuffer->Handle() == 0;
    // Happens at the first drawing and again after FreeGLObjects; both buffers are always made
    // together.
    if (upload) UploadSubMesh(sub);
    // Upload 3 with normals and main texture coordinates has the array bits 1 + 4 = 5 and the key
    // 3 * 16 + 5 = 53.
    const uint64_t key = (sub.FUploadKey << kArrayBits) | arrays;
    if (KeptVertexArrays() != key) {
        // UploadSubMesh has already released the kept arrays and bound the new buffers, so only an
        // earlier upload needs this.
        if (!upload) {
            ReleaseVertexArrays();
            glBindBufferARB(GL_ARRAY_BUFFER_ARB, sub.FVertexBuffer->Handle());
            glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, sub.FIndexBuffer->Handle());
        }
        SetUpArrays(arrays, BufferPointers(sub));
        // The arrays stay enabled and the buffers bound after the return; the function passed here
        // undoes both. Code that sets up arrays of its own has to call ReleaseVertexArrays first.
        KeepVertexArrays(key, TakeDownBufferArrays, arrays);
    }
    // The null pointer is the offset 0 into the bound index buffer.
    glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_INT, nullptr);
}

// The data is validated once here: the buffers then hold it as it was.
void TGLMeshData::UploadSubMesh(TGLSubMesh& sub) {
    sub.Validate();
    // Whatever was kept may point into the buffers these replace.
    ReleaseVertexArrays();
    sub.FVertexBuffer = std::make_unique<TGLBufferObjectHandle>();
    sub.FIndexBuffer = std::make_unique<TGLBufferObjectHandle>();
    sub.FVertexBuffer->Allocate();
    sub.FIndexBuffer->Allocate();
    const std::vector<uint8_t> vertices = InterleavedVertices(sub, LayoutOf(sub));
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, sub.FVertexBuffer->Handle());
    glBufferDataARB(GL_ARRAY_BUFFER_ARB, GLsizeiptrARB(vertices.size()), vertices.data(),
                    GL_STATIC_DRAW_ARB);
    glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, sub.FIndexBuffer->Handle());
    glBufferDataARB(GL_ELEMENT_ARRAY_BUFFER_ARB,
                    GLsizeiptrARB(sub.FIndices.size() * sizeof(uint32_t)), sub.FIndices.data(),
                    GL_STATIC_DRAW_ARB);
    sub.FUploadKey = ++gLastUploadKey;
}

// The lists in memory are not touched, so the mesh can be drawn again and is then uploaded anew.
void TGLMeshData::FreeGLObjects() {
    for (const auto& sub : FSubMeshes) {
        sub->FVertexBuffer.reset();
        sub->FIndexBuffer.reset();
    }
}

// After the signature, the version and the sub-mesh count, each sub-mesh is its name length and
// name, the list flags, the vertex and index counts, the vertex lists one after another, and the
// indices. A change of this order needs a new kLayoutVersion, since the reader accepts only an
// equal one.
void TGLMeshData::WriteToStream(TStream& stream) const {
    stream.WriteBuffer(kSignature, sizeof kSignature);
    WriteUInt32(stream, kLayoutVersion);
    WriteUInt32(stream, uint32_t(FSubMeshes.size()));
    for (const auto& sub : FSubMeshes) {
        const int vertices = sub->Positions().Count();
        uint8_t lists = 0;
        // A list is written only when it matches the positions one to one, because the reader
        // takes its length from the vertex count. Without vertices no flag is set.
        if (sub->Normals().Count() == vertices && vertices > 0) lists |= kHasNormals;
        if (sub->TexCoords().Count() == vertices && vertices > 0) lists |= kHasTexCoords;
        if (sub->Colors().Count() == vertices && vertices > 0) lists |= kHasColors;
        WriteUInt32(stream, uint32_t(sub->MaterialName().size()));
        stream.WriteBuffer(sub->MaterialName().data(), int64_t(sub->MaterialName().size()));
        stream.WriteBuffer(&lists, 1);
        WriteUInt32(stream, uint32_t(vertices));
        WriteUInt32(stream, uint32_t(sub->Indices().size()));
        WriteItems(stream, sub->Positions().List(), vertices, sizeof(TAffineVector));
        if (lists & kHasNormals)
            WriteItems(stream, sub->Normals().List(), vertices, sizeof(TAffineVector));
        if (lists & kHasTexCoords)
            WriteItems(stream, sub->TexCoords().List(), vertices, sizeof(TTexPoint));
        if (lists & kHasColors) WriteItems(stream, sub->Colors().List(), vertices, sizeof(TVector));
        WriteItems(stream, sub->Indices().data(), int(sub->Indices().size()), sizeof(uint32_t));
    }
}

// Everything is read into new sub-meshes; this mesh changes only once all of them are sound.
void TGLMeshData::ReadFromStream(TStream& stream) {
    TMeshDataReader reader(stream);
    char signature[4] = {};
    reader.Bytes(signature, sizeof signature, "the signature");
    if (std::memcmp(signature, kSignature, sizeof signature) != 0)
        reader.Fail("the signature is not KMSH");
    const uint32_t version = reader.UInt32("the layout version");
    if (version != kLayoutVersion)
        reader.Fail(Format("layout version %u is not the version %u this program reads", version,
                           kLayoutVersion));
    // The smallest sub-mesh: a name length, the flags and two counts.
    const int count = reader.Count("the sub-mesh count", 13);
    std::vector<std::unique_ptr<TGLSubMesh>> subMeshes;
    subMeshes.reserve(size_t(count));
    for (int i = 0; i < count; ++i) subMeshes.push_back(ReadSubMesh(reader, i));
    // The mesh data must be the last thing in the stream.
    if (reader.Left() != 0) reader.Fail(Format("%d bytes follow the last sub-mesh", reader.Left()));
    // The old sub-meshes move into the local list and live until the function returns. DataChanged
    // then works out the normals of sub-meshes stored without them.
    FSubMeshes.swap(subMeshes);
    DataChanged();
}

// ---- the mesh-file loader ------------------------------------------------------------------

namespace {
TMeshFileLoader& MeshFileLoader() {
    // Made at the first call, so a loader can be set even while other static objects are being
    // initialised.
    static TMeshFileLoader loader;
    return loader;
}
}  // namespace

namespace {

// A file on disk as it is now: the same name, size and time of change mean the same content.
struct TMeshFileKey {
    std::string Path;
    uintmax_t Size = 0;
    std::filesystem::file_time_type Changed{};
    // Compared by address only, which is why a cached mesh is also checked with NamesMaterialsOf.
    const TGLMaterialLibrary* Library = nullptr;
    // NOLINTNEXTLINE(modernize-use-nullptr): the check misreads a defaulted comparison
    auto operator<=>(const TMeshFileKey&) const = default;
};

// False when the file cannot be looked at (it is then loaded without the cache).
bool MeshFileKeyOf(const std::string& fileName, const TGLMaterialLibrary* library,
                   TMeshFileKey& key) {
    std::error_code error;
    // Different spellings of one path come out the same here and share an entry. The error code
    // takes the place of exceptions, and after a first failure the remaining queries are skipped.
    key.Path = std::filesystem::weakly_canonical(fileName, error).string();
    if (!error) key.Size = std::filesystem::file_size(key.Path, error);
    if (!error) key.Changed = std::filesystem::last_write_time(key.Path, error);
    key.Library = library;
    return !error;
}

// The meshes loaded from files and still in use: objects naming the same unchanged file with
// the same library share one mesh data, and its materials enter the library once.
std::map<TMeshFileKey, std::weak_ptr<TGLMeshData>>& LoadedMeshFiles() {
    static std::map<TMeshFileKey, std::weak_ptr<TGLMeshData>> files;
    return files;
}

// A library that went and another made at its address lacks the materials the data names.
bool NamesMaterialsOf(const TGLMeshData& data, const TGLMaterialLibrary* library) {
    // Without a library there is nothing to look up and the data is accepted. Sub-meshes with an
    // empty material name are passed over, and a single missing material is enough to refuse the
    // data.
    for (int i = 0; library && i < data.SubMeshCount(); ++i) {
        const std::string& name = data.SubMeshes(i).MaterialName();
        if (!name.empty() && !library->Materials()->MaterialByName(name)) return false;
    }
    return true;
}

}  // namespace

void SetMeshFileLoader(TMeshFileLoader loader) {
    MeshFileLoader() = std::move(loader);
    // Meshes from the previous loader are not given out again; objects that already hold one keep
    // it.
    LoadedMeshFiles().clear();
}

std::shared_ptr<TGLMeshData> LoadMeshFile(const std::string& fileName,
                                          TGLMaterialLibrary* library) {
    if (!MeshFileLoader()) throw Exception("No model importer is built into this program");
    TMeshFileKey key;
    // Every call loads a separate mesh in this case, and the loader deals with the unreadable
    // file.
    if (!MeshFileKeyOf(fileName, library, key)) return MeshFileLoader()(fileName, library);
    auto& files = LoadedMeshFiles();
    // A changed file gets a new key and its old entry would stay for good, so entries whose mesh
    // is gone are swept out at each load.
    std::erase_if(files, [](const auto& entry) { return entry.second.expired(); });
    // The lock holds the mesh for the caller, so it cannot go between the check and the return.
    // Everyone who gets it shares one object, and a change made through one holder shows in all.
    if (const auto found = files.find(key); found != files.end())
        if (auto data = found->second.lock(); data && NamesMaterialsOf(*data, library)) return data;
    std::shared_ptr<TGLMeshData> data = MeshFileLoader()(fileName, library);
    // Also replaces an entry whose materials were missing from the library. If the loader throws,
    // nothing is stored.
    files[key] = data;
    return data;
}

}  // namespace kavori
