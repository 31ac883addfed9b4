// Model files of each kind the model tests read, written by the tests themselves: a glTF scene
// with a base64 buffer and a PNG texture beside it, the same kind of file packed as a binary
// glTF with the picture inside, an OBJ with its MTL and texture, an ASCII PLY and a binary STL.
// The textured quads lie in the XZ plane facing +Y and show the checker picture upright when
// seen from above with -Z up.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/Graphics.h"

namespace kavori::test {

namespace fs = std::filesystem;

// The checker picture: 2 x 2 texels, the top row red and lime, the bottom row white and yellow.
inline void WriteChecker(const fs::path& path) {
    TPngImage picture;
    picture.Define(pf24bit, 2, 2);
    picture.SetPixel(0, 0, clRed);
    picture.SetPixel(1, 0, clLime);
    picture.SetPixel(0, 1, clWhite);
    picture.SetPixel(1, 1, clYellow);
    picture.SaveToFile(path.string());
}

inline std::string ReadBytes(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

inline void WriteBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

template <class T>
void AppendRaw(std::string& bytes, const T& value) {
    bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
}

inline std::string Base64(const std::string& bytes) {
    static const char* kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const size_t chunk = std::min<size_t>(3, bytes.size() - i);
        uint32_t group = 0;
        for (size_t k = 0; k < 3; ++k)
            group = group << 8 | (k < chunk ? uint32_t(uint8_t(bytes[i + k])) : 0);
        for (size_t d = 0; d < 4; ++d)
            text += d <= chunk ? kDigits[(group >> (18 - 6 * d)) & 63] : '=';
    }
    return text;
}

// The buffer of a glTF file and the views and accessors of its parts.
class GltfBuffer {
public:
    // An accessor of floats with components per item ("VEC3"), with its bounds when asked.
    int AddFloats(const std::vector<float>& values, int components, bool bounds = false) {
        const int count = int(values.size()) / components;
        std::string minMax;
        if (bounds) {
            std::vector<float> low(values.begin(), values.begin() + components), high = low;
            for (size_t i = 0; i < values.size(); ++i) {
                low[i % components] = std::min(low[i % components], values[i]);
                high[i % components] = std::max(high[i % components], values[i]);
            }
            minMax = ",\"min\":" + List(low) + ",\"max\":" + List(high);
        }
        static const char* kTypes[] = {"", "SCALAR", "VEC2", "VEC3", "VEC4"};
        const int view = AddView(values.data(), values.size() * sizeof(float));
        return AddAccessor(
            Format("{\"bufferView\":%d,\"componentType\":5126,\"count\":%d,"
                   "\"type\":\"%s\"%s}",
                   view, count, kTypes[components], minMax));
    }
    int AddIndices(const std::vector<uint16_t>& indices) {
        const int view = AddView(indices.data(), indices.size() * sizeof(uint16_t));
        return AddAccessor(
            Format("{\"bufferView\":%d,\"componentType\":5123,\"count\":%d,\"type\":\"SCALAR\"}",
                   view, int(indices.size())));
    }
    // A view of raw bytes (an embedded picture).
    int AddView(const void* data, size_t size) {
        while (FBytes.size() % 4 != 0) FBytes += '\0';
        FViews.push_back(Format("{\"buffer\":0,\"byteOffset\":%d,\"byteLength\":%d}",
                                int(FBytes.size()), int(size)));
        FBytes.append(static_cast<const char*>(data), size);
        return int(FViews.size()) - 1;
    }
    const std::string& Bytes() const { return FBytes; }
    // "bufferViews":[...],"accessors":[...]
    std::string Json() const {
        return "\"bufferViews\":" + Join(FViews) + ",\"accessors\":" + Join(FAccessors);
    }

private:
    int AddAccessor(const std::string& json) {
        FAccessors.push_back(json);
        return int(FAccessors.size()) - 1;
    }
    static std::string List(const std::vector<float>& values) {
        std::vector<std::string> items;
        for (float v : values) items.push_back(Format("%g", double(v)));
        return Join(items);
    }
    static std::string Join(const std::vector<std::string>& items) {
        std::string text = "[";
        for (size_t i = 0; i < items.size(); ++i) text += (i ? "," : "") + items[i];
        return text + "]";
    }

    std::string FBytes;
    std::vector<std::string> FViews, FAccessors;
};

// The quad of the textured files: 2 x 2 in the XZ plane, normal +Y, texture T growing towards
// -Z (glTF counts its T from the top of the picture, hence the flip).
struct QuadAccessors {
    int Positions, Normals, TexCoords, Indices;
};
inline QuadAccessors AddQuad(GltfBuffer& buffer, bool gltfTexCoords) {
    const float top = gltfTexCoords ? 0 : 1, bottom = 1 - top;
    return {buffer.AddFloats({-1, 0, 1, 1, 0, 1, 1, 0, -1, -1, 0, -1}, 3, true),
            buffer.AddFloats({0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0}, 3),
            buffer.AddFloats({0, bottom, 1, bottom, 1, top, 0, top}, 2),
            buffer.AddIndices({0, 1, 2, 0, 2, 3})};
}

// The glTF scene: Root (a group) holds Quad (the textured quad, moved by (1, 2, 3)), "Quad copy"
// (the same mesh turned 90 degrees about +Y and scaled by 2), "1st" (a half-transparent
// triangle) and "quad", a group holding Leaf (the same triangle). The texture is checker.png
// beside the file, or inside the buffer for the binary form.
inline std::string GltfJson(GltfBuffer& buffer, bool embedTexture, const std::string& bufferUri) {
    const QuadAccessors quad = AddQuad(buffer, true);
    const int triangle = buffer.AddFloats({0, 0, 0, 1, 0, 0, 0, 1, 0}, 3, true);
    std::string image = "{\"uri\":\"checker.png\"}";
    if (embedTexture) {
        const fs::path scratch =
            fs::temp_directory_path() / ("kavori-embedded-" + std::to_string(getpid()) + ".png");
        WriteChecker(scratch);
        const std::string png = ReadBytes(scratch);
        fs::remove(scratch);
        image = Format("{\"bufferView\":%d,\"mimeType\":\"image/png\"}",
                       buffer.AddView(png.data(), png.size()));
    }
    return Format(
               R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],
"nodes":[{"name":"Root","children":[1,2,3,4]},
 {"name":"Quad","mesh":0,"translation":[1,2,3]},
 {"name":"Quad copy","mesh":0,"rotation":[0,0.70710678,0,0.70710678],"scale":[2,2,2]},
 {"name":"1st","mesh":1},
 {"name":"quad","children":[5]},
 {"name":"Leaf","mesh":1}],
"meshes":[{"name":"QuadMesh","primitives":[{"attributes":{"POSITION":%d,"NORMAL":%d,"TEXCOORD_0":%d},"indices":%d,"material":0}]},
 {"name":"TriangleMesh","primitives":[{"attributes":{"POSITION":%d},"material":1}]}],
"materials":[{"name":"Checker","pbrMetallicRoughness":{"baseColorFactor":[1,1,1,1],"baseColorTexture":{"index":0}}},
 {"name":"Glass","alphaMode":"BLEND","pbrMetallicRoughness":{"baseColorFactor":[0.2,0.4,0.6,0.5]}}],
"textures":[{"source":0,"sampler":0}],
"samplers":[{"magFilter":9728,"minFilter":9728}],
"images":[%s],
)",
               quad.Positions, quad.Normals, quad.TexCoords, quad.Indices, triangle, image) +
           Format("\"buffers\":[{\"byteLength\":%d%s}],", int(buffer.Bytes().size()),
                  bufferUri.empty() ? std::string() : ",\"uri\":\"" + bufferUri + "\"") +
           buffer.Json() + "}";
}

inline void WriteGltf(const fs::path& path) {
    GltfBuffer buffer;
    std::string json = GltfJson(buffer, false, "");
    // The buffer's uri is only known once the buffer is complete: put it in afterwards.
    const std::string uri = "data:application/octet-stream;base64," + Base64(buffer.Bytes());
    json.replace(json.find("\"buffers\":[{"), 12, "\"buffers\":[{\"uri\":\"" + uri + "\",");
    WriteBytes(path, json);
    WriteChecker(path.parent_path() / "checker.png");
}

// The binary form: the header, the JSON chunk and the buffer chunk, each padded to 4 bytes.
inline void WriteGlb(const fs::path& path) {
    GltfBuffer buffer;
    std::string json = GltfJson(buffer, true, "");
    std::string bin = buffer.Bytes();
    while (json.size() % 4 != 0) json += ' ';
    while (bin.size() % 4 != 0) bin += '\0';
    std::string file = "glTF";
    AppendRaw(file, uint32_t(2));
    AppendRaw(file, uint32_t(12 + 8 + json.size() + 8 + bin.size()));
    AppendRaw(file, uint32_t(json.size()));
    file += "JSON" + json;
    AppendRaw(file, uint32_t(bin.size()));
    file += std::string("BIN\0", 4) + bin;
    WriteBytes(path, file);
}

// Panel, the textured quad in material Painted, and Marker, a triangle in the red,
// quarter-opaque material Red.
inline void WriteObj(const fs::path& path, const std::string& textureName = "checker.png") {
    WriteBytes(path,
               "mtllib box.mtl\n"
               "o Panel\n"
               "v -1 0 1\nv 1 0 1\nv 1 0 -1\nv -1 0 -1\n"
               "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
               "vn 0 1 0\n"
               "usemtl Painted\n"
               "f 1/1/1 2/2/1 3/3/1 4/4/1\n"
               "o Marker\n"
               "v 0 0 0\nv 1 0 0\nv 0 1 0\n"
               "usemtl Red\n"
               "f 5 6 7\n");
    WriteBytes(path.parent_path() / "box.mtl",
               "newmtl Painted\nKd 1 1 1\nKs 0.5 0.5 0.5\nNs 64\nmap_Kd " + textureName +
                   "\n"
                   "newmtl Red\nKd 1 0 0\nd 0.25\n");
    WriteChecker(path.parent_path() / "checker.png");
}

// A triangle with a red, a green and a blue corner, without normals.
inline void WritePly(const fs::path& path) {
    WriteBytes(path,
               "ply\nformat ascii 1.0\nelement vertex 3\n"
               "property float x\nproperty float y\nproperty float z\n"
               "property uchar red\nproperty uchar green\nproperty uchar blue\n"
               "element face 1\nproperty list uchar int vertex_indices\nend_header\n"
               "0 0 0 255 0 0\n1 0 0 0 255 0\n0 1 0 0 0 255\n"
               "3 0 1 2\n");
}

// Two facets of the binary STL: one flat in the XZ plane facing +Y, and one tilted by 60 degrees
// towards +X, beside it.
inline std::string StlFacets(uint32_t countWritten) {
    std::string file(80, '\0');
    file.replace(0, 12, "kavori model");
    AppendRaw(file, countWritten);
    const float c = 0.5f, s = 0.8660254f;  // cos and sin of 60 degrees
    const float facets[2][12] = {
        {0, 1, 0, -2, 0, 1, -0.5f, 0, 1, -0.5f, 0, -1},
        {s, c, 0, 0.5f, 0, 1, 0.5f + c * 1.5f, -s * 1.5f, 1, 0.5f + c * 1.5f, -s * 1.5f, -1},
    };
    // The tilted facet runs from x = 0.5 down towards +X, its upper edge at y = 0.
    for (const auto& facet : facets) {
        for (float value : facet) AppendRaw(file, value);
        AppendRaw(file, uint16_t(0));
    }
    return file;
}
inline void WriteStl(const fs::path& path) { WriteBytes(path, StlFacets(2)); }

// A folder of its own for each test process, removed at the end.
class ModelFolder : public ::testing::Test {
protected:
    void SetUp() override {
        FFolder = fs::temp_directory_path() / ("kavori-models-" + std::to_string(getpid()));
        fs::remove_all(FFolder);
        fs::create_directories(FFolder / "model");
    }
    void TearDown() override { fs::remove_all(FFolder); }

    // A file in the model's folder.
    fs::path File(const std::string& name) const { return FFolder / "model" / name; }

    fs::path FFolder;
};

}  // namespace kavori::test
