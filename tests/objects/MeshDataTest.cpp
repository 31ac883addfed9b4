/*
 * Builds small meshes by hand and checks how they validate, gain normals and bounds, pass through
 * their binary form, answer rays and come from the model-file loader. Most tests fill sub-meshes
 * through a helper and call DataChanged before looking at derived results. The storage tests turn
 * a mesh into a string of bytes, so that a stream can be compared, patched at known offsets or cut
 * short, and then read it back through a memory stream. The ray tests put the same questions to a
 * small and a large mesh, to cover both ways of searching. The loader is state shared by the whole
 * program, so its test clears it before and after use.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "objects/GLMeshData.h"
#include "objects/GLMeshRayTree.h"
#include "platform/Controls.h"
#include "platform/Streams.h"
#include "platform/SysUtils.h"

namespace kavori::test {
namespace {

// Sizes the list first because the elements are then assigned by index. It does not call
// DataChanged, so the caller does that once the indices and other lists are in place.
void SetPositions(TGLSubMesh& sub, const std::vector<TAffineVector>& positions) {
    sub.Positions().SetCount(int(positions.size()));
    for (size_t i = 0; i < positions.size(); ++i) sub.Positions()[int(i)] = positions[i];
}

// Two sub-meshes: a named quad with texture coordinates and colours, and an unnamed triangle.
void FillSample(TGLMeshData& mesh) {
    // The quad is finished before the second AddSubMesh, so nothing here depends on its reference
    // staying valid after that call.
    TGLSubMesh& quad = mesh.AddSubMesh();
    quad.SetMaterialName("Brick");
    SetPositions(quad, {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}});
    quad.TexCoords().SetCount(4);
    quad.TexCoords()[2] = {1, 1};
    quad.Colors().SetCount(4);
    quad.Colors()[1] = {1, 0.5f, 0.25f, 1};
    quad.Indices() = {0, 1, 2, 0, 2, 3};
    TGLSubMesh& triangle = mesh.AddSubMesh();
    SetPositions(triangle, {{0, 0, 2}, {3, 0, 2}, {0, 4, 2}});
    triangle.Indices() = {0, 1, 2};
    // Neither sub-mesh was given normals; this call makes them, which is why the read-back test
    // expects three on the triangle.
    mesh.DataChanged();
}

// The size is passed explicitly because the data holds zero bytes, which would end a string built
// from the pointer alone.
std::string Stored(const TGLMeshData& mesh) {
    TMemoryStream stream;
    mesh.WriteToStream(stream);
    return {reinterpret_cast<const char*>(stream.Memory()), size_t(stream.Size())};
}

void ReadStored(TGLMeshData& mesh, const std::string& bytes) {
    TMemoryStream stream;
    stream.WriteBuffer(bytes.data(), int64_t(bytes.size()));
    // Writing leaves the position at the end, so it goes back to the start before the mesh reads.
    stream.SetPosition(0);
    mesh.ReadFromStream(stream);
}

// Gives the four bytes in the machine's own order, so comparing them with stored data assumes that
// the stream uses the same order.
std::string UInt32Bytes(uint32_t value) {
    return {reinterpret_cast<const char*>(&value), sizeof value};
}

// ---- validation and normals ----------------------------------------------------------------

TEST(MeshData, ValidationNamesTheFault) {
    // Each damage breaks one rule only. The partial triangle, for example, adds index 0, which is
    // in range, so just the count of 4 is wrong.
    struct Case {
        const char* Fault;
        void (*Damage)(TGLSubMesh&);
        const char* Message;
    } const cases[] = {
        {"index out of range", [](TGLSubMesh& s) { s.Indices()[2] = 3; },
         "index 2 is 3, out of range for 3 positions"},
        {"partial triangle", [](TGLSubMesh& s) { s.Indices().push_back(0); },
         "4 indices are not whole triangles"},
        {"normals", [](TGLSubMesh& s) { s.Normals().SetCount(2); }, "2 normals for 3 positions"},
        {"texture coordinates", [](TGLSubMesh& s) { s.TexCoords().SetCount(4); },
         "4 texture coordinates for 3 positions"},
        {"colours", [](TGLSubMesh& s) { s.Colors().SetCount(1); }, "1 colours for 3 positions"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Fault);
        TGLMeshData mesh;
        TGLSubMesh& sub = mesh.AddSubMesh();
        SetPositions(sub, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
        sub.Indices() = {0, 1, 2};
        // Shows that the sub-mesh was sound beforehand, so the fault reported below comes from the
        // damage.
        EXPECT_NO_THROW(sub.Validate());
        c.Damage(sub);
        try {
            // The fault has to surface through the mesh's DataChanged, not only through a direct
            // call to Validate.
            mesh.DataChanged();
            ADD_FAILURE() << "no fault found";
        } catch (const EInvalidOperation& e) {
            EXPECT_EQ(e.Message(), c.Message);
        }
    }
}

// The shared vertex 0 sits on a large triangle facing +Z and a small one facing +X; its normal
// leans towards +Z by the ratio of the areas. Vertex 5 belongs only to a degenerate triangle.
TEST(MeshData, NormalsAreAreaWeightedAndDegenerateTrianglesAddNothing) {
    TGLMeshData mesh;
    TGLSubMesh& sub = mesh.AddSubMesh();
    SetPositions(sub, {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 0}});
    // The cross products of the edges are (0, 0, 16), (1, 0, 0) and zero. Their sum at vertex 0 is
    // (1, 0, 16), which has the direction of (0.5, 0, 8).
    sub.Indices() = {0, 1, 2, 0, 4, 3, 0, 0, 5};
    mesh.DataChanged();
    ASSERT_EQ(sub.Normals().Count(), 6);
    const TAffineVector shared = sub.Normals()[0];
    // Areas 8 and 0.5: the normal is (0.5, 0, 8) normalised.
    const float length = std::sqrt(0.25f + 64.0f);
    EXPECT_NEAR(shared.x, 0.5f / length, 1e-6);
    EXPECT_NEAR(shared.y, 0, 1e-6);
    EXPECT_NEAR(shared.z, 8.0f / length, 1e-6);
    EXPECT_NEAR(sub.Normals()[1].z, 1, 1e-6);
    EXPECT_NEAR(sub.Normals()[3].x, 1, 1e-6);
    // With nothing but a zero-area triangle the sum has no length to divide by; the normal must
    // stay exactly zero and not become NaN.
    EXPECT_EQ(sub.Normals()[5].x, 0);
    EXPECT_EQ(sub.Normals()[5].y, 0);
    EXPECT_EQ(sub.Normals()[5].z, 0);
}

TEST(MeshData, GivenNormalsAreKept) {
    TGLMeshData mesh;
    TGLSubMesh& sub = mesh.AddSubMesh();
    SetPositions(sub, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    sub.Normals().SetCount(3);
    // The triangle itself faces +Z, so normals along +Y can only survive if DataChanged does not
    // compute them afresh.
    for (int i = 0; i < 3; ++i) sub.Normals()[i] = {0, 1, 0};
    sub.Indices() = {0, 1, 2};
    mesh.DataChanged();
    EXPECT_EQ(sub.Normals()[0].y, 1);
    EXPECT_EQ(sub.Normals()[0].z, 0);
}

TEST(MeshData, BoundingBoxSpansEverySubMeshAndFollowsChanges) {
    TGLMeshData mesh;
    // A mesh without vertices has a box of zeros, not one left at extreme starting values.
    EXPECT_EQ(mesh.BoundingBox().min.x, 0);
    EXPECT_EQ(mesh.BoundingBox().max.z, 0);
    FillSample(mesh);
    EXPECT_EQ(mesh.VertexCount(), 7);
    EXPECT_EQ(mesh.TriangleCount(), 3);
    // The quad gives the minimum (-1, -1, 0) and the triangle the maximum (3, 4, 2), so a box
    // taken from either sub-mesh alone would fail.
    const TAxisBox box = mesh.BoundingBox();
    EXPECT_EQ(
        (std::vector<float>{box.min.x, box.min.y, box.min.z, box.max.x, box.max.y, box.max.z}),
        (std::vector<float>{-1, -1, 0, 3, 4, 2}));
    // Positions are edited in place, and DataChanged then tells the mesh; the box is read only
    // after that.
    mesh.SubMeshes(1).Positions()[1].x = 10;
    mesh.DataChanged();
    EXPECT_EQ(mesh.BoundingBox().max.x, 10);
}

// ---- the stored layout ---------------------------------------------------------------------

TEST(MeshData, StoredLayoutIsSignatureVersionCountThenEachSubMesh) {
    TGLMeshData mesh;
    TGLSubMesh& sub = mesh.AddSubMesh();
    sub.SetMaterialName("M");
    SetPositions(sub, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    sub.Indices() = {0, 1, 2};
    mesh.DataChanged();  // adds the normals
    // The head is 26 bytes: three 4-byte fields, the name length, one letter, the list flags and
    // two counts. The flags are 1 here, where normals are the only list besides the positions.
    const std::string bytes = Stored(mesh);
    const std::string head = std::string("KMSH") + UInt32Bytes(1) + UInt32Bytes(1) +
                             UInt32Bytes(1) + "M" + '\x01' + UInt32Bytes(3) + UInt32Bytes(3);
    // The body adds 36 bytes of positions, 36 of normals and 12 of indices, 110 in all. A wrong
    // size stops the test, as the offsets below rely on it.
    ASSERT_EQ(bytes.size(), head.size() + size_t(3 * 12 + 3 * 12 + 3 * 4));
    EXPECT_EQ(bytes.substr(0, head.size()), head);
    float secondX = 0;
    // Positions come first in the body, so the second vertex's x is 12 bytes past the head, at
    // offset 38. Copying the bytes avoids reading a float at an unaligned address.
    std::memcpy(&secondX, bytes.data() + head.size() + 12, 4);
    EXPECT_EQ(secondX, 1);
    EXPECT_EQ(bytes.substr(bytes.size() - 12), UInt32Bytes(0) + UInt32Bytes(1) + UInt32Bytes(2));
}

TEST(MeshData, WrittenAndReadBackIsEqual) {
    TGLMeshData mesh;
    FillSample(mesh);
    TGLMeshData read;
    ReadStored(read, Stored(mesh));
    ASSERT_EQ(read.SubMeshCount(), 2);
    // Comparing the stored bytes covers every stored list at once; the checks that follow make a
    // mismatch easier to place.
    EXPECT_EQ(Stored(read), Stored(mesh));
    const TGLSubMesh& quad = read.SubMeshes(0);
    EXPECT_EQ(quad.MaterialName(), "Brick");
    EXPECT_EQ(quad.TexCoords()[2].S, 1);
    EXPECT_EQ(quad.Colors()[1].y, 0.5f);
    EXPECT_EQ(quad.Indices(), (std::vector<uint32_t>{0, 1, 2, 0, 2, 3}));
    EXPECT_EQ(read.SubMeshes(1).TexCoords().Count(), 0);
    EXPECT_EQ(read.SubMeshes(1).Normals().Count(), 3);
    // The test never calls DataChanged on the mesh it read, so reading must bring the bounds up to
    // date itself.
    EXPECT_EQ(read.BoundingBox().max.y, 4);
}

// Each damage of a sound stream raises EReadError naming it; the mesh read into keeps what it
// held.
TEST(MeshData, DamagedStoredDataIsRefusedAndLeavesTheMeshUnchanged) {
    TGLMeshData sample;
    FillSample(sample);
    const std::string sound = Stored(sample);
    // Offsets into the sound stream: the first sub-mesh starts at 12 with its name length, its
    // name "Brick" and its list flags; its four vertices hold 48 bytes each.
    const size_t vertexCountAt = 12 + 4 + 5 + 1;
    const size_t indexCountAt = vertexCountAt + 4;
    // A vertex takes 12 bytes for its position, 12 for its normal, 8 for texture coordinates and
    // 16 for its colour. The vertex count is at 22, the index count at 26 and the first index at
    // 26 + 4 + 192 = 222.
    const size_t firstIndexAt = indexCountAt + 4 + size_t(4 * 48);
    // Replaces as many bytes as it is given, so the length and all other offsets stay as they
    // were. Signature, counts and indices can thus be damaged one at a time.
    auto patched = [&sound](size_t at, const std::string& bytes) {
        std::string copy = sound;
        copy.replace(at, bytes.size(), bytes);
        return copy;
    };
    // The sound stream is 343 bytes long, so a name length or index count of 1000 cannot fit in
    // what is left. The messages are fragments, since the full text may also name sizes.
    struct Case {
        const char* Fault;
        std::string Bytes;
        const char* Message;
    } const cases[] = {
        {"signature", patched(0, "KMSX"), "the signature is not KMSH"},
        {"newer version", patched(4, UInt32Bytes(2)), "layout version 2 is not the version 1"},
        {"sub-mesh count", patched(8, UInt32Bytes(0x7FFFFFF0)), "the sub-mesh count of"},
        {"name length", patched(12, UInt32Bytes(1000)), "the material name length of 1000"},
        {"vertex count", patched(vertexCountAt, UInt32Bytes(0xFFFFFFFF)),
         "the vertex count of 4294967295"},
        {"index count", patched(indexCountAt, UInt32Bytes(1000)), "the index count of 1000"},
        {"unknown lists", patched(vertexCountAt - 1, "\x10"), "sub-mesh 0 has unknown lists 16"},
        {"index out of range", patched(firstIndexAt, UInt32Bytes(4)),
         "sub-mesh 0: index 0 is 4, out of range for 4 positions"},
        {"trailing bytes", sound + "xy", "2 bytes follow the last sub-mesh"},
        {"truncated", sound.substr(0, sound.size() - 1), "the indices needs"},
        {"empty", std::string(), "the signature needs 4 bytes, 0 left"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Fault);
        TGLMeshData mesh;
        // The target holds data before the read, so that a partly applied stream would show up in
        // the comparison at the end.
        FillSample(mesh);
        const std::string before = Stored(mesh);
        try {
            ReadStored(mesh, c.Bytes);
            ADD_FAILURE() << "read without fault";
        } catch (const EReadError& e) {
            EXPECT_NE(e.Message().find(c.Message), std::string::npos) << e.Message();
        }
        EXPECT_EQ(Stored(mesh), before);
    }
}

// Every shorter stream fails cleanly, however it is cut.
TEST(MeshData, EveryTruncationIsAReadError) {
    TGLMeshData sample;
    FillSample(sample);
    const std::string sound = Stored(sample);
    // Stops one short of the full size, because the complete stream is sound. Length 0 is
    // included.
    for (size_t length = 0; length < sound.size(); ++length) {
        TGLMeshData mesh;
        EXPECT_THROW(ReadStored(mesh, sound.substr(0, length)), EReadError) << length;
        EXPECT_EQ(mesh.SubMeshCount(), 0) << length;
    }
}

// ---- ray tests -----------------------------------------------------------------------------

// Sub-mesh 0: a triangle at z = 2; sub-mesh 1: a grid of quads at z = 0, small enough for the
// brute-force test or (fine) large enough for the tree.
TGLMeshData& RayTarget(TGLMeshData& mesh, bool fine) {
    TGLSubMesh& near = mesh.AddSubMesh();
    SetPositions(near, {{0, 0, 2}, {1, 0, 2}, {0, 1, 2}});
    near.Indices() = {0, 1, 2};
    TGLSubMesh& grid = mesh.AddSubMesh();
    const int cells = fine ? 12 : 2;  // 288 or 8 triangles over -2..2
    const float step = 4.0f / float(cells);
    std::vector<TAffineVector> corners;
    for (int row = 0; row <= cells; ++row)
        for (int col = 0; col <= cells; ++col)
            corners.push_back({-2 + step * float(col), -2 + step * float(row), 0});
    SetPositions(grid, corners);
    for (int row = 0; row < cells; ++row)
        for (int col = 0; col < cells; ++col) {
            // With 2 cells, row 1 and column 1 give a = 4, b = 5, c = 7 and d = 8, so the
            // triangles are 4, 5, 8 and 4, 8, 7. Both run counter-clockwise seen from +Z, as
            // TriangleHolds requires.
            const auto a = uint32_t(row * (cells + 1) + col), b = a + 1,
                       c = a + uint32_t(cells + 1), d = c + 1;
            for (uint32_t index : {a, b, d, a, d, c}) grid.Indices().push_back(index);
        }
    mesh.DataChanged();
    return mesh;
}

// Tests that p lies left of or on all three edges, in x and y only, which is enough for triangles
// in planes of constant z. For the near triangle and (0.2, 0.2) the sides are 0.2, 0.6 and 0.2.
bool TriangleHolds(const TGLSubMesh& sub, int triangle, const TAffineVector& p) {
    const auto corner = [&](int k) {
        return sub.Positions()[int(sub.Indices()[size_t(triangle) * 3 + size_t(k)])];
    };
    const TAffineVector a = corner(0), b = corner(1), c = corner(2);
    const auto side = [&p](const TAffineVector& u, const TAffineVector& v) {
        return (v.x - u.x) * (p.y - u.y) - (v.y - u.y) * (p.x - u.x);
    };
    // Zero counts as inside: the ray from below at (0.2, 0.2) meets the diagonal shared by a
    // cell's two triangles, and either one is a valid answer.
    return side(a, b) >= 0 && side(b, c) >= 0 && side(c, a) >= 0;
}

// The nearest triangle of all sub-meshes, its point and its normal turned to the ray's start,
// the same through the tree as by brute force.
TEST(MeshData, RaysHitTheNearestTriangleOfAnySubMesh) {
    for (const bool fine : {false, true}) {
        SCOPED_TRACE(fine ? "tree" : "brute force");
        TGLMeshData mesh;
        RayTarget(mesh, fine);
        // Makes sure each run takes the intended way: the meshes have 9 and 289 triangles, and the
        // threshold must separate them.
        ASSERT_EQ(mesh.TriangleCount() > cMeshRayTreeThreshold, fine);
        // Vectors of length 2 and 3 show that the direction need not be normalised. From below the
        // normal is -1 although the grid faces +Z, because it turns towards the start.
        struct Case {
            const char* Name;
            TAffineVector Start, Vector;
            bool Hits;
            int SubMesh;
            TAffineVector Point;
            float NormalZ;
        } const cases[] = {
            {"from above through both", {0.2f, 0.2f, 5}, {0, 0, -2}, true, 0, {0.2f, 0.2f, 2}, 1},
            {"from below through both", {0.2f, 0.2f, -5}, {0, 0, 3}, true, 1, {0.2f, 0.2f, 0}, -1},
            {"beside the near one", {-1.3f, 0.7f, 5}, {0, 0, -1}, true, 1, {-1.3f, 0.7f, 0}, 1},
            {"pointing away", {0.2f, 0.2f, 5}, {0, 0, 1}, false, 0, {}, 0},
            {"past the grid", {3, 3, 5}, {0, 0, -1}, false, 0, {}, 0},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.Name);
            TAffineVector point{}, normal{};
            // Starting at -1 keeps an index that was never written from passing as sub-mesh 0.
            int sub = -1, triangle = -1;
            ASSERT_EQ(mesh.IntersectRay(c.Start, c.Vector, &point, &normal, &sub, &triangle),
                      c.Hits);
            if (!c.Hits) continue;
            EXPECT_EQ(sub, c.SubMesh);
            EXPECT_NEAR(point.x, c.Point.x, 1e-5);
            EXPECT_NEAR(point.y, c.Point.y, 1e-5);
            EXPECT_NEAR(point.z, c.Point.z, 1e-5);
            EXPECT_NEAR(normal.z, c.NormalZ, 1e-6);
            EXPECT_TRUE(TriangleHolds(mesh.SubMeshes(sub), triangle, point)) << triangle;
        }
    }
}

TEST(MeshData, RayTestsFollowDataChanges) {
    TGLMeshData mesh;
    RayTarget(mesh, true);
    TAffineVector point{}, normal{};
    // This ray misses the near triangle and meets the grid. Asking before the change lets anything
    // built on demand be built from the old positions, so stale data would show in the second ray.
    ASSERT_TRUE(mesh.IntersectRay({-1, -1, 5}, {0, 0, -1}, &point, &normal));
    EXPECT_NEAR(point.z, 0, 1e-6);
    for (int i = 0; i < mesh.SubMeshes(1).Positions().Count(); ++i)
        mesh.SubMeshes(1).Positions()[i].z = 1;
    mesh.DataChanged();
    ASSERT_TRUE(mesh.IntersectRay({-1, -1, 5}, {0, 0, -1}, &point, &normal));
    EXPECT_NEAR(point.z, 1, 1e-6);
}

// ---- the model-file loader -----------------------------------------------------------------

TEST(MeshFileLoader, WithoutALoaderLoadingFailsAndWithOneItGetsTheNameAndLibrary) {
    // Clears whatever loader may have been set earlier, since the setting outlasts a single test.
    SetMeshFileLoader(nullptr);
    try {
        LoadMeshFile("model.obj", nullptr);
        ADD_FAILURE() << "loaded without a loader";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "No model importer is built into this program");
    }
    std::string asked;
    auto data = std::make_shared<TGLMeshData>();
    SetMeshFileLoader([&](const std::string& name, TGLMaterialLibrary*) {
        asked = name;
        return data;
    });
    // Compares the pointers: the caller must get the loader's own mesh, not a copy.
    EXPECT_EQ(LoadMeshFile("/models/a.obj", nullptr), data);
    EXPECT_EQ(asked, "/models/a.obj");
    // The loader holds references to this test's local variables, so it must not stay set once
    // they are gone.
    SetMeshFileLoader(nullptr);
}

}  // namespace
}  // namespace kavori::test
