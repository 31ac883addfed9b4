// The process-wide entry-point table: one function pointer per OpenGL, GLU, GLX and EGL entry
// point, named after it (glBegin, gluPerspective, glXMakeCurrent, eglInitialize, ...), with a
// function-pointer type PFN_<name>. Every entry is empty (null) until bound; an entry point a
// library does not provide stays empty. The lists live in the *EntryPoints.inc files.
#pragma once

#include "gl/GLTypes.h"

KAVORI_EXPORT_BEGIN
namespace kavori {

#define KAVORI_ENTRY(ret, name, params) \
    using PFN_##name = ret(*) params;   \
    extern PFN_##name name;
#include "gl/EGLEntryPoints.inc"
#include "gl/GLCoreEntryPoints.inc"
#include "gl/GLExtensionEntryPoints.inc"
#include "gl/GLUEntryPoints.inc"
#include "gl/GLXEntryPoints.inc"
#include "gl/GLXExtensionEntryPoints.inc"
#include "platform/Export.h"
KAVORI_ENTRY(EGLDisplay, eglGetPlatformDisplayEXT, (EGLenum, void*, const EGLint*))
#undef KAVORI_ENTRY

// Finds an entry point by name in the given source (a library handle, or none for the
// context-dependent resolvers); null when it is not there.
using TEntryPointLookup = void* (*)(void* source, const char* name);

// Each binds one group of entries through lookup, or empties it when lookup is null.
void BindCoreEntryPoints(TEntryPointLookup lookup, void* source);      // OpenGL 1.1, 1.2
void BindGLUEntryPoints(TEntryPointLookup lookup, void* source);       // GLU 1.2 (+ NURBS ext)
void BindGLXEntryPoints(TEntryPointLookup lookup, void* source);       // GLX 1.0 to 1.4
void BindGLXExtensionEntries(TEntryPointLookup lookup, void* source);  // GLX extensions
void BindGLExtensionEntries(TEntryPointLookup lookup, void* source);   // OpenGL extensions
void BindEGLEntryPoints(TEntryPointLookup lookup, void* source);       // EGL 1.4

}  // namespace kavori
KAVORI_EXPORT_END
