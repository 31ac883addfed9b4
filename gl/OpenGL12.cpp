/*
 * Loads the OpenGL, GLU and EGL libraries with dlopen, fills the entry-point table from them and
 * derives the capability flags from the driver's strings. The order matters: a library is loaded
 * first, then a context is made current, then the extension entries are bound, and last the
 * capabilities are detected. The library handles, the window system and the flags are process-wide
 * and carry no locking here. The window system chosen by SetWindowSystem decides which resolver is
 * used and which of the GLX or EGL flags are filled, the other set being cleared.
 */
#include "gl/OpenGL12.h"

#include <X11/Xlib.h>
#include <dlfcn.h>

#include <cctype>
#include <charconv>

#include "gl/GLStrings.h"

namespace kavori {

bool GL_VERSION_1_0 = false, GL_VERSION_1_1 = false, GL_VERSION_1_2 = false;
bool GLU_VERSION_1_1 = false, GLU_VERSION_1_2 = false, GLU_VERSION_1_3 = false;
bool GLX_VERSION_1_3 = false, GLX_VERSION_1_4 = false;

// Each list is included twice: here to define one bool per extension, and further down to build
// the table that pairs the bool with its name. An extension added to a list therefore gets both.
#define KAVORI_FLAG(name) bool name = false;
#include "gl/EGLExtensionFlagList.inc"
#include "gl/GLExtensionFlagList.inc"
#include "gl/GLUExtensionFlagList.inc"
#include "gl/GLXExtensionFlagList.inc"
#undef KAVORI_FLAG

namespace {

// The flag's identifier is turned into the text that is searched for in the driver's list, so it
// must be spelled exactly like the extension.
#define KAVORI_FLAG(name) TCapabilityFlag{#name, &name},
constexpr TCapabilityFlag kGLFlags[] = {
#include "gl/GLExtensionFlagList.inc"
};
constexpr TCapabilityFlag kGLUFlags[] = {
#include "gl/GLUExtensionFlagList.inc"
};
constexpr TCapabilityFlag kGLXFlags[] = {
#include "gl/GLXExtensionFlagList.inc"
};
constexpr TCapabilityFlag kEGLFlags[] = {
#include "gl/EGLExtensionFlagList.inc"
};
#undef KAVORI_FLAG

void* gGLLibrary = nullptr;
void* gGLULibrary = nullptr;
void* gEGLLibrary = nullptr;
std::string gLastLoadError;
TGLWindowSystem gWindowSystem = wsGLX;

void* LibrarySymbol(void* library, const char* name) { return dlsym(library, name); }

// The unused first parameter keeps the signature that LibrarySymbol has, so either can serve as a
// lookup. GLX may return a non-null address even for a function the driver does not support, so a
// bound entry does not prove that its extension exists; the flag does.
void* GLXProcedure(void*, const char* name) {
    const auto* text = reinterpret_cast<const GLubyte*>(name);
    if (glXGetProcAddressARB) return reinterpret_cast<void*>(glXGetProcAddressARB(text));
    return glXGetProcAddress ? reinterpret_cast<void*>(glXGetProcAddress(text)) : nullptr;
}

void* EGLProcedure(void*, const char* name) {
    return eglGetProcAddress ? reinterpret_cast<void*>(eglGetProcAddress(name)) : nullptr;
}

TEntryPointLookup ExtensionResolver() {
    return gWindowSystem == wsEGL ? EGLProcedure : GLXProcedure;
}

// The OpenGL libraries stay mapped once loaded (closing them only drops the handle): the
// drivers they load keep threads and exit handlers of their own that must not outlive their
// code, and what the drivers allocate stays attributable to them until the process ends.
constexpr int kLibraryFlags = RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE;

// Opens a library, remembering the loader's message when it cannot. An empty name is refused:
// the loader would hand out the program itself.
void* OpenLibrary(const char* name) {
    if (!name || !*name) {
        if (gLastLoadError.empty()) gLastLoadError = "empty library name";
        return nullptr;
    }
    void* library = dlopen(name, kLibraryFlags);
    // Only the first failure is kept. When both libraries are missing, the message is about the
    // OpenGL one, which is opened first.
    if (!library && gLastLoadError.empty()) {
        // dlerror clears its message once read and owns the text, so it is called once and the
        // result is copied into a string.
        const char* message = dlerror();
        gLastLoadError = message ? message : name;
    }
    return library;
}

void CloseLibrary(void*& library) {
    if (library) dlclose(library);
    library = nullptr;
}

std::string_view StringOrEmpty(const void* text) {
    return text ? std::string_view(static_cast<const char*>(text)) : std::string_view();
}

// Every flag in the table is written, true or false, so nothing detected for an earlier context
// survives. ClearFlags relies on this by passing an empty list, in which no name is found.
void SetFlags(std::span<const TCapabilityFlag> flags, std::string_view list) {
    for (const TCapabilityFlag& flag : flags) *flag.Flag = ExtensionListed(flag.Name, list);
}

void ClearFlags(std::span<const TCapabilityFlag> flags) { SetFlags(flags, {}); }

// The minor number counts only when the major numbers are equal: 2.0 is at least 1.2, while 1.1 is
// not.
bool AtLeast(int major, int minor, int wantedMajor, int wantedMinor) {
    return major > wantedMajor || (major == wantedMajor && minor >= wantedMinor);
}

void ClearCapabilities() {
    GL_VERSION_1_0 = GL_VERSION_1_1 = GL_VERSION_1_2 = false;
    GLU_VERSION_1_1 = GLU_VERSION_1_2 = GLU_VERSION_1_3 = false;
    GLX_VERSION_1_3 = GLX_VERSION_1_4 = false;
    for (auto flags :
         {GLExtensionFlags(), GLUExtensionFlags(), GLXExtensionFlags(), EGLExtensionFlags()})
        ClearFlags(flags);
}

// glGetString returns null without a current context. The version then reads as 0.0, which leaves
// the 1.1 and 1.2 flags false, but the 1.0 flag is set regardless.
void DetectGLVersion() {
    int major, minor;
    SplitVersionString(StringOrEmpty(glGetString(GL_VERSION)), major, minor);
    GL_VERSION_1_0 = true;
    GL_VERSION_1_1 = AtLeast(major, minor, 1, 1);
    GL_VERSION_1_2 = AtLeast(major, minor, 1, 2);
}

void DetectGLU() {
    if (!gluGetString) {
        GLU_VERSION_1_1 = GLU_VERSION_1_2 = GLU_VERSION_1_3 = false;
        ClearFlags(GLUExtensionFlags());
        return;
    }
    int major, minor;
    SplitVersionString(StringOrEmpty(gluGetString(GLU_VERSION)), major, minor);
    GLU_VERSION_1_1 = true;
    GLU_VERSION_1_2 = AtLeast(major, minor, 1, 2);
    GLU_VERSION_1_3 = AtLeast(major, minor, 1, 3);
    SetFlags(GLUExtensionFlags(), StringOrEmpty(gluGetString(GLU_EXTENSIONS)));
}

// The GLX extensions of the screen the current context lives on; empty without a context.
std::string_view CurrentGLXExtensions() {
    Display* display = glXGetCurrentDisplay ? glXGetCurrentDisplay() : nullptr;
    GLXContext context = glXGetCurrentContext ? glXGetCurrentContext() : nullptr;
    if (!display || !context || !glXQueryExtensionsString) return {};
    // The default screen is only a fallback. glXQueryContext replaces it with the context's own
    // screen, whose extension list may differ on a display with several screens.
    int screen = DefaultScreen(display);
    if (glXQueryContext) glXQueryContext(display, context, GLX_SCREEN, &screen);
    return StringOrEmpty(glXQueryExtensionsString(display, screen));
}

void DetectGLX() {
    Display* display = glXGetCurrentDisplay ? glXGetCurrentDisplay() : nullptr;
    int major = 0, minor = 0;
    // Without a display or a successful query, the version counts as 0.0, so both version flags
    // below become false.
    if (!display || !glXQueryVersion || !glXQueryVersion(display, &major, &minor))
        major = minor = 0;
    GLX_VERSION_1_3 = AtLeast(major, minor, 1, 3);
    GLX_VERSION_1_4 = AtLeast(major, minor, 1, 4);
    SetFlags(GLXExtensionFlags(), CurrentGLXExtensions());
}

void DetectEGL() {
    EGLDisplay display = eglGetCurrentDisplay ? eglGetCurrentDisplay() : EGL_NO_DISPLAY;
    // The display is tested first because EGL_NO_DISPLAY does not stand for an ordinary display in
    // eglQueryString: it asks for client extensions or is an error.
    const bool queryable = display != EGL_NO_DISPLAY && eglQueryString;
    SetFlags(EGLExtensionFlags(), queryable ? StringOrEmpty(eglQueryString(display, EGL_EXTENSIONS))
                                            : std::string_view());
}

// std::isspace is undefined for negative values, which a plain char can hold, hence the cast.
bool IsSeparator(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::span<const TCapabilityFlag> GLExtensionFlags() { return kGLFlags; }
std::span<const TCapabilityFlag> GLUExtensionFlags() { return kGLUFlags; }
std::span<const TCapabilityFlag> GLXExtensionFlags() { return kGLXFlags; }
std::span<const TCapabilityFlag> EGLExtensionFlags() { return kEGLFlags; }

void SetWindowSystem(TGLWindowSystem windowSystem) { gWindowSystem = windowSystem; }
TGLWindowSystem WindowSystem() { return gWindowSystem; }

bool LoadOpenGL() {
    if (OpenGLLoaded()) return true;
    return LoadOpenGLLibraries(glsOpenGLLibrary, glsGLULibrary);
}

bool LoadOpenGLLibraries(const char* glName, const char* gluName) {
    // Unloading first empties the table and the flags, so a failed load leaves the binding in the
    // unloaded state and not on the previous libraries.
    UnloadOpenGL();
    gLastLoadError.clear();
    gGLLibrary = OpenLibrary(glName);
    gGLULibrary = OpenLibrary(gluName);
    // The pair is kept or dropped as a whole. OpenGLLoaded tests both handles, and a later
    // LoadOpenGL starts afresh.
    if (!gGLLibrary || !gGLULibrary) {
        CloseLibrary(gGLLibrary);
        CloseLibrary(gGLULibrary);
        return false;
    }
    BindCoreEntryPoints(LibrarySymbol, gGLLibrary);
    BindGLXEntryPoints(LibrarySymbol, gGLLibrary);
    BindGLUEntryPoints(LibrarySymbol, gGLULibrary);
    return true;
}

void UnloadOpenGL() {
    // A null lookup empties the entries. This comes before the libraries are closed, so the table
    // never holds addresses from a released handle.
    BindCoreEntryPoints(nullptr, nullptr);
    BindGLXEntryPoints(nullptr, nullptr);
    BindGLUEntryPoints(nullptr, nullptr);
    BindGLExtensionEntries(nullptr, nullptr);
    BindGLXExtensionEntries(nullptr, nullptr);
    ClearCapabilities();
    CloseLibrary(gGLLibrary);
    CloseLibrary(gGLULibrary);
}

bool OpenGLLoaded() { return gGLLibrary && gGLULibrary; }
const std::string& LastOpenGLLoadError() { return gLastLoadError; }

bool LoadEGL() {
    if (gEGLLibrary) return true;
    // This calls dlopen directly and not OpenLibrary, so a missing EGL library leaves
    // LastOpenGLLoadError unchanged.
    gEGLLibrary = dlopen(glsEGLLibrary, kLibraryFlags);
    if (!gEGLLibrary) return false;
    BindEGLEntryPoints(LibrarySymbol, gEGLLibrary);
    return true;
}

void UnloadEGL() {
    BindEGLEntryPoints(nullptr, nullptr);
    CloseLibrary(gEGLLibrary);
}

void BindExtensionEntryPoints() {
    // Extension addresses come from the window system's resolver and not from dlsym, so
    // SetWindowSystem must have been called for the context before this.
    BindGLExtensionEntries(ExtensionResolver(), nullptr);
    BindWindowSystemExtensionEntryPoints();
}

void BindWindowSystemExtensionEntryPoints() {
    // Under EGL the null lookup empties the GLX extension entries, so none bound for an earlier
    // GLX context remains.
    BindGLXExtensionEntries(gWindowSystem == wsGLX ? GLXProcedure : nullptr, nullptr);
}

void DetectCapabilities() {
    DetectGLVersion();
    DetectGLU();
    SetFlags(GLExtensionFlags(), StringOrEmpty(glGetString ? glGetString(GL_EXTENSIONS) : nullptr));
    DetectWindowSystemCapabilities();
}

void DetectWindowSystemCapabilities() {
    if (gWindowSystem == wsGLX) {
        DetectGLX();
        // The flags of the window system not in use are cleared in both branches, so switching
        // between GLX and EGL leaves no stale ones set.
        ClearFlags(EGLExtensionFlags());
    } else {
        GLX_VERSION_1_3 = GLX_VERSION_1_4 = false;
        ClearFlags(GLXExtensionFlags());
        DetectEGL();
    }
}

// Finds the first dot and widens to the digits on either side. In "OpenGL ES 3.2" the dot is at
// index 11, giving 3 and 2; "4.6.0" gives 4 and 6, since the second number stops at the next dot.
void SplitVersionString(std::string_view text, int& major, int& minor) {
    major = minor = 0;
    const size_t dot = text.find('.');
    // A dot at either end of the text is refused here, which keeps the indexing on both sides of
    // it in range.
    if (dot == std::string_view::npos || dot == 0 || dot + 1 >= text.size()) return;
    if (!IsDigit(text[dot - 1]) || !IsDigit(text[dot + 1])) return;
    size_t first = dot;
    while (first > 0 && IsDigit(text[first - 1])) --first;
    size_t last = dot + 1;
    while (last < text.size() && IsDigit(text[last])) ++last;
    int parsedMajor = 0, parsedMinor = 0;
    const auto majorResult = std::from_chars(text.data() + first, text.data() + dot, parsedMajor);
    const auto minorResult =
        std::from_chars(text.data() + dot + 1, text.data() + last, parsedMinor);
    // Digits too many for an int make from_chars fail. The outputs are assigned only after both
    // numbers parse, so the result is (0, 0) and never half a version.
    if (majorResult.ec != std::errc() || minorResult.ec != std::errc()) return;
    major = parsedMajor;
    minor = parsedMinor;
}

// Compares whole entries, because extension names can be prefixes of others: "GL_EXT_texture" must
// not be found in a list that holds only "GL_EXT_texture3D".
bool ExtensionListed(std::string_view name, std::string_view list) {
    // A list that ends in a separator yields an empty last entry, which an empty name would match.
    if (name.empty()) return false;
    size_t position = 0;
    while (position < list.size()) {
        while (position < list.size() && IsSeparator(list[position])) ++position;
        size_t end = position;
        while (end < list.size() && !IsSeparator(list[end])) ++end;
        if (list.substr(position, end - position) == name) return true;
        position = end;
    }
    return false;
}

void FinalizeOpenGL12() {
    UnloadOpenGL();
    UnloadEGL();
}

}  // namespace kavori
