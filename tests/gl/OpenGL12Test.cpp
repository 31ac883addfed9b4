// Loading the libraries, the version and extension parsers, and the capability flags against
// the driver's own extension lists. (gtest comes before the engine headers: Xlib's macros
// would clash with its names.)
#include <gtest/gtest.h>

#include "gl/OpenGL12.h"
#include "tests/support/CapabilityCheck.h"

#include <string>

#include "gl/GLStrings.h"
#include "tests/support/TestEgl.h"

namespace kavori {
namespace {

// Follows the way from opening the libraries to the capability flags. Loading fills the global
// entry-point pointers; detection then asks for version and extension strings through them and
// sets global flags. The string parsers are tested directly, detection is tested with strings
// supplied by a fixture, and the last test compares the flags with a real EGL context. Pointers,
// flags and the window system choice are shared by the whole process, so tests that replace the
// pointers or the window system put them back.
TEST(OpenGLLoading, LoadsOnceAndBindsCoreEntryPoints) {
    ASSERT_TRUE(LoadOpenGL());
    ASSERT_TRUE(OpenGLLoaded());
    // Kept to show below that a second LoadOpenGL succeeds and leaves the same function bound.
    const auto begin = glBegin;
    EXPECT_NE(begin, nullptr);
    EXPECT_NE(glViewport, nullptr);
    EXPECT_NE(glDrawRangeElements, nullptr);
    EXPECT_NE(gluPerspective, nullptr);
    EXPECT_NE(glXChooseFBConfig, nullptr);
    EXPECT_NE(glXGetProcAddressARB, nullptr);
    EXPECT_TRUE(LoadOpenGL());
    EXPECT_EQ(glBegin, begin);
}

struct MissingLibraryCase {
    // Becomes the end of the test name, so it must be unique and consist of letters, digits or
    // underscores, as gtest requires.
    const char* Label;
    const char* GLName;
    const char* GLUName;
};

class OpenGLMissingLibrary : public ::testing::TestWithParam<MissingLibraryCase> {};

TEST_P(OpenGLMissingLibrary, FailsWithoutCrashAndCanBeRetried) {
    // Fills the pointers first, so that the null checks below prove the failed load cleared them.
    ASSERT_TRUE(LoadOpenGL());
    EXPECT_FALSE(LoadOpenGLLibraries(GetParam().GLName, GetParam().GLUName));
    EXPECT_FALSE(OpenGLLoaded());
    EXPECT_FALSE(LastOpenGLLoadError().empty());
    // Both libraries stand or fall together: glBegin is null even when only the GLU name is wrong,
    // and gluNewQuadric even when only the GL name is.
    EXPECT_EQ(glBegin, nullptr);
    EXPECT_EQ(gluNewQuadric, nullptr);
    // Shows that a failure is not final, clears the error text, and leaves a loaded table for the
    // tests that follow.
    EXPECT_TRUE(LoadOpenGL());
    EXPECT_NE(glBegin, nullptr);
    EXPECT_TRUE(LastOpenGLLoadError().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Libraries, OpenGLMissingLibrary,
    ::testing::Values(MissingLibraryCase{"NoGL", "libKavoriNoSuchGL.so.1", glsGLULibrary},
                      MissingLibraryCase{"NoGLU", glsOpenGLLibrary, "libKavoriNoSuchGLU.so.1"},
                      MissingLibraryCase{"EmptyNames", "", ""}),
    [](const auto& info) { return std::string(info.param.Label); });

TEST(SplitVersionString, ReadsTheNumbersAroundTheFirstDot) {
    struct Case {
        const char* Text;
        int Major, Minor;
    };
    // Digits must touch the first dot on both sides; text before or after them is skipped, as in
    // "OpenGL 10.2x", which gives 10 and 2. If either number is missing, or too large for an int
    // as in the last case, both results are 0.
    const Case cases[] = {
        {"1.1.0", 1, 1},
        {"1.2.2 Vendor build 1234", 1, 2},
        {"4.6.0", 4, 6},
        {"4.5 (Compatibility Profile) Mesa 22.3.6", 4, 5},
        {"2.0", 2, 0},
        {"3.0.0 Vendor", 3, 0},
        {"12.34", 12, 34},
        {"OpenGL 10.2x", 10, 2},
        {"no dot", 0, 0},
        {"", 0, 0},
        {".1", 0, 0},
        {"1.", 0, 0},
        {"a.1", 0, 0},
        {"1.b", 0, 0},
        {"99999999999.1", 0, 0},
    };
    for (const Case& c : cases) {
        // Starting at -1 proves that the parser writes its zeros on failure instead of leaving the
        // variables untouched.
        int major = -1, minor = -1;
        SplitVersionString(c.Text, major, minor);
        EXPECT_EQ(major, c.Major) << c.Text;
        EXPECT_EQ(minor, c.Minor) << c.Text;
    }
}

TEST(ExtensionListed, MatchesWholeSpaceSeparatedNames) {
    struct Case {
        const char* Name;
        const char* List;
        bool Listed;
    };
    // A plain substring search would get several of these wrong. For GL_SGIS_texture_lod the first
    // hit lies inside GL_SGIS_texture_lod_bias, so it must be passed over and the search continued
    // to the whole name behind it.
    const Case cases[] = {
        // The name first in the list, after a longer name that starts with it, and last
        // without a trailing space: all three are listed.
        {"GL_ARB_multisample", "GL_ARB_multisample GL_EXT_bgra", true},
        {"GL_SGIS_texture_lod", "GL_SGIS_texture_lod_bias GL_SGIS_texture_lod", true},
        {"WGL_ARB_pbuffer", "WGL_ARB_pixel_format WGL_ARB_pbuffer", true},
        {"GL_EXT_bgra", "GL_EXT_texture3D GL_EXT_bgra", true},
        {"GL_EXT_bgra", "GL_EXT_bgra", true},
        {"GL_EXT_bgra", "  GL_EXT_bgra  ", true},
        {"GL_SGIS_texture_lod", "GL_SGIS_texture_lod_bias", false},
        {"GL_EXT_texture", "GL_EXT_texture3D", false},
        {"texture3D", "GL_EXT_texture3D", false},
        {"GL_EXT_bgra", "", false},
        {"", "GL_EXT_bgra", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExtensionListed(c.Name, c.List), c.Listed) << c.Name << " in '" << c.List << "'";
}

// Stand-ins for glGetString and gluGetString that return the strings under test.
class DetectFromStrings : public ::testing::Test {
protected:
    void SetUp() override {
        // The pointers must be loaded before they are saved, or TearDown would put null pointers
        // back.
        ASSERT_TRUE(LoadOpenGL());
        FGetString = glGetString;
        FGluGetString = gluGetString;
        // The lambdas go into plain function pointers and so cannot capture anything; that is why
        // the strings are static members. A query other than the version gets the extension list.
        glGetString = [](GLenum name) { return Text(name == GL_VERSION ? gVersion : gExtensions); };
        gluGetString = [](GLenum name) {
            return Text(name == GLU_VERSION ? gGluVersion : gGluExtensions);
        };
    }
    void TearDown() override {
        // Also undoes the null that one test stores in gluGetString, so later tests reach the
        // driver again.
        glGetString = FGetString;
        gluGetString = FGluGetString;
    }
    static const GLubyte* Text(const char* text) { return reinterpret_cast<const GLubyte*>(text); }

    // Static values last from one test to the next within a process, so a test must set each
    // string its checks depend on.
    static inline const char* gVersion = "";
    static inline const char* gExtensions = "";
    static inline const char* gGluVersion = "";
    static inline const char* gGluExtensions = "";

private:
    PFN_glGetString FGetString = nullptr;
    PFN_gluGetString FGluGetString = nullptr;
};

TEST_F(DetectFromStrings, VersionFlags) {
    struct Case {
        const char* Version;
        bool V11, V12;
    };
    // A newer version implies the older ones, so the major number has to be weighed first: 2.0
    // sets the 1.2 flag although its minor number 0 is below 2.
    const Case cases[] = {{"1.1.0", true, false}, {"1.2.2", true, true},
                          {"2.0", true, true},    {"3.0.0 Vendor 7.1", true, true},
                          {"1.0", false, false},  {"unknown", false, false}};
    for (const Case& c : cases) {
        gVersion = c.Version;
        DetectCapabilities();
        // Holds for every string, even one that cannot be parsed.
        EXPECT_TRUE(GL_VERSION_1_0) << c.Version;
        EXPECT_EQ(GL_VERSION_1_1, c.V11) << c.Version;
        EXPECT_EQ(GL_VERSION_1_2, c.V12) << c.Version;
    }
    const std::pair<const char*, bool> gluCases[] = {{"1.3", true}, {"1.2.1", false}};
    for (const auto& [version, v13] : gluCases) {
        gGluVersion = version;
        DetectCapabilities();
        EXPECT_TRUE(GLU_VERSION_1_1 && GLU_VERSION_1_2) << version;
        EXPECT_EQ(GLU_VERSION_1_3, v13) << version;
    }
}

TEST_F(DetectFromStrings, FlagsOfATwoNameListAreExactlyThoseNames) {
    gExtensions = "GL_EXT_texture3D GL_EXT_bgra";
    gGluExtensions = "GLU_EXT_nurbs_tessellator GLU_EXT_object_space_tess";
    DetectCapabilities();
    // Walks the whole flag table, so a flag left over from an earlier detection or set by a
    // partial name match fails as well.
    for (const TCapabilityFlag& flag : GLExtensionFlags())
        EXPECT_EQ(*flag.Flag, std::string(flag.Name) == "GL_EXT_texture3D" ||
                                  std::string(flag.Name) == "GL_EXT_bgra")
            << flag.Name;
    EXPECT_TRUE(GLU_EXT_nurbs_tessellator);
    EXPECT_TRUE(GLU_EXT_object_space_tess);
    EXPECT_FALSE(GLU_EXT_TEXTURE);
}

TEST_F(DetectFromStrings, WithoutGluTheGluFlagsAreFalse) {
    gGluVersion = "1.3";
    gGluExtensions = "GLU_EXT_nurbs_tessellator";
    // The strings alone would turn these flags on. Without the function they cannot be read, and
    // detection must clear the flags instead of calling through null.
    gluGetString = nullptr;
    DetectCapabilities();
    EXPECT_FALSE(GLU_VERSION_1_1 || GLU_VERSION_1_2 || GLU_VERSION_1_3 ||
                 GLU_EXT_nurbs_tessellator);
}

TEST(DetectCapabilities, AgreesWithTheDriverOnEglWithoutADisplay) {
    test::TestEglContext context;
    // Needs the context made just before, since OpenGL answers string queries only while a context
    // is current.
    test::BindAndDetectForEgl();
    EXPECT_TRUE(GL_VERSION_1_1);
    EXPECT_TRUE(GL_VERSION_1_2);
    EXPECT_TRUE(GLU_VERSION_1_2);
    EXPECT_GT(test::ExpectFlagsMatch(GLExtensionFlags(),
                                     reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS))),
              10);
    test::ExpectFlagsMatch(GLUExtensionFlags(),
                           reinterpret_cast<const char*>(gluGetString(GLU_EXTENSIONS)));
    EXPECT_GT(test::ExpectFlagsMatch(EGLExtensionFlags(),
                                     eglQueryString(eglGetCurrentDisplay(), EGL_EXTENSIONS)),
              0);
    for (const TCapabilityFlag& flag : GLXExtensionFlags()) EXPECT_FALSE(*flag.Flag) << flag.Name;
    EXPECT_EQ(glXCreateContextAttribsARB,
              nullptr);  // GLX extensions mean nothing to an EGL context
    EXPECT_TRUE(GL_ARB_multitexture);
    // An assertion that stops the test, because the next line calls through this pointer.
    ASSERT_NE(glActiveTextureARB, nullptr);
    glActiveTextureARB(GL_TEXTURE1_ARB);
    GLint active = 0;
    // Reading the unit back from the driver shows that the extension pointer really works and is
    // not merely non-null.
    glGetIntegerv(GL_ACTIVE_TEXTURE_ARB, &active);
    EXPECT_EQ(active, GLint(GL_TEXTURE1_ARB));
    // The window system choice outlives this test, so GLX is selected again for the tests after
    // it.
    SetWindowSystem(wsGLX);
}

}  // namespace
}  // namespace kavori
