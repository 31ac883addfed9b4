// The OpenGL binding: loads the OpenGL and GLU libraries at run time, fills the entry-point
// table (GLEntryPoints.h), resolves the extension entry points once a context is current and
// turns the driver's version and extension strings into process-wide capability flags. The
// rest of the engine calls OpenGL only through the table and tests only these flags.
//
// Floating-point exceptions: SSE, which all floating-point code here uses, masks every
// exception by default, so unit start-up has no control word to set.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "gl/GLConstants.h"
#include "gl/GLEntryPoints.h"
#include "gl/GLTypes.h"

KAVORI_EXPORT_BEGIN
namespace kavori {

// Version flags; false until detection.
extern bool GL_VERSION_1_0, GL_VERSION_1_1, GL_VERSION_1_2;
extern bool GLU_VERSION_1_1, GLU_VERSION_1_2, GLU_VERSION_1_3;
extern bool GLX_VERSION_1_3, GLX_VERSION_1_4;

// Extension flags, each named after its extension; false until detection.
#define KAVORI_FLAG(name) extern bool name;
#include "gl/EGLExtensionFlagList.inc"
#include "gl/GLExtensionFlagList.inc"
#include "gl/GLUExtensionFlagList.inc"
#include "gl/GLXExtensionFlagList.inc"
#include "platform/Export.h"
#undef KAVORI_FLAG

// One extension flag and the name it is tested under.
struct TCapabilityFlag {
    const char* Name;
    bool* Flag;
};

// The flags of each extension list, in the order they are tested.
std::span<const TCapabilityFlag> GLExtensionFlags();
std::span<const TCapabilityFlag> GLUExtensionFlags();
std::span<const TCapabilityFlag> GLXExtensionFlags();
std::span<const TCapabilityFlag> EGLExtensionFlags();

// The window-system binding of the current context; it selects the extension resolver
// (glXGetProcAddressARB or eglGetProcAddress) and the window-system extension list. The
// context layer sets it before binding extensions for a context; GLX at start.
enum TGLWindowSystem : uint8_t { wsGLX, wsEGL };
void SetWindowSystem(TGLWindowSystem windowSystem);
TGLWindowSystem WindowSystem();

// Loads both libraries unless they are loaded already. False when either cannot be loaded;
// nothing is raised and a later call tries again.
bool LoadOpenGL();
// Unloads, then loads the two libraries by name and binds the core entry points (OpenGL 1.1,
// 1.2, GLU 1.2, GLX). When either fails, releases the other and returns false.
bool LoadOpenGLLibraries(const char* glName, const char* gluName);
// Releases both libraries and empties the entry-point table and the capability flags, so that
// nothing can call into a released library.
void UnloadOpenGL();
bool OpenGLLoaded();
// The loader's text for the last failed load (empty after a successful one).
const std::string& LastOpenGLLoadError();

// Loads the EGL library (on first use) and binds its entry points. False when it is missing.
bool LoadEGL();
void UnloadEGL();

// Resolve the extension entry points through the current window system's resolver; need a
// current context. BindExtensionEntryPoints also binds the window-system ones.
void BindExtensionEntryPoints();
void BindWindowSystemExtensionEntryPoints();

// Set the flags from the current context's strings; need a current context.
// DetectCapabilities also runs DetectWindowSystemCapabilities.
void DetectCapabilities();
void DetectWindowSystemCapabilities();

// The numbers on both sides of the first "." of a version text; (0, 0) when they are missing.
void SplitVersionString(std::string_view text, int& major, int& minor);

// True when name occurs in list as a whole, space-separated entry.
bool ExtensionListed(std::string_view name, std::string_view list);

// Unit shut-down: unloads the libraries.
void FinalizeOpenGL12();

}  // namespace kavori
KAVORI_EXPORT_END
