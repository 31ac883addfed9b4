// Textures: settings and their notices, the exact calls of parameters, coordinate generation
// and application (recorded), and real uploads into Mesa read back from the driver.
#include <gtest/gtest.h>

#include "gl/XOpenGL.h"
#include "materials/GLTexture.h"
#include "tests/materials/MaterialsFixtures.h"
#include "tests/support/GLRecorder.h"

namespace kavori {
namespace {

using Calls = std::vector<std::string>;
using Bytes = std::vector<uint8_t>;

// Matches a part of the call text, so a test can name a function alone or a call with its
// arguments.
bool Mentions(const Calls& calls, std::string_view text) {
    for (const std::string& call : calls)
        if (call.find(text) != std::string::npos) return true;
    return false;
}

int CountOf(const Calls& calls, std::string_view text) {
    int count = 0;
    // The comparison adds 0 or 1, so this counts calls that contain the text, not how often the
    // text occurs in them.
    for (const std::string& call : calls) count += call.find(text) != std::string::npos;
    return count;
}

// A texture of a material, with a picture, on a real context.
class TextureUpload : public test::MesaGLContext {
protected:
    TGLTexture& Texture() { return *FMaterial.Texture(); }
    void SetPicture(int width, int height, TColor color) {
        // The picture is a local that ends with this method, while uploads happen later in Handle.
        // The image therefore has to hold its own copy after Assign.
        TBitmap picture;
        test::FillBitmap(picture, width, height, color);
        Texture().Image()->Assign(&picture);
    }
    // Level 0 of the texture as RGBA bytes.
    Bytes LevelZero(int width, int height) {
        // Width and height must be those of the uploaded level, not of the source picture:
        // glGetTexImage writes the whole level whatever the size of the buffer.
        Bytes pixels(size_t(width * height * 4));
        // Handle uploads pending changes before it returns the name. The bind is still needed,
        // because glGetTexImage reads from the currently bound texture.
        glBindTexture(GL_TEXTURE_2D, Texture().Handle());
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }

    TGLMaterial FMaterial{nullptr};
};

TEST_F(TextureUpload, PictureIsScaledToPowersOfTwo) {
    // Neither side is a power of two, so both are scaled: 100 becomes 128 and 50 becomes 64. The
    // texture's own record and the size reported by the driver must agree on that.
    SetPicture(100, 50, clRed);
    GLuint name = Texture().Handle();
    ASSERT_NE(name, 0u);
    EXPECT_TRUE(Texture().IsHandleAllocated());
    EXPECT_EQ(Texture().UploadedWidth(), 128);
    EXPECT_EQ(Texture().UploadedHeight(), 64);
    glBindTexture(GL_TEXTURE_2D, name);
    EXPECT_EQ(test::TextureSize(GL_TEXTURE_2D), std::make_pair(128, 64));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(TextureUpload, UploadsOnceAndAgainOnlyAfterAChange) {
    SetPicture(8, 8, clBlue);
    // A linear minifying filter needs no mipmaps, so the upload is a single glTexImage2D of level
    // 0. The last check of this test relies on it.
    Texture().SetMinFilter(miLinear);
    // Forward passes the calls on to the driver while recording them. The name is therefore a real
    // one, and the expected list can be built from it.
    test::GLRecorder recorder(test::GLRecorder::Forward);
    GLuint name = Texture().Handle();
    Calls first = recorder.TakeCalls();
    // The whole sequence is compared, order included. The bind has to come before the parameters
    // and the image, since those act on the bound texture, and the unpack settings before
    // glTexImage2D, which reads memory according to them.
    Calls expected{"glGenTextures(1, ptr)",
                   Format("glBindTexture(GL_TEXTURE_2D, %u)", name),
                   "glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST)",
                   "glPixelStorei(GL_UNPACK_ALIGNMENT, 4)",
                   "glPixelStorei(GL_UNPACK_ROW_LENGTH, 0)",
                   "glPixelStorei(GL_UNPACK_SKIP_ROWS, 0)",
                   "glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0)",
                   "glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT)",
                   "glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT)",
                   "glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR)",
                   "glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR)"};
    // The anisotropy parameter is sent just on drivers with the extension, so the expected list
    // depends on the driver that runs the test.
    if (GL_EXT_texture_filter_anisotropic)
        expected.push_back("glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, 1)");
    // The picture is 8 x 8, already powers of two, so it is sent in its own size without scaling.
    for (const char* call :
         {"glGetError()", "glGetIntegerv(GL_MAX_TEXTURE_SIZE, ptr)",
          "glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, ptr)",
          "glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_COMPRESSED_IMAGE_SIZE_ARB, ptr)",
          "glGetError()", "glGetError()"})
        expected.push_back(call);
    EXPECT_EQ(first, expected);
    EXPECT_EQ(Texture().CompressedSize(), -1);  // an uncompressed texture has none

    EXPECT_EQ(Texture().Handle(), name);
    // TakeCalls empties the record, so each later comparison sees what was sent since the previous
    // one.
    EXPECT_EQ(recorder.TakeCalls(), Calls{});  // nothing changed: nothing sent

    Texture().SetImageAlpha(Texture().ImageAlpha());  // the same value still re-uploads
    EXPECT_EQ(Texture().Handle(), name);
    Calls again = recorder.TakeCalls();
    EXPECT_EQ(CountOf(again, "glTexImage2D"), 1);
    // A re-upload fills the existing texture name again; a new name would leave the old one behind
    // in the driver.
    EXPECT_FALSE(Mentions(again, "glGenTextures"));

    Texture().SetTextureWrap(twNone);  // parameters too lead to a complete upload
    Texture().Handle();
    again = recorder.TakeCalls();
    EXPECT_TRUE(Mentions(again, "glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP)"));
    EXPECT_EQ(CountOf(again, "glTexImage2D"), 1);

    // Freeing forgets the name, so the next Handle makes one and uploads again although the
    // picture did not change. The test does not compare the new name with the old, because the
    // driver may hand out the same number again.
    Texture().FreeGLObjects();
    EXPECT_FALSE(Texture().IsHandleAllocated());
    EXPECT_NE(Texture().Handle(), 0u);
    again = recorder.TakeCalls();
    EXPECT_TRUE(Mentions(again, "glGenTextures"));
    EXPECT_EQ(CountOf(again, "glTexImage2D"), 1);
    EXPECT_FALSE(Mentions(again, "gluBuild2DMipmaps"));
}

TEST_F(TextureUpload, AlphaModesOnKnownPixels) {
    struct Row {
        TGLTextureImageAlpha Mode;
        Bytes Alpha;
    };
    // The alpha values follow from the colours. For (30, 60, 91) the intensity is 181 / 3, cut to
    // 60, and the square root mode gives sqrt(60 * 255) = 123.7, cut to 123. For (1, 1, 1) they
    // are 1 and sqrt(255), cut to 15. A single blue step gives 1 / 3, cut to 0, yet it is not
    // black, so the super black mode keeps it opaque. The last mode clears the pixels that match
    // the first one.
    const Row rows[] = {
        {tiaDefault, {255, 255, 255, 255}},
        {tiaAlphaFromIntensity, {60, 0, 0, 1}},
        {tiaLuminance, {60, 0, 0, 1}},
        {tiaSuperBlackTransparent, {255, 0, 255, 255}},
        {tiaLuminanceSqrt, {123, 0, 0, 15}},
        {tiaOpaque, {255, 255, 255, 255}},
        {tiaTopLeftPointColorTransparent, {0, 255, 255, 255}},
    };
    TBitmap picture;
    picture.Define(pf24bit, 4, 1);
    // TColor keeps red in its low byte: in 0x5B3C1E red is 0x1E = 30, green 0x3C = 60 and blue
    // 0x5B = 91. The pixels close to black tell exact black apart from an intensity that is merely
    // rounded down to 0.
    const TColor pixels[] = {TColor(0x5B3C1E), clBlack, TColor(0x010000),
                             TColor(0x010101)};  // (30, 60, 91), ...
    for (int x = 0; x < 4; ++x) picture.SetPixel(x, 0, pixels[x]);
    Texture().Image()->Assign(&picture);
    // With this filter and a size of 4 x 1, already powers of two, the texels come back as they
    // were sent.
    Texture().SetMinFilter(miNearest);
    for (const Row& row : rows) {
        SCOPED_TRACE(int(row.Mode));
        // Setting the mode marks the image as changed, so the Handle call inside LevelZero uploads
        // it again for each row.
        Texture().SetImageAlpha(row.Mode);
        Bytes level = LevelZero(4, 1);
        EXPECT_EQ((Bytes{level[3], level[7], level[11], level[15]}), row.Alpha);
        // The modes change alpha alone: the colour stays the same even where the pixel becomes
        // fully transparent.
        EXPECT_EQ((Bytes{level[0], level[1], level[2]}), (Bytes{30, 60, 91}));
    }
    TBitmap alpha;
    alpha.Define(pf32bit, 4, 1);
    // Byte 3 of the scan line is the alpha of the first pixel in a 32-bit bitmap. The same default
    // mode gave 255 for the 24-bit picture above.
    alpha.ScanLine(0)[3] = 77;
    Texture().Image()->Assign(&alpha);
    Texture().SetImageAlpha(tiaDefault);
    EXPECT_EQ(LevelZero(4, 1)[3], 77);  // a 32-bit picture keeps its own alpha
}

TEST_F(TextureUpload, CubeMapUploadsSixSquareFacesOrNone) {
    Texture().SetImageClassName("TGLCubeMapImage");
    auto* cube = dynamic_cast<TGLCubeMapImage*>(Texture().Image());
    ASSERT_NE(cube, nullptr);
    // Six different colours make swapped faces visible.
    const TColor colours[] = {clRed, clLime, clBlue, clYellow, clAqua, clFuchsia};
    for (int face = 0; face < 6; ++face)
        test::FillBitmap(cube->FacePicture(face)->Bitmap(), 64, 64, colours[face]);
    Texture().SetMinFilter(miLinear);
    GLuint name = Texture().Handle();
    glBindTexture(GL_TEXTURE_CUBE_MAP_ARB, name);
    for (int face = 0; face < 6; ++face) {
        // OpenGL numbers the six face targets consecutively from positive X, so the face index can
        // be added to the first target.
        GLenum target = GL_TEXTURE_CUBE_MAP_POSITIVE_X_ARB + GLenum(face);
        EXPECT_EQ(test::TextureSize(target), std::make_pair(64, 64)) << face;
        uint8_t texel[64 * 64 * 4];
        glGetTexImage(target, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
        // Red goes into the low byte, matching the layout of TColor.
        EXPECT_EQ(TColor(texel[0] | texel[1] << 8 | texel[2] << 16), colours[face]) << face;
    }

    TGLMaterial other(nullptr);
    // Assign brings over the image class together with the faces, and the static_cast below
    // depends on that.
    other.Texture()->Assign(&Texture());
    auto* otherCube = static_cast<TGLCubeMapImage*>(other.Texture()->Image());
    // Face 3 is negative Y, and 64 x 32 is not square. One such face holds back all six: Handle
    // still returns a name without an error, but positive X stays at 0 x 0 although its own
    // picture is fine.
    otherCube->FacePicture(3)->Bitmap().SetSize(64, 32);
    test::GLRecorder recorder(test::GLRecorder::Forward);
    GLuint otherName = other.Texture()->Handle();
    EXPECT_NE(otherName, 0u);
    EXPECT_FALSE(Mentions(recorder.Calls(), "glTexImage2D"));
    glBindTexture(GL_TEXTURE_CUBE_MAP_ARB, otherName);
    EXPECT_EQ(test::TextureSize(GL_TEXTURE_CUBE_MAP_POSITIVE_X_ARB), std::make_pair(0, 0));
}

// What the user sees: a quad drawn with a 2 x 2 texture in replace mode.
TEST_F(TextureUpload, AppliedTextureIsWhatIsDrawn) {
    TBitmap picture;
    picture.Define(pf24bit, 2, 2);
    picture.SetPixel(0, 0, clRed);  // top left
    picture.SetPixel(1, 0, clLime);
    picture.SetPixel(0, 1, clBlue);
    picture.SetPixel(1, 1, clWhite);
    Texture().Image()->Assign(&picture);
    // Nearest filtering in both directions gives pure texel colours; linear filtering would blend
    // neighbours in the enlarged quad.
    Texture().SetMinFilter(miNearest);
    Texture().SetMagFilter(maNearest);
    // Replace mode takes the colour from the texture alone, so lighting and the current colour
    // cannot alter the pixels compared below.
    Texture().SetTextureMode(tmReplace);
    // A texture starts out disabled, and without this call the quad would be drawn untextured.
    Texture().SetDisabled(false);
    TRenderContextInfo rci = test::FreshRenderRecord();
    // On 64 x 64 pixels each of the four texels covers 32 x 32, so the sample points at 10 and 54
    // lie well inside their quarters.
    glViewport(0, 0, 64, 64);
    glClear(GL_COLOR_BUFFER_BIT);
    FMaterial.ApplyMaterial(rci);
    glBegin(GL_QUADS);
    // Coordinate t = 0 is at the bottom of the quad. For the picture to appear upright, its bottom
    // row has to be the first one in the uploaded data.
    glTexCoord2f(0, 0), glVertex2f(-1, -1);
    glTexCoord2f(1, 0), glVertex2f(1, -1);
    glTexCoord2f(1, 1), glVertex2f(1, 1);
    glTexCoord2f(0, 1), glVertex2f(-1, 1);
    glEnd();
    FMaterial.UnapplyMaterial(rci);
    // glReadPixels counts y from the bottom, so 54 is in the upper half and 10 in the lower.
    auto pixel = [](int x, int y) {
        uint8_t rgba[4] = {};
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return TColor(rgba[0] | rgba[1] << 8 | rgba[2] << 16);
    };
    EXPECT_EQ(pixel(10, 54), clRed);  // the picture's top row is at the top
    EXPECT_EQ(pixel(54, 54), clLime);
    EXPECT_EQ(pixel(10, 10), clBlue);
    EXPECT_EQ(pixel(54, 10), clWhite);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(TextureUpload, MissingPictureFileFailsOnceAndEmptiesTheName) {
    Texture().SetImageClassName("TGLPicFileImage");
    auto* file = static_cast<TGLPicFileImage*>(Texture().Image());
    // Setting the name does not open the file; the failure comes from Handle, which needs the
    // pixels.
    file->SetPictureFileName("/nonexistent/wood.png");
    try {
        Texture().Handle();
        ADD_FAILURE() << "no error";
    } catch (const EAssertionFailed& e) {
        // The check stops after the start of the bracketed part, so the test does not depend on
        // what follows there.
        EXPECT_TRUE(std::string_view(e.Message())
                        .starts_with("Could not open file: /nonexistent/wood.png (GLTexture"))
            << e.Message();
    }
    // The failure clears the file name. The next Handle has nothing to open and succeeds, so a
    // picture that is drawn repeatedly reports the error once and not at every frame.
    EXPECT_EQ(file->PictureFileName(), "");
    EXPECT_NO_THROW(Texture().Handle());  // nothing to upload any more
}

// ---- recorded, without a context ----

class TextureCalls : public ::testing::Test {
protected:
    void SetUp() override {
        // Remembered OpenGL state would otherwise carry over from earlier tests and change which
        // calls are sent. Clearing the recorder then drops anything recorded while the members
        // were built.
        test::ForgetStateCache();
        FRecorder.Clear();
    }
    TGLMaterial FMaterial{nullptr};
    TGLTexture& FTexture = *FMaterial.Texture();
    test::GLRecorder FRecorder;
};

TEST_F(TextureCalls, InternalFormatByFormatAndCompression) {
    struct Row {
        TGLTextureFormat Format;
        TGLTextureCompression Compression;
        bool Supported;
        GLint Expected;
        Calls Hint;
    };
    // A hint is expected in exactly the rows that end in a compressed format. The default
    // compression sends the plain format, and so does a request the driver cannot meet, as for
    // tfIntensity. The compressed formats ignore the 16-bit choice: tfRGB16 becomes the general
    // compressed RGB format.
    const Row rows[] = {
        {tfDefault, tcDefault, true, GL_RGBA, {}},
        {tfRGB16, tcNone, true, GL_RGB5, {}},
        {tfIntensity, tcHighQuality, false, GL_INTENSITY, {}},
        {tfRGB16,
         tcStandard,
         true,
         GL_COMPRESSED_RGB_ARB,
         {"glHint(GL_TEXTURE_COMPRESSION_HINT_ARB, GL_DONT_CARE)"}},
        {tfRGBA16,
         tcHighQuality,
         true,
         GL_COMPRESSED_RGBA_ARB,
         {"glHint(GL_TEXTURE_COMPRESSION_HINT_ARB, GL_NICEST)"}},
        {tfLuminanceAlpha,
         tcHighSpeed,
         true,
         GL_COMPRESSED_LUMINANCE_ALPHA_ARB,
         {"glHint(GL_TEXTURE_COMPRESSION_HINT_ARB, GL_FASTEST)"}},
    };
    // The extension flag is global, so it is put back after the loop to keep the other tests
    // independent of this one.
    bool saved = GL_ARB_texture_compression;
    for (const Row& row : rows) {
        GL_ARB_texture_compression = row.Supported;
        FTexture.SetTextureFormat(row.Format);
        FTexture.SetCompression(row.Compression);
        EXPECT_EQ(FTexture.InternalFormat(), row.Expected)
            << int(row.Format) << " " << int(row.Compression);
        EXPECT_EQ(FRecorder.TakeCalls(), row.Hint);
    }
    GL_ARB_texture_compression = saved;
}

TEST_F(TextureCalls, CoordinateGenerationByMappingMode) {
    // The S and T planes start out equal, as (1, 0, 0, 0). A different T plane shows that each
    // coordinate gets its own, which equal planes would hide.
    FTexture.MappingTCoordinates()->SetVector4(0, 1, 0, 0.5f);
    struct Row {
        TGLTextureMappingMode Mode;
        Calls Expected;
    };
    // The two linear modes send planes, while sphere, reflection and normal mapping derive the
    // coordinates without any. The cube map modes also generate R, because a cube map is looked up
    // with a three-component direction.
    const Row rows[] = {
        {tmmUser, {}},
        {tmmObjectLinear,
         {"glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR)",
          "glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR)",
          "glTexGenfv(GL_S, GL_OBJECT_PLANE, [1, 0, 0, 0])",
          "glTexGenfv(GL_T, GL_OBJECT_PLANE, [0, 1, 0, 0.5])", "glEnable(GL_TEXTURE_GEN_S)",
          "glEnable(GL_TEXTURE_GEN_T)"}},
        {tmmEyeLinear,
         {"glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR)",
          "glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR)",
          "glTexGenfv(GL_S, GL_EYE_PLANE, [1, 0, 0, 0])",
          "glTexGenfv(GL_T, GL_EYE_PLANE, [0, 1, 0, 0.5])", "glEnable(GL_TEXTURE_GEN_S)",
          "glEnable(GL_TEXTURE_GEN_T)"}},
        {tmmSphere,
         {"glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP)",
          "glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP)", "glEnable(GL_TEXTURE_GEN_S)",
          "glEnable(GL_TEXTURE_GEN_T)"}},
        {tmmCubeMapReflection,
         {"glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_REFLECTION_MAP_ARB)",
          "glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_REFLECTION_MAP_ARB)",
          "glTexGeni(GL_R, GL_TEXTURE_GEN_MODE, GL_REFLECTION_MAP_ARB)",
          "glEnable(GL_TEXTURE_GEN_S)", "glEnable(GL_TEXTURE_GEN_T)",
          "glEnable(GL_TEXTURE_GEN_R)"}},
        {tmmCubeMapNormal,
         {"glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_NORMAL_MAP_ARB)",
          "glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_NORMAL_MAP_ARB)",
          "glTexGeni(GL_R, GL_TEXTURE_GEN_MODE, GL_NORMAL_MAP_ARB)", "glEnable(GL_TEXTURE_GEN_S)",
          "glEnable(GL_TEXTURE_GEN_T)", "glEnable(GL_TEXTURE_GEN_R)"}},
    };
    const Calls disable{"glDisable(GL_TEXTURE_GEN_S)", "glDisable(GL_TEXTURE_GEN_T)",
                        "glDisable(GL_TEXTURE_GEN_R)"};
    for (const Row& row : rows) {
        SCOPED_TRACE(int(row.Mode));
        FTexture.SetMappingMode(row.Mode);
        FTexture.EnableTexCoordGeneration();
        EXPECT_EQ(FRecorder.TakeCalls(), row.Expected);
        FTexture.DisableTexCoordGeneration();
        // Disabling switches off all three coordinates, R included, even for modes that enabled
        // just S and T. User coordinates enabled nothing, so nothing is sent.
        EXPECT_EQ(FRecorder.TakeCalls(), row.Mode == tmmUser ? Calls{} : disable);
    }
}

TEST_F(TextureCalls, DisabledTextureOnlySwitchesTexturingOff) {
    TRenderContextInfo rci = test::FreshRenderRecord();
    // The texture is still disabled, as it starts out. The record states that 2D texturing is on,
    // which gives ApplyTexture something to switch off.
    rci.capabilities.Include(gcTexture2D);
    // Routing starts at the main texture unit, so the check for tcrNone proves that ApplyTexture
    // changed it.
    RouteTexCoordsToMain();
    FTexture.ApplyTexture(rci);
    EXPECT_EQ(FRecorder.TakeCalls(), Calls{"glDisable(GL_TEXTURE_2D)"});
    EXPECT_EQ(TexCoordRouting(), tcrNone);
    FTexture.UnapplyTexture(rci);
    EXPECT_EQ(FRecorder.TakeCalls(), Calls{});
}

TEST_F(TextureUpload, CubeMapTextureMatrixKeepsOnlyTheViewRotation) {
    ASSERT_TRUE(GL_ARB_texture_cube_map);
    // The loop below sets this global flag to force both ways of loading the matrix, and the end
    // of the test restores it.
    bool saved = GL_ARB_transpose_matrix;
    TGLTexture& texture = Texture();
    texture.SetImageClassName("TGLCubeMapImage");
    texture.SetDisabled(false);
    test::GLRecorder recorder(test::GLRecorder::Forward);
    TRenderContextInfo rci = test::FreshRenderRecord();
    // A quarter turn about z, scaled by 2 and moved: rows are the images of x, y, z.
    TMatrix4x4 view{{{0, 2, 0, 0}, {-2, 0, 0, 0}, {0, 0, 2, 0}, {5, 6, 7, 1}}};
    // The record keeps a pointer, so view has to stay alive while the texture is applied.
    rci.modelViewRef = &view;
    for (bool transpose : {true, false}) {
        GL_ARB_transpose_matrix = transpose;
        texture.ApplyTexture(rci);
        Calls calls = recorder.TakeCalls();
        // The search starts again after each replacement until no match is left. The pattern
        // includes the space and the comma, so a value such as -0.5 is not touched.
        for (std::string& call : calls)  // the sign of a zero does not matter
            for (size_t at; (at = call.find(" -0,")) != std::string::npos;)
                call.replace(at, 4, " 0,");
        // Dividing the rotation rows by their length of 2 turns (0, 2, 0) into (0, 1, 0) and (-2,
        // 0, 0) into (-1, 0, 0), and the move (5, 6, 7) is dropped. The first call gets these rows
        // as they are, the second gets them transposed, and both leave the same matrix in OpenGL.
        // It is the inverse of the view rotation.
        std::string load =
            transpose
                ? "glLoadTransposeMatrixfARB([0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1])"
                : "glLoadMatrixf([0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1])";
        EXPECT_TRUE(Mentions(calls, load)) << testing::PrintToString(calls);
        texture.UnapplyTexture(rci);
        // The texture matrix has to go back to identity, or textures applied later would be turned
        // as well. Returning to the modelview mode keeps the matrix calls that follow from hitting
        // the texture matrix.
        EXPECT_EQ(recorder.TakeCalls(),
                  (Calls{"glDisable(GL_TEXTURE_CUBE_MAP)", "glMatrixMode(GL_TEXTURE)",
                         "glLoadIdentity()", "glMatrixMode(GL_MODELVIEW)"}));
    }
    GL_ARB_transpose_matrix = saved;
}

TEST(GLTexture, SettingsAndTheirNotices) {
    // The counting object is passed for both constructor arguments and keeps structure changes and
    // plain changes in separate counters.
    test::CountingSceneObject object;
    TGLMaterial material(&object, &object);
    TGLTexture& texture = *material.Texture();
    EXPECT_TRUE(texture.Disabled());
    EXPECT_TRUE(Is<TGLPersistentImage>(texture.Image()));
    EXPECT_EQ(texture.MappingSCoordinates()->AsVector(), (TVector{1, 0, 0, 0}));
    EXPECT_EQ(texture.MappingTCoordinates()->AsVector(), (TVector{1, 0, 0, 0}));

    texture.SetMappingMode(tmmSphere);  // from the user's coordinates: rebuild
    EXPECT_EQ(object.StructureChanges, 1);
    texture.SetMappingMode(tmmEyeLinear);  // between generated modes: a change only
    EXPECT_EQ(object.StructureChanges, 1);
    // Two mode changes have been made but one is counted here: the first was reported as a
    // structure change alone.
    EXPECT_EQ(object.Changes, 1);
    texture.SetMagFilter(maLinear);  // the current value
    EXPECT_EQ(object.Changes, 1);

    texture.SetImageClassName("TGLBlankImage");
    auto* blank = dynamic_cast<TGLBlankImage*>(texture.Image());
    ASSERT_NE(blank, nullptr);
    EXPECT_EQ(std::make_pair(blank->Width(), blank->Height()), std::make_pair(256, 256));
    int changes = object.Changes;
    // Naming the current class or an unknown one is ignored: the image object stays the same, with
    // its settings, and no notice goes out.
    texture.SetImageClassName("TGLBlankImage");
    texture.SetImageClassName("TNoSuchImage");
    EXPECT_EQ(texture.Image(), blank);
    EXPECT_EQ(object.Changes, changes);
    EXPECT_TRUE(GetPropInfo(&texture, "ImageClassName")->Stored(&texture));

    TGLMaterial copyOwner(nullptr);
    TGLTexture& copy = *copyOwner.Texture();
    // Assign does not carry this setting over: the copy keeps tfIsotropic, while the texture mode
    // and the mapping mode are copied.
    texture.SetFilteringQuality(tfAnisotropic);
    texture.SetTextureMode(tmModulate);
    blank->SetWidth(64);
    copy.Assign(&texture);
    EXPECT_EQ(copy.TextureMode(), tmModulate);
    EXPECT_EQ(copy.MappingMode(), tmmEyeLinear);
    EXPECT_EQ(copy.FilteringQuality(), tfIsotropic);
    // A new blank image would be 256 wide, so 64 shows that the contents of the image were copied
    // along with its class.
    EXPECT_EQ(copy.Image()->Width(), 64);
    // The copy has not been uploaded yet, and the pending flag makes its next Handle do so.
    EXPECT_TRUE(copy.ChangesPending());
    EXPECT_THROW(copy.Assign(nullptr), EConvertError);
}

}  // namespace
}  // namespace kavori
