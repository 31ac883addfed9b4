/*
 * Defines the entry-point pointers and fills them by expanding the same lists twice, with
 * KAVORI_ENTRY first as a null definition and then as an assignment inside the Bind functions.
 */
#include "gl/GLEntryPoints.h"

namespace kavori {

#define KAVORI_ENTRY(ret, name, params) PFN_##name name = nullptr;
#include "gl/EGLEntryPoints.inc"
#include "gl/GLCoreEntryPoints.inc"
#include "gl/GLExtensionEntryPoints.inc"
#include "gl/GLUEntryPoints.inc"
#include "gl/GLXEntryPoints.inc"
#include "gl/GLXExtensionEntryPoints.inc"
#undef KAVORI_ENTRY

PFN_eglGetPlatformDisplayEXT eglGetPlatformDisplayEXT = nullptr;

// Expands inside functions whose parameters must be called lookup and source; glBegin becomes a
// call of lookup(source, "glBegin"), and a failed lookup overwrites an earlier pointer with null.
#define KAVORI_ENTRY(ret, name, params) \
    name = lookup ? reinterpret_cast<PFN_##name>(lookup(source, #name)) : nullptr;

void BindCoreEntryPoints(TEntryPointLookup lookup, void* source) {
#include "gl/GLCoreEntryPoints.inc"
}

void BindGLUEntryPoints(TEntryPointLookup lookup, void* source) {
#include "gl/GLUEntryPoints.inc"
}

void BindGLXEntryPoints(TEntryPointLookup lookup, void* source) {
#include "gl/GLXEntryPoints.inc"
}

void BindGLXExtensionEntries(TEntryPointLookup lookup, void* source) {
#include "gl/GLXExtensionEntryPoints.inc"
}

void BindGLExtensionEntries(TEntryPointLookup lookup, void* source) {
#include "gl/GLExtensionEntryPoints.inc"
}

void BindEGLEntryPoints(TEntryPointLookup lookup, void* source) {
#include "gl/EGLEntryPoints.inc"
    // Comes after the list, since it calls the eglGetProcAddress just bound there instead of
    // lookup.
    eglGetPlatformDisplayEXT = lookup && eglGetProcAddress
                                   ? reinterpret_cast<PFN_eglGetPlatformDisplayEXT>(
                                         eglGetProcAddress("eglGetPlatformDisplayEXT"))
                                   : nullptr;
}

#undef KAVORI_ENTRY

}  // namespace kavori
