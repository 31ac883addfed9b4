// The scalar and handle types of OpenGL, GLU, GLX and EGL as the engine declares them. The
// engine never includes a system GL, GLX or EGL header: these declarations, the constants of
// GLConstants.h and the entry points of GLEntryPoints.h are its whole view of those libraries.
// The X11 types are those of platform/XTypes.h, so that no engine header pulls Xlib in.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/Export.h"
#include "platform/XTypes.h"

KAVORI_EXPORT_BEGIN
namespace kavori {

// OpenGL
using GLenum = unsigned int;
using GLboolean = unsigned char;
using GLbitfield = unsigned int;
using GLvoid = void;
using GLbyte = signed char;
using GLshort = short;
using GLint = int;
using GLubyte = unsigned char;
using GLushort = unsigned short;
using GLuint = unsigned int;
using GLsizei = int;
using GLfloat = float;
using GLclampf = float;
using GLdouble = double;
using GLclampd = double;
using GLchar = char;
// Buffer-object sizes and offsets: signed and as wide as a pointer.
using GLsizeiptrARB = std::ptrdiff_t;
using GLintptrARB = std::ptrdiff_t;

// GLU: opaque objects and the untyped callback of the callback setters.
struct GLUquadric;
struct GLUtesselator;
struct GLUnurbs;
using GLUquadricObj = GLUquadric;
using GLUtriangulatorObj = GLUtesselator;
using GLUnurbsObj = GLUnurbs;
using TGLUCallback = void (*)();

// GLX
struct TGLXContextRecord;
struct TGLXFBConfigRecord;
using GLXContext = TGLXContextRecord*;
using GLXFBConfig = TGLXFBConfigRecord*;
using GLXContextID = XID;
using GLXDrawable = XID;
using GLXPixmap = XID;
using GLXWindow = XID;
using GLXPbuffer = XID;
using TGLXProcedure = void (*)();

// EGL
using EGLBoolean = unsigned int;
using EGLenum = unsigned int;
using EGLint = int32_t;
using EGLDisplay = void*;
using EGLConfig = void*;
// The EGL context type is named apart from the engine's EGLContext error class.
using EGLContextHandle = void*;
using EGLSurface = void*;
using EGLNativeDisplayType = void*;
using TEGLProcedure = void (*)();

}  // namespace kavori
KAVORI_EXPORT_END
