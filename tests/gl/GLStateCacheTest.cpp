// The OpenGL state cache: which calls reach OpenGL (recorded) for each shadow rule, and the
// small helpers of the same unit.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "gl/GLStateCache.h"
#include "platform/SysUtils.h"
#include "tests/support/GLRecorder.h"

namespace kavori {
namespace {

using Calls = std::vector<std::string>;

// Calls the state helpers while a recorder occupies the entry-point table, and checks which GL
// calls come out. The polygon mode, material and texture binding helpers compare a request with
// process-wide shadow values, so a test takes the log after a step and reads an empty list as a
// match. The fixture resets that shared state through the helpers themselves and then clears the
// log, which makes the tests independent of their order. The capability helpers work on a set
// passed by the caller instead. The tests at the end cover a square-root table, power-of-two
// rounding and whole-file reads and writes, without a recorder.
const GLfloat kRed[4] = {1, 0, 0, 1};
const GLfloat kGreen[4] = {0, 1, 0, 1};
const GLfloat kBlue[4] = {0, 0, 1, 1};
const GLfloat kGray[4] = {0.5f, 0.5f, 0.5f, 1};

// Every test starts from freshly reset shadows and records only its own calls.
class GLStateCache : public ::testing::Test {
protected:
    // The recorder is a member and therefore exists before SetUp runs, so the resets below are
    // logged and need no GL context.
    void SetUp() override {
        ForgetPolygonMode();
        ResetMaterialColors();
        ForgetTextureBindings();
        RestoreFrontFace();
        // Restoring does something only after a load. The pair leaves the texture matrix marked as
        // restored, whatever an earlier test did, so a further restore is silent.
        const GLfloat identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        LoadTextureMatrix(identity);
        RestoreTextureMatrix();
        // Must come last, or the reset calls would show up in the first Take() of the test.
        FRecorder.Clear();
    }
    Calls Take() { return FRecorder.TakeCalls(); }

private:
    test::GLRecorder FRecorder;
};

TEST_F(GLStateCache, PolygonModeReachesOpenGLOnlyOnChange) {
    ApplyPolygonMode(GL_FRONT, GL_LINE);
    EXPECT_EQ(Take(), (Calls{"glPolygonMode(GL_FRONT, GL_LINE)"}));
    ApplyPolygonMode(GL_FRONT_AND_BACK, GL_LINE);  // the back shadow still differs
    EXPECT_EQ(Take(), (Calls{"glPolygonMode(GL_FRONT_AND_BACK, GL_LINE)"}));
    ApplyPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    ApplyPolygonMode(GL_BACK, GL_LINE);
    ApplyPolygonMode(GL_LEFT, GL_FILL);  // not a face: ignored
    EXPECT_EQ(Take(), Calls{});
    // Front and back have separate shadows: only the back one changes here, from GL_LINE to
    // GL_FILL.
    ApplyPolygonMode(GL_BACK, GL_FILL);
    EXPECT_EQ(Take(), (Calls{"glPolygonMode(GL_BACK, GL_FILL)"}));
    // GL_LINE was already applied to the front face, but after forgetting it is sent again. This
    // is the way to resynchronise when other code may have changed the mode.
    ForgetPolygonMode();
    ApplyPolygonMode(GL_FRONT, GL_LINE);
    EXPECT_EQ(Take(), (Calls{"glPolygonMode(GL_FRONT, GL_LINE)"}));
}

TEST_F(GLStateCache, MaterialColorsReachOpenGLOnlyOnChange) {
    // The colour arguments run emission, ambient, diffuse, specular. Four different colours make a
    // swapped argument visible in the log, where shininess comes first although it is passed last.
    ApplyMaterialColors(GL_FRONT, kRed, kGreen, kBlue, kGray, 32);
    EXPECT_EQ(Take(), (Calls{"glMateriali(GL_FRONT, GL_SHININESS, 32)",
                             "glMaterialfv(GL_FRONT, GL_EMISSION, [1, 0, 0, 1])",
                             "glMaterialfv(GL_FRONT, GL_AMBIENT, [0, 1, 0, 1])",
                             "glMaterialfv(GL_FRONT, GL_DIFFUSE, [0, 0, 1, 1])",
                             "glMaterialfv(GL_FRONT, GL_SPECULAR, [0.5, 0.5, 0.5, 1])"}));
    ApplyMaterialColors(GL_FRONT, kRed, kGreen, kBlue, kGray, 32);
    EXPECT_EQ(Take(), Calls{});

    const GLfloat greenHalfAlpha[4] = {0, 1, 0, 0.5f};
    ApplyMaterialColors(GL_FRONT, kRed, greenHalfAlpha, kBlue, kGray,
                        32);  // ambient alpha is not compared
    EXPECT_EQ(Take(), Calls{});

    // Diffuse is compared with its alpha, unlike ambient, because OpenGL takes the alpha of a lit
    // vertex from the diffuse material. Only the component that differs is sent again.
    const GLfloat blueHalfAlpha[4] = {0, 0, 1, 0.5f};
    ApplyMaterialColors(GL_FRONT, kRed, kGreen, blueHalfAlpha, kGray, 32);
    EXPECT_EQ(Take(), (Calls{"glMaterialfv(GL_FRONT, GL_DIFFUSE, [0, 0, 1, 0.5])"}));
}

TEST_F(GLStateCache, FrontAndBackUsesOnlyTheBackShadow) {
    ApplyMaterialColors(GL_BACK, kRed, kGreen, kBlue, kGray, 8);
    Take();
    // The front colours were not applied in this test, yet the call stays silent: for both faces
    // only the back shadow is compared.
    ApplyMaterialColors(GL_FRONT_AND_BACK, kRed, kGreen, kBlue, kGray, 8);
    EXPECT_EQ(Take(), Calls{});
    // The changed emission goes to both faces but is stored in the back shadow alone, so the
    // GL_BACK request that follows is silent.
    ApplyMaterialColors(GL_FRONT_AND_BACK, kGreen, kGreen, kBlue, kGray, 8);
    EXPECT_EQ(Take(), (Calls{"glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, [0, 1, 0, 1])"}));
    ApplyMaterialColors(GL_BACK, kGreen, kGreen, kBlue, kGray, 8);
    EXPECT_EQ(Take(), Calls{});
    ApplyMaterialColors(GL_FRONT, kGreen, kGreen, kBlue, kGray,
                        8);  // the front shadow is untouched
    // The front shadow is still as the reset left it, so all four colours go out, and shininess
    // too, since 8 differs from the reset value 0.
    EXPECT_EQ(Take().size(), 5u);
}

TEST_F(GLStateCache, MaterialAlphaChangesTheDiffuseAlphaOnly) {
    ApplyMaterialColors(GL_FRONT, kRed, kGreen, kBlue, kGray, 0);
    Take();
    // Only an alpha is passed; the blue in the logged call comes from the diffuse shadow. The
    // colours must therefore have been applied to that face before.
    ApplyMaterialAlpha(GL_FRONT, 0.25f);
    EXPECT_EQ(Take(), (Calls{"glMaterialfv(GL_FRONT, GL_DIFFUSE, [0, 0, 1, 0.25])"}));
    ApplyMaterialAlpha(GL_FRONT, 0.25f);
    EXPECT_EQ(Take(), Calls{});
    // Both helpers share the diffuse shadow. It now holds alpha 0.25, so the full request with
    // alpha 1 differs in diffuse and nothing else.
    ApplyMaterialColors(GL_FRONT, kRed, kGreen, kBlue, kGray, 0);  // alpha 1 again
    EXPECT_EQ(Take(), (Calls{"glMaterialfv(GL_FRONT, GL_DIFFUSE, [0, 0, 1, 1])"}));
}

TEST_F(GLStateCache, ResetSetsTheDefaultMaterialAndForgetsTheColors) {
    // SetUp has just done the same reset, and still all five calls appear: a reset sends its
    // values without comparing.
    ResetMaterialColors();
    EXPECT_EQ(Take(), (Calls{"glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, [0.2, 0.2, 0.2, 1])",
                             "glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, [0.8, 0.8, 0.8, 1])",
                             "glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, [0, 0, 0, 1])",
                             "glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, [0, 0, 0, 1])",
                             "glMateriali(GL_FRONT_AND_BACK, GL_SHININESS, 0)"}));
    // After the 0x7F fill every colour is sent again, even the defaults; shininess 0 is known.
    const GLfloat black[4] = {0, 0, 0, 1};
    const GLfloat ambient[4] = {0.2f, 0.2f, 0.2f, 1};
    const GLfloat diffuse[4] = {0.8f, 0.8f, 0.8f, 1};
    // The reset covers both faces in one call, so each face must show the same result afterwards.
    for (GLenum face : {GL_FRONT, GL_BACK}) {
        ApplyMaterialColors(face, black, ambient, diffuse, black, 0);
        const Calls calls = Take();
        ASSERT_EQ(calls.size(), 4u);
        // Shininess would be logged first if it were sent. A colour call in front, with four calls
        // in all, shows that the 0 matched.
        EXPECT_EQ(calls[0].rfind("glMaterialfv", 0), 0u);
    }
}

TEST_F(GLStateCache, TextureBindingsAreCachedPerUnit) {
    BindTextureCached(0, GL_TEXTURE_2D, 5);
    BindTextureCached(0, GL_TEXTURE_2D, 5);
    BindTextureCached(0, GL_TEXTURE_CUBE_MAP, 5);  // the target is not compared
    // Texture 5 is already bound on unit 0, but unit 1 has its own shadow and needs its own bind.
    // The log holds no unit selection, so the caller must have made the unit active beforehand.
    BindTextureCached(1, GL_TEXTURE_2D, 5);
    EXPECT_EQ(Take(),
              (Calls{"glBindTexture(GL_TEXTURE_2D, 5)", "glBindTexture(GL_TEXTURE_2D, 5)"}));
    ForgetTextureBindings();
    BindTextureCached(0, GL_TEXTURE_2D, 5);
    // Binding 0 is sent too, so a forgotten unit is not mistaken for one with no texture. Unit 7
    // is the highest valid index.
    BindTextureCached(7, GL_TEXTURE_2D, 0);
    EXPECT_EQ(Take(),
              (Calls{"glBindTexture(GL_TEXTURE_2D, 5)", "glBindTexture(GL_TEXTURE_2D, 0)"}));
    // Units outside 0 to 7 raise before any GL call is made, as the empty log at the end confirms.
    EXPECT_THROW(BindTextureCached(8, GL_TEXTURE_2D, 1), EAssertionFailed);
    EXPECT_THROW(BindTextureCached(-1, GL_TEXTURE_2D, 1), EAssertionFailed);
    EXPECT_EQ(Take(), Calls{});
}

TEST_F(GLStateCache, TextureMatrixIsRestoredOnlyAfterALoad) {
    RestoreTextureMatrix();
    EXPECT_EQ(Take(), Calls{});
    const GLfloat scale[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 0.5f, 0, 0, 1};
    // The load goes out with the texture matrix mode selected, and the mode is then set back to
    // GL_MODELVIEW, which code that issues matrix calls afterwards can rely on. The matrix is
    // column-major, so the 0.5 at index 12 is a shift in S.
    LoadTextureMatrix(scale);
    EXPECT_EQ(Take(), (Calls{"glMatrixMode(GL_TEXTURE)",
                             "glLoadMatrixf([2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 0.5, 0, 0, 1])",
                             "glMatrixMode(GL_MODELVIEW)"}));
    // The first restore loads the identity and clears the mark set by the load; the second finds
    // no mark and sends nothing.
    RestoreTextureMatrix();
    RestoreTextureMatrix();
    EXPECT_EQ(Take(), (Calls{"glMatrixMode(GL_TEXTURE)", "glLoadIdentity()",
                             "glMatrixMode(GL_MODELVIEW)"}));
}

TEST_F(GLStateCache, FrontFaceFlipsAndRestores) {
    FlipFrontFace();
    FlipFrontFace();
    EXPECT_EQ(Take(), (Calls{"glFrontFace(GL_CW)", "glFrontFace(GL_CCW)"}));
    // A flip toggles the remembered winding, while a restore sends GL_CCW without comparing. The
    // steps give CW, CCW, CCW again, and then CW, because the last flip starts from the restored
    // state.
    FlipFrontFace();
    RestoreFrontFace();
    RestoreFrontFace();
    FlipFrontFace();
    EXPECT_EQ(Take(), (Calls{"glFrontFace(GL_CW)", "glFrontFace(GL_CCW)", "glFrontFace(GL_CCW)",
                             "glFrontFace(GL_CW)"}));
}

TEST_F(GLStateCache, CapabilitiesAreSwitchedOnlyWhenTheSetDisagrees) {
    // Indexed by the enum value, so the order here must follow TGLCapability from gcAlphaTest to
    // gcTextureCubeMap.
    const char* names[] = {"GL_ALPHA_TEST",      "GL_AUTO_NORMAL",  "GL_BLEND",
                           "GL_COLOR_MATERIAL",  "GL_CULL_FACE",    "GL_DEPTH_TEST",
                           "GL_DITHER",          "GL_FOG",          "GL_LIGHTING",
                           "GL_LINE_SMOOTH",     "GL_LINE_STIPPLE", "GL_LOGIC_OP",
                           "GL_NORMALIZE",       "GL_POINT_SMOOTH", "GL_POLYGON_SMOOTH",
                           "GL_POLYGON_STIPPLE", "GL_SCISSOR_TEST", "GL_STENCIL_TEST",
                           "GL_TEXTURE_1D",      "GL_TEXTURE_2D",   "GL_TEXTURE_CUBE_MAP"};
    TGLCapabilities set;
    for (int c = gcAlphaTest; c <= gcTextureCubeMap; ++c) {
        const auto capability = static_cast<TGLCapability>(c);
        EnableCapability(set, capability);
        // The first call sets the bit and reaches OpenGL; the second finds the bit set and is
        // silent, which leaves exactly one call in the log.
        EnableCapability(set, capability);
        EXPECT_EQ(Take(), (Calls{std::string("glEnable(") + names[c] + ")"}));
        // All capabilities up to c are in the set by now, one bit each: for c = 2 this is (2 << 2)
        // - 1 = 7, the lowest three bits.
        EXPECT_EQ(set.Bits(), (2u << c) - 1);
    }
    DisableCapability(set, gcLighting);
    DisableCapability(set, gcLighting);
    EXPECT_EQ(Take(), (Calls{"glDisable(GL_LIGHTING)"}));
    EXPECT_FALSE(set.Contains(gcLighting));
    EXPECT_TRUE(set.Contains(gcFog));
    TGLCapabilities empty;
    // The set is trusted over the real GL state: a capability missing from it is taken as already
    // off, so nothing is sent.
    DisableCapability(empty, gcBlend);
    EXPECT_EQ(Take(), Calls{});
    EXPECT_EQ(cGLCapabilityToGLEnum[gcTextureCubeMap], 0x8513u);
}

TEST(GLMiscHelpers, SqrtByteTable) {
    const uint8_t* table = SqrtByteTable();
    EXPECT_EQ(table[0], 0);
    // The entries checked equal the square root of 255 * i, cut to an integer: i = 1 gives 15.97
    // and so 15, i = 2 gives 22.58 and so 22, i = 64 gives 127.75 and so 127. Both ends of the
    // range map to themselves.
    EXPECT_EQ(table[1], 15);
    EXPECT_EQ(table[2], 22);
    EXPECT_EQ(table[64], 127);
    EXPECT_EQ(table[254], 254);
    EXPECT_EQ(table[255], 255);
    for (int i = 1; i < 256; ++i) EXPECT_LE(table[i - 1], table[i]) << i;
    // A second call returns the same address, so the table is shared between callers.
    EXPECT_EQ(SqrtByteTable(), table);
}

TEST(GLMiscHelpers, NextPowerOfTwo) {
    // Values below 1 give 1, exact powers stay as they are, and others go up to the next power, as
    // 257 to 512.
    const std::pair<int, int> cases[] = {{-5, 1},    {0, 1},     {1, 1},
                                         {2, 2},     {3, 4},     {255, 256},
                                         {256, 256}, {257, 512}, {1 << 30, 1 << 30}};
    for (const auto& [n, power] : cases) EXPECT_EQ(NextPowerOfTwo(n), power) << n;
    // The next power would be 2 to the 31st, which an int cannot hold, so the helper raises
    // instead of overflowing.
    EXPECT_THROW(NextPowerOfTwo((1 << 30) + 1), EAssertionFailed);
}

// Gives each test a directory of its own, named after the process id so that test processes
// running at the same time do not share files, and removes it with its contents afterwards.
class GLMiscFiles : public ::testing::Test {
protected:
    void SetUp() override {
        FDirectory =
            std::filesystem::temp_directory_path() / ("kavori-glmisc-" + std::to_string(getpid()));
        std::filesystem::create_directories(FDirectory);
    }
    void TearDown() override { std::filesystem::remove_all(FDirectory); }
    std::string PathOf(const char* name) const { return (FDirectory / name).string(); }

    std::filesystem::path FDirectory;
};

TEST_F(GLMiscFiles, StringsRoundTripThroughFiles) {
    // The explicit length is needed because the text contains a zero byte, where a plain C string
    // would end: 11 + 1 + 6 + 1 = 19 bytes. It also shows that the helpers do not stop at zero
    // bytes.
    const std::string data("picture.bmp\0binary\xFF", 19);
    const std::string path = PathOf("name.txt");
    WriteStringToFile(path, data);
    EXPECT_EQ(ReadStringFromFile(path), data);
    EXPECT_EQ(FileSizeOf(path), 19);
    WriteStringToFile(path, "short");  // truncates
    EXPECT_EQ(ReadStringFromFile(path), "short");
    EXPECT_EQ(FileSizeOf(path), 5);
    WriteStringToFile(path, "");
    EXPECT_EQ(ReadStringFromFile(path), "");
    const std::string large(200000, 'x');
    WriteStringToFile(path, large);
    EXPECT_EQ(ReadStringFromFile(path), large);
}

TEST_F(GLMiscFiles, MissingFilesAreEmptyAndOtherErrorsRaise) {
    // A missing file reads the same as an empty one, in text and in size, so a caller that must
    // tell them apart has to check for existence itself.
    EXPECT_EQ(ReadStringFromFile(PathOf("missing")), "");
    EXPECT_EQ(FileSizeOf(PathOf("missing")), 0);
    EXPECT_THROW(ReadStringFromFile(FDirectory.string()), EStreamError);
    EXPECT_THROW(FileSizeOf(FDirectory.string()), EStreamError);
    // Writing creates the file but not the folders above it.
    EXPECT_THROW(WriteStringToFile(PathOf("no-such-folder/file"), "x"), EStreamError);
    // A try block instead of EXPECT_THROW, because the message is checked as well: it must carry
    // the path and the system's text for the error.
    try {
        WriteStringToFile(FDirectory.string(), "x");
        FAIL() << "writing to a directory succeeded";
    } catch (const EStreamError& error) {
        EXPECT_EQ(error.Message(),
                  "Cannot create file \"" + FDirectory.string() + "\". " + SysErrorMessage(EISDIR));
    }
}

}  // namespace
}  // namespace kavori
