// The OpenGL, GLU, GLX and EGL constants the engine uses, declared from our own lists.
#pragma once

#include "gl/GLTypes.h"

KAVORI_EXPORT_BEGIN
namespace kavori {

#define KAVORI_CONSTANT(name, value) inline constexpr GLenum name = value;
#include "gl/GLConstantList.inc"
#undef KAVORI_CONSTANT

#define KAVORI_CONSTANT(name, value) inline constexpr int name = value;
#include "gl/GLXConstantList.inc"
#undef KAVORI_CONSTANT

#define KAVORI_CONSTANT(name, value) inline constexpr EGLint name = value;
#include "gl/EGLConstantList.inc"
#include "platform/Export.h"
#undef KAVORI_CONSTANT

inline constexpr EGLDisplay EGL_NO_DISPLAY = nullptr;
inline constexpr EGLContextHandle EGL_NO_CONTEXT = nullptr;
inline constexpr EGLSurface EGL_NO_SURFACE = nullptr;
inline constexpr EGLConfig EGL_NO_CONFIG_KHR = nullptr;

}  // namespace kavori
KAVORI_EXPORT_END
