// Our own declarations of the OpenGL, GLU, GLX and EGL interfaces against the system headers:
// every entry point has the signature the library exports, every constant its value. This is
// the one place the system headers are compiled next to the engine's entry-point table (the
// constants are compared through their list, since the system defines them as macros).
#define GL_GLEXT_PROTOTYPES 1
#define GLX_GLXEXT_PROTOTYPES 1
#define EGL_EGLEXT_PROTOTYPES 1
#include <gtest/gtest.h>

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>
#include <GL/glx.h>
#include <GL/glxext.h>

#include <span>
#include <string>
#include <type_traits>

#include "gl/GLEntryPoints.h"

// Not in the system headers (a Windows-only extension): declared here as its extension
// document gives it, so that the table can be checked as a whole.
extern "C" void glAddSwapHintRectWIN(GLint x, GLint y, GLsizei width, GLsizei height);

namespace {

// Equal types, or pointers to opaque handle structures of either declaration.
template <class A, class B>
constexpr bool kSameType = std::is_same_v<A, B>;
template <class A, class B>
constexpr bool kSameType<A*, B*> = kSameType<A, B> || (std::is_class_v<A> && std::is_class_v<B> &&
                                                       std::is_const_v<A> == std::is_const_v<B>);

template <class A, class B>
constexpr bool kSameSignature = false;
template <class R1, class... A1, class R2, class... A2>
constexpr bool kSameSignature<R1 (*)(A1...), R2 (*)(A2...)> =
    sizeof...(A1) == sizeof...(A2) && kSameType<R1, R2> && (kSameType<A1, A2> && ...);

#define KAVORI_ENTRY(ret, name, params) \
    static_assert(kSameSignature<kavori::PFN_##name, decltype(&::name)>, "signature of " #name);
#include "gl/EGLEntryPoints.inc"
#include "gl/GLCoreEntryPoints.inc"
#include "gl/GLExtensionEntryPoints.inc"
#include "gl/GLUEntryPoints.inc"
#include "gl/GLXEntryPoints.inc"
#include "gl/GLXExtensionEntryPoints.inc"
KAVORI_ENTRY(EGLDisplay, eglGetPlatformDisplayEXT, ())
#undef KAVORI_ENTRY

struct ConstantCheck {
    const char* Name;
    long long Ours;
    long long System;
};

#define KAVORI_CONSTANT(name, value) \
    ConstantCheck{#name, static_cast<long long>(value), static_cast<long long>(name)},
constexpr ConstantCheck kGLConstants[] = {
#include "gl/GLConstantList.inc"
};
constexpr ConstantCheck kGLXConstants[] = {
#include "gl/GLXConstantList.inc"
};
constexpr ConstantCheck kEGLConstants[] = {
#include "gl/EGLConstantList.inc"
};
#undef KAVORI_CONSTANT

TEST(GLDeclarations, ConstantsHaveTheSystemValues) {
    for (const auto& list : {std::span<const ConstantCheck>(kGLConstants),
                             std::span<const ConstantCheck>(kGLXConstants),
                             std::span<const ConstantCheck>(kEGLConstants)})
        for (const ConstantCheck& constant : list)
            EXPECT_EQ(constant.Ours, constant.System) << constant.Name;
}

}  // namespace
