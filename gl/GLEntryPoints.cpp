#include "GLEntryPoints.h"

namespace kavori {

#define KAVORI_ENTRY(ret, name, params) PFN_##name name = nullptr;
#include "GLCoreEntryPoints.inc"
#include "GLUEntryPoints.inc"
#include "GLXEntryPoints.inc"
#include "GLXExtensionEntryPoints.inc"
#include "GLExtensionEntryPoints.inc"
#include "EGLEntryPoints.inc"
#undef KAVORI_ENTRY

PFN_eglGetPlatformDisplayEXT eglGetPlatformDisplayEXT = nullptr;

#define KAVORI_ENTRY(ret, name, params) \
    name = lookup ? reinterpret_cast<PFN_##name>(lookup(source, #name)) : nullptr;

void BindCoreEntryPoints(TEntryPointLookup lookup, void* source) {
#include "GLCoreEntryPoints.inc"
}

void BindGLUEntryPoints(TEntryPointLookup lookup, void* source) {
#include "GLUEntryPoints.inc"
}

void BindGLXEntryPoints(TEntryPointLookup lookup, void* source) {
#include "GLXEntryPoints.inc"
}

void BindGLXExtensionEntries(TEntryPointLookup lookup, void* source) {
#include "GLXExtensionEntryPoints.inc"
}

void BindGLExtensionEntries(TEntryPointLookup lookup, void* source) {
#include "GLExtensionEntryPoints.inc"
}

void BindEGLEntryPoints(TEntryPointLookup lookup, void* source) {
#include "EGLEntryPoints.inc"
    eglGetPlatformDisplayEXT =
        lookup && eglGetProcAddress ? reinterpret_cast<PFN_eglGetPlatformDisplayEXT>(eglGetProcAddress("eglGetPlatformDisplayEXT"))
                                    : nullptr;
}

#undef KAVORI_ENTRY

}  // namespace kavori
