/*
 * Replaces the GL and GLU function pointers listed in kHooks with functions that turn each call
 * into text and hand it to the active recorder. The constructor installs one hook per table row
 * and the destructor puts the saved pointers back. In between, a call runs through Hook::Log,
 * which formats the arguments by the row's token string, records the text, then forwards to the
 * saved pointer or makes up a result. Hook state is static and gActive is a single global, so
 * recorders cannot overlap. Forwarding needs slots that were bound before the recorder was
 * constructed.
 */
#include "tests/support/GLRecorder.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <string_view>
#include <type_traits>

#include "gl/OpenGL12.h"

namespace kavori::test {

namespace {

// Set at the end of the constructor and cleared in the destructor. It is not thread-local, so
// hooked calls from different threads reach the same recorder.
GLRecorder* gActive = nullptr;
// What a GLU object handle points to while calls are only logged.
alignas(16) char gLogOnlyGLUObject[16];

// ---- argument text -------------------------------------------------------------------------

// The first name each value has in the constant list; a name without a vendor suffix wins
// over one with a suffix. Values below 16 are data (counts, booleans) rather than names.
const std::map<uint32_t, std::string_view>& EnumNames() {
    // Built on first use and kept. The views point at string literals made by the macro, so they
    // stay valid while the program runs.
    static const std::map<uint32_t, std::string_view> names = [] {
        std::map<uint32_t, std::string_view> table;
        auto suffixed = [](std::string_view name) {
            for (std::string_view suffix : {"_ARB", "_EXT", "_NV", "_SGIS", "_SGIX"})
                if (name.ends_with(suffix)) return true;
            return false;
        };
        auto add = [&](uint32_t value, std::string_view name) {
            // Bit masks share numbers with ordinary enumerants: GL_COLOR_BUFFER_BIT and GL_LIGHT0
            // are both 0x4000. Left in, a mask name listed first would be printed for a light.
            if (value < 16 || name.ends_with("_BIT") || name.ends_with("_BITS")) return;
            // emplace keeps an entry that is already there. Only a suffixed name gives way to a
            // plain one, so of GL_CLAMP_TO_EDGE_SGIS and GL_CLAMP_TO_EDGE, both 0x812F, the second
            // wins in either order, while between two plain names the first stays.
            auto [it, inserted] = table.emplace(value, name);
            if (!inserted && suffixed(it->second) && !suffixed(name)) it->second = name;
        };
#define KAVORI_CONSTANT(name, value) add(value, #name);
#include "gl/GLConstantList.inc"
#undef KAVORI_CONSTANT
        return table;
    }();
    return names;
}

// Pads to at least four digits, so 16 becomes 0x0010. The widest 64-bit value takes 19 bytes with
// its terminator and fits the buffer.
std::string Hex(uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%04llX", static_cast<unsigned long long>(value));
    return text;
}

// A value without a name is printed in decimal below 16 and in hexadecimal from there on: 3 gives
// "3", 16 gives "0x0010".
std::string EnumText(uint64_t value) {
    const auto& names = EnumNames();
    if (auto it = names.find(static_cast<uint32_t>(value)); it != names.end())
        return std::string(it->second);
    return value < 16 ? std::to_string(value) : Hex(value);
}

// The array index is the enumerant itself, from 0 for GL_POINTS to 9 for GL_POLYGON, so the order
// of the names must not change. The modes need their own table because EnumNames drops values
// below 16.
std::string PrimitiveText(uint64_t value) {
    static constexpr const char* kModes[] = {
        "GL_POINTS",         "GL_LINES",        "GL_LINE_LOOP", "GL_LINE_STRIP", "GL_TRIANGLES",
        "GL_TRIANGLE_STRIP", "GL_TRIANGLE_FAN", "GL_QUADS",     "GL_QUAD_STRIP", "GL_POLYGON"};
    return value < std::size(kModes) ? kModes[value] : EnumText(value);
}

// EnumText would print 0 and 1 as plain numbers; here glBlendFunc(1, 0) is logged as
// glBlendFunc(GL_ONE, GL_ZERO).
std::string BlendFactorText(uint64_t value) {
    if (value == GL_ZERO) return "GL_ZERO";
    if (value == GL_ONE) return "GL_ONE";
    return EnumText(value);
}

using BitNames = std::vector<std::pair<uint32_t, std::string_view>>;

// The names of the set bits joined by '|', in the order of the list; bits without a name in
// hexadecimal at the end.
std::string BitNamesText(uint64_t value, const BitNames& names) {
    std::string text;
    for (const auto& [bit, name] : names) {
        if (!(value & bit)) continue;
        if (!text.empty()) text += '|';
        text += name;
        // Clearing the bit leaves only unnamed bits for the end, and keeps a second name of the
        // same bit from being printed.
        value &= ~uint64_t(bit);
    }
    // A zero mask arrives here with empty text and becomes 0x0000, so the argument is never blank.
    if (value != 0 || text.empty()) {
        if (!text.empty()) text += '|';
        text += Hex(value);
    }
    return text;
}

std::string MaskText(uint64_t value) {
    // Limited to the buffer bits and three attribute groups; other bits come out in hexadecimal.
    // GL_COLOR_BUFFER_BIT together with bit 1 gives "GL_COLOR_BUFFER_BIT|0x0001".
    static const BitNames bits = [] {
        BitNames list;
#define KAVORI_CONSTANT(name, value)                                                              \
    if (std::string_view(#name).ends_with("_BUFFER_BIT") ||                                       \
        std::string_view(#name) == "GL_ENABLE_BIT" ||                                             \
        std::string_view(#name) == "GL_LIGHTING_BIT" || std::string_view(#name) == "GL_LINE_BIT") \
        list.emplace_back(value, #name);
#include "gl/GLConstantList.inc"
#undef KAVORI_CONSTANT
        return list;
    }();
    return BitNamesText(value, bits);
}

// The attribute groups of glPushAttrib by name, "|"-joined in the order of their bits.
std::string AttributeMaskText(uint64_t value) {
    // The client groups are left out because they reuse the numbers of server groups:
    // GL_CLIENT_PIXEL_STORE_BIT and GL_CURRENT_BIT are both 1, and the name listed first would
    // win.
    static const BitNames groups = [] {
        BitNames list;
#define KAVORI_CONSTANT(name, value)                        \
    if (std::string_view(#name).ends_with("_BIT") &&        \
        !std::string_view(#name).starts_with("GL_CLIENT_")) \
        list.emplace_back(value, #name);
#include "gl/GLConstantList.inc"
#undef KAVORI_CONSTANT
        return list;
    }();
    return BitNamesText(value, groups);
}

// %g gives up to six significant digits and drops trailing zeros, so 1.0 is "1" and a float 0.1,
// widened to double, still reads "0.1". Differences beyond the sixth digit do not show in the log.
std::string FloatText(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// The number of values a light, material, fog, texture-environment or texture-generation
// parameter array holds.
int ParameterCount(uint64_t name) {
    // Names outside the list count as one value, which suits scalars such as GL_SPOT_EXPONENT. A
    // further vector parameter logged through a '*' token has to be added here, or only its first
    // element is printed.
    switch (name) {
        case GL_AMBIENT:
        case GL_DIFFUSE:
        case GL_SPECULAR:
        case GL_POSITION:
        case GL_EMISSION:
        case GL_AMBIENT_AND_DIFFUSE:
        case GL_FOG_COLOR:
        case GL_TEXTURE_ENV_COLOR:
        case GL_LIGHT_MODEL_AMBIENT:
        case GL_OBJECT_PLANE:
        case GL_EYE_PLANE:
        case GL_TEXTURE_BORDER_COLOR:
            return 4;
        case GL_SPOT_DIRECTION:
        case GL_COLOR_INDEXES:
            return 3;
        default:
            return 1;
    }
}

// One argument as the formatter sees it.
struct Argument {
    // MakeArgument fills just one of Bits, Real and Pointer, and the token decides which one is
    // read. A token of the wrong kind therefore prints the zero or null default of another field.
    uint64_t Bits = 0;  // integers (two's complement for signed ones)
    bool Signed = false;
    double Real = 0;
    const void* Pointer = nullptr;
};

// Sorts the value by its static type. Signed integers are sign-extended to 64 bits, so IntegerText
// can turn them back: -1 is stored as all ones and printed as "-1". Callbacks arrive as function
// pointers, which static_cast would not convert to void*, hence the reinterpret_cast.
template <class T>
Argument MakeArgument(T value) {
    Argument argument;
    if constexpr (std::is_pointer_v<T>)
        argument.Pointer = reinterpret_cast<const void*>(value);
    else if constexpr (std::is_floating_point_v<T>)
        argument.Real = value;
    else {
        argument.Bits = static_cast<uint64_t>(value);
        argument.Signed = std::is_signed_v<T>;
    }
    return argument;
}

// Reads the elements while the call is being recorded, so later changes to the caller's array do
// not alter the log. A pointer other than null must have at least count readable elements.
template <class T>
std::string ArrayText(const void* data, int count) {
    if (!data) return "null";
    const T* values = static_cast<const T*>(data);
    std::string text = "[";
    for (int i = 0; i < count; ++i) {
        if (i) text += ", ";
        if constexpr (std::is_floating_point_v<T>)
            text += FloatText(values[i]);
        else
            text += std::to_string(values[i]);
    }
    return text + "]";
}

std::string IntegerText(const Argument& a) {
    return a.Signed ? std::to_string(static_cast<int64_t>(a.Bits)) : std::to_string(a.Bits);
}

// Limits only counts taken from a call's own arguments: deleting 100 buffers logs the first 64
// names. Counts written as digits in the token string are not cut.
constexpr int64_t kMaxArrayText = 64;

// The count of an array token: digits, '*' (from the preceding parameter name) or '#' (the
// preceding integer argument).
int ArrayCount(std::string_view& tokens, const Argument* previous) {
    if (!tokens.empty() && (tokens.front() == '*' || tokens.front() == '#')) {
        const char kind = tokens.front();
        tokens.remove_prefix(1);
        // An array that comes first in its call has no argument to take its size from, so no
        // element is read.
        if (!previous) return 0;
        if (kind == '*') return ParameterCount(previous->Bits);
        const auto count = static_cast<int64_t>(previous->Bits);
        return count < 0 ? 0 : static_cast<int>(std::min<int64_t>(count, kMaxArrayText));
    }
    // For "F16" the count goes from 1 to 1 * 10 + 6 = 16. An array token without a count gives 0
    // and prints as "[]".
    int count = 0;
    while (!tokens.empty() && tokens.front() >= '0' && tokens.front() <= '9') {
        count = count * 10 + (tokens.front() - '0');
        tokens.remove_prefix(1);
    }
    return count;
}

// Formats one argument by the next token of tokens (the token is consumed).
std::string ArgumentText(std::string_view& tokens, const Argument& a, const Argument* previous) {
    // Relies on Install having checked that there is one letter per parameter; front() on an empty
    // view is undefined.
    const char token = tokens.front();
    tokens.remove_prefix(1);
    switch (token) {
        case 'e':
            // The mask undoes the sign extension of enumerants passed as GLint: -1 prints as
            // 0xFFFFFFFF instead of sixteen digits.
            return EnumText(a.Bits & 0xFFFFFFFFu);
        case 'm':
            return PrimitiveText(a.Bits);
        case 'k':
            return BlendFactorText(a.Bits);
        case 'x':
            return MaskText(a.Bits & 0xFFFFFFFFu);
        case 'a':
            return AttributeMaskText(a.Bits & 0xFFFFFFFFu);
        case 'b':
            return a.Bits ? "GL_TRUE" : "GL_FALSE";
        case 'i':
            return IntegerText(a);
        case 'f':
            return FloatText(a.Real);
        case 'p':
            return a.Pointer ? "ptr" : "null";
        case 'F':
            // ArrayCount runs before ArrayText looks at the pointer, so the count is consumed even
            // for null and the next token still lines up.
            return ArrayText<GLfloat>(a.Pointer, ArrayCount(tokens, previous));
        case 'D':
            return ArrayText<GLdouble>(a.Pointer, ArrayCount(tokens, previous));
        case 'I':
            return ArrayText<GLint>(a.Pointer, ArrayCount(tokens, previous));
        case 'U':
            return ArrayText<GLuint>(a.Pointer, ArrayCount(tokens, previous));
        default:
            throw std::logic_error(std::string("GL recorder: unknown argument token ") + token);
    }
}

// Walks tokens and arguments in step. For glLightfv with "eeF*", the two e tokens print GL_LIGHT0
// and GL_POSITION, then F* looks back at GL_POSITION, takes four values and gives
// "glLightfv(GL_LIGHT0, GL_POSITION, [0, 0, 1, 0])".
std::string CallText(const char* name, std::string_view tokens,
                     std::initializer_list<Argument> arguments) {
    std::string text = std::string(name) + "(";
    const Argument* previous = nullptr;
    for (const Argument& argument : arguments) {
        if (previous) text += ", ";
        text += ArgumentText(tokens, argument, previous);
        previous = &argument;
    }
    return text + ")";
}

// Only letters stand for parameters; digits, '*' and '#' belong to the array token before them.
// "eeF*" counts as 3 and "F16" as 1.
size_t TokenCount(std::string_view tokens) {
    size_t count = 0;
    for (char c : tokens) count += (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    return count;
}

// ---- hooks ---------------------------------------------------------------------------------

template <auto* Slot, class Function>
struct Hook;

// Splits the pointer type into result and parameters, so that Log has the signature the slot
// expects. A plain function pointer carries no state, so the saved pointer, name and tokens are
// statics. They are separate for each slot, even among slots of one type, because the slot's
// address is a template argument.
template <auto* Slot, class R, class... A>
struct Hook<Slot, R (*)(A...)> {
    static inline R (*Saved)(A...) = nullptr;
    static inline const char* Name = nullptr;
    static inline const char* Tokens = nullptr;

    static R Log(A... args) {
        // Must not be null here: the constructor sets gActive right after installing the hooks,
        // and the destructor removes the hooks before clearing it.
        GLRecorder* recorder = GLRecorder::Active();
        // Recorded before forwarding, so arrays are logged as the caller passed them and the call
        // is in the log even if the driver does not return.
        recorder->Record(CallText(Name, Tokens, {MakeArgument(args)...}));
        // A slot that was null at installation has nothing to forward to, so even a forwarding
        // recorder answers it as in log-only mode.
        if (recorder->Forwarding() && Saved) return Saved(args...);
        // Only the buffer-name generator hands out names; glGenTextures and its kind have the
        // same type, so the slot is told apart at run time.
        if constexpr (std::is_same_v<decltype(Slot), decltype(&kavori::glGenBuffersARB)>)
            if (Slot == &kavori::glGenBuffersARB) HandOutNames(*recorder, args...);
        return LogOnlyResult();
    }
    // Names the code under test can bind and delete again through the (logged) buffer calls.
    static void HandOutNames(GLRecorder& recorder, GLsizei count, GLuint* names) {
        // A null array or a count of zero or less uses up no names.
        for (GLsizei i = 0; names && i < count; ++i) names[i] = recorder.NewName();
    }
    // Functions that create GLU objects give a handle the code under test can pass on to the
    // other (logged) GLU calls; every other function gives zero.
    static R LogOnlyResult() {
        // All handles share one address, so they can be passed on but not told apart. Zero
        // elsewhere makes glGetError report GL_NO_ERROR, which ends a loop that drains errors,
        // while glGetString gives null and glGenLists 0. R() is also valid when R is void.
        if constexpr (std::is_same_v<R, GLUquadric*> || std::is_same_v<R, GLUtesselator*> ||
                      std::is_same_v<R, GLUnurbs*>)
            return reinterpret_cast<R>(&gLogOnlyGLUObject);
        else
            return R();
    }
    static void Install(const char* name, const char* tokens) {
        // Checked before the slot is touched, so a throw leaves this slot as it was and the
        // constructor has only the earlier hooks to undo.
        if (TokenCount(tokens) != sizeof...(A))
            throw std::logic_error(std::string("GL recorder: wrong argument tokens for ") + name);
        Name = name;
        Tokens = tokens;
        // Must be read before the slot is overwritten, or Saved would be Log itself and a
        // forwarded call would recurse without end. Rebinding entry points while a recorder lives
        // would replace the hooks, and Restore would then bring back the older pointers.
        Saved = *Slot;
        *Slot = &Log;
    }
    static void Restore() { *Slot = Saved; }
};

// Gives hooks of different signatures one row type, so the constructor and destructor can loop
// over them.
struct HookEntry {
    const char* Name;
    const char* Tokens;
    void (*Install)(const char*, const char*);
    void (*Restore)();
};

// The name supplies the logged text, the slot and its PFN_ type, so these cannot drift apart. The
// expansion ends in a comma, which is why the rows below follow one another without separators.
#define KAVORI_RECORD(name, tokens)                                             \
    HookEntry{#name, tokens, &Hook<&kavori::name, kavori::PFN_##name>::Install, \
              &Hook<&kavori::name, kavori::PFN_##name>::Restore},

// The recorded entry points, one line each: name and one argument token per parameter
// (e enum, m primitive, k blend factor, x bit mask, a attribute mask, b boolean, i integer, f
// float, p pointer, F/D/I/U array of floats/doubles/ints/uints with a count: digits, * from the
// preceding parameter name, # from the preceding integer).
const HookEntry kHooks[] = {
    // capabilities and client state
    KAVORI_RECORD(glEnable, "e") KAVORI_RECORD(glDisable, "e") KAVORI_RECORD(glIsEnabled, "e")
        KAVORI_RECORD(glEnableClientState, "e") KAVORI_RECORD(glDisableClientState, "e")
            KAVORI_RECORD(glPushAttrib, "a") KAVORI_RECORD(glPopAttrib, "")
                KAVORI_RECORD(glHint, "ee") KAVORI_RECORD(glGetError, "")
                    KAVORI_RECORD(glGetString, "e") KAVORI_RECORD(glGetIntegerv, "ep")
                        KAVORI_RECORD(glGetFloatv, "ep") KAVORI_RECORD(glGetDoublev, "ep")
                            KAVORI_RECORD(glFlush, "") KAVORI_RECORD(glFinish, "")
    // matrices and viewport
    KAVORI_RECORD(glMatrixMode, "e") KAVORI_RECORD(glLoadIdentity, "")
        KAVORI_RECORD(glLoadMatrixf, "F16") KAVORI_RECORD(glLoadMatrixd, "D16")
            KAVORI_RECORD(glMultMatrixf, "F16") KAVORI_RECORD(glMultMatrixd, "D16")
                KAVORI_RECORD(glLoadTransposeMatrixfARB, "F16") KAVORI_RECORD(glPushMatrix, "")
                    KAVORI_RECORD(glPopMatrix, "") KAVORI_RECORD(glTranslatef, "fff") KAVORI_RECORD(
                        glTranslated, "fff") KAVORI_RECORD(glRotatef, "ffff")
                        KAVORI_RECORD(glRotated, "ffff") KAVORI_RECORD(glScalef, "fff")
                            KAVORI_RECORD(glScaled, "fff") KAVORI_RECORD(glFrustum, "ffffff")
                                KAVORI_RECORD(glOrtho, "ffffff") KAVORI_RECORD(glViewport, "iiii")
                                    KAVORI_RECORD(glScissor, "iiii")
                                        KAVORI_RECORD(gluPerspective, "ffff")
                                            KAVORI_RECORD(gluLookAt, "fffffffff")
                                                KAVORI_RECORD(gluOrtho2D, "ffff")
    // lights and materials
    KAVORI_RECORD(glLightf, "eef") KAVORI_RECORD(glLightfv, "eeF*") KAVORI_RECORD(glLighti, "eei")
        KAVORI_RECORD(glLightiv, "eeI*") KAVORI_RECORD(glLightModelf, "ef")
            KAVORI_RECORD(glLightModelfv, "eF*") KAVORI_RECORD(glLightModeli, "ei")
                KAVORI_RECORD(glMaterialf, "eef") KAVORI_RECORD(glMaterialfv, "eeF*")
                    KAVORI_RECORD(glMateriali, "eei") KAVORI_RECORD(glColorMaterial, "ee")
                        KAVORI_RECORD(glShadeModel, "e")
    // geometry
    KAVORI_RECORD(glBegin, "m") KAVORI_RECORD(glEnd, "") KAVORI_RECORD(
        glVertex2f, "ff") KAVORI_RECORD(glVertex2fv, "F2") KAVORI_RECORD(glVertex3f, "fff")
        KAVORI_RECORD(glVertex3fv, "F3") KAVORI_RECORD(glVertex4f, "ffff") KAVORI_RECORD(
            glVertex4fv, "F4") KAVORI_RECORD(glNormal3f, "fff") KAVORI_RECORD(glNormal3fv, "F3")
            KAVORI_RECORD(glColor3f, "fff") KAVORI_RECORD(glColor3fv, "F3") KAVORI_RECORD(
                glColor4f, "ffff") KAVORI_RECORD(glColor4fv, "F4") KAVORI_RECORD(glTexCoord2f, "ff")
                KAVORI_RECORD(glTexCoord2fv, "F2") KAVORI_RECORD(glTexCoord3f, "fff") KAVORI_RECORD(
                    glTexCoord3fv, "F3") KAVORI_RECORD(glTexCoord4f, "ffff")
                    KAVORI_RECORD(glTexCoord4fv, "F4") KAVORI_RECORD(glVertexPointer, "ieip")
                        KAVORI_RECORD(glNormalPointer, "eip") KAVORI_RECORD(
                            glTexCoordPointer, "ieip") KAVORI_RECORD(glDrawArrays, "mii")
                            KAVORI_RECORD(glDrawElements, "miep") KAVORI_RECORD(
                                glEvalMesh2, "eiiii") KAVORI_RECORD(glMapGrid2f, "iffiff")
                                KAVORI_RECORD(glMap2f, "effiiffiip") KAVORI_RECORD(glLineWidth, "f")
                                    KAVORI_RECORD(glLineStipple, "ii")
                                        KAVORI_RECORD(glPointSize, "f")
    // multitexturing
    KAVORI_RECORD(glActiveTextureARB, "e") KAVORI_RECORD(glClientActiveTextureARB, "e")
        KAVORI_RECORD(glMultiTexCoord2fARB, "eff") KAVORI_RECORD(glMultiTexCoord2fvARB, "eF2")
            KAVORI_RECORD(glMultiTexCoord3fARB, "efff") KAVORI_RECORD(glMultiTexCoord3fvARB, "eF3")
                KAVORI_RECORD(glMultiTexCoord4fARB, "effff")
                    KAVORI_RECORD(glMultiTexCoord4fvARB, "eF4")
    // vertex buffers and the arrays they feed
    KAVORI_RECORD(glGenBuffersARB, "ip") KAVORI_RECORD(glDeleteBuffersARB, "iU#")
        KAVORI_RECORD(glBindBufferARB, "ei") KAVORI_RECORD(glIsBufferARB, "i")
            KAVORI_RECORD(glBufferDataARB, "eipe") KAVORI_RECORD(glBufferSubDataARB, "eiip")
                KAVORI_RECORD(glColorPointer, "ieip")
    // textures
    KAVORI_RECORD(glBindTexture, "ei") KAVORI_RECORD(glGenTextures, "ip") KAVORI_RECORD(
        glDeleteTextures, "iU#") KAVORI_RECORD(glTexEnvf, "eef") KAVORI_RECORD(glTexEnvfv, "eeF*")
        KAVORI_RECORD(glTexEnvi, "eee") KAVORI_RECORD(glTexParameterf, "eef")
            KAVORI_RECORD(glTexParameterfv, "eeF*") KAVORI_RECORD(glTexParameteri, "eee")
                KAVORI_RECORD(glTexGenf, "eef") KAVORI_RECORD(glTexGenfv, "eeF*")
                    KAVORI_RECORD(glTexGeni, "eee") KAVORI_RECORD(glTexGeniv, "eeI*") KAVORI_RECORD(
                        glTexImage2D, "eieiiieep") KAVORI_RECORD(glTexSubImage2D, "eiiiiieep")
                        KAVORI_RECORD(glGetTexLevelParameteriv, "eiep") KAVORI_RECORD(
                            gluBuild2DMipmaps, "eeiieep") KAVORI_RECORD(gluScaleImage, "eiiepiiep")
                            KAVORI_RECORD(glReadPixels, "iiiieep") KAVORI_RECORD(
                                glCopyTexSubImage2D, "eiiiiiii") KAVORI_RECORD(glPixelStorei, "ei")
    // display lists and names
    KAVORI_RECORD(glGenLists, "i") KAVORI_RECORD(glNewList, "ie") KAVORI_RECORD(glEndList, "")
        KAVORI_RECORD(glCallList, "i") KAVORI_RECORD(glDeleteLists, "ii") KAVORI_RECORD(
            glLoadName, "i") KAVORI_RECORD(glPushName, "i") KAVORI_RECORD(glPopName, "")
    // fragments and buffers
    KAVORI_RECORD(glBlendFunc, "kk") KAVORI_RECORD(glAlphaFunc, "ef")
        KAVORI_RECORD(glDepthFunc, "e") KAVORI_RECORD(glDepthMask, "b")
            KAVORI_RECORD(glColorMask, "bbbb") KAVORI_RECORD(glCullFace, "e")
                KAVORI_RECORD(glFrontFace, "e") KAVORI_RECORD(glPolygonMode, "ee")
                    KAVORI_RECORD(glClear, "x") KAVORI_RECORD(glClearColor, "ffff")
                        KAVORI_RECORD(glClearDepth, "f") KAVORI_RECORD(glFogf, "ef")
                            KAVORI_RECORD(glFogfv, "eF*") KAVORI_RECORD(glFogi, "ee")
    // quadrics
    KAVORI_RECORD(gluNewQuadric, "") KAVORI_RECORD(gluDeleteQuadric, "p")
        KAVORI_RECORD(gluQuadricDrawStyle, "pe") KAVORI_RECORD(gluQuadricNormals, "pe")
            KAVORI_RECORD(gluQuadricOrientation, "pe") KAVORI_RECORD(gluQuadricTexture, "pb")
                KAVORI_RECORD(gluSphere, "pfii") KAVORI_RECORD(gluCylinder, "pfffii")
                    KAVORI_RECORD(gluDisk, "pffii") KAVORI_RECORD(gluPartialDisk, "pffiiff")
                        KAVORI_RECORD(gluErrorString, "e")
    // tessellation
    KAVORI_RECORD(gluNewTess, "") KAVORI_RECORD(gluDeleteTess, "p")
        KAVORI_RECORD(gluTessCallback, "pep") KAVORI_RECORD(gluTessProperty, "pef")
            KAVORI_RECORD(gluTessNormal, "pfff") KAVORI_RECORD(gluTessBeginPolygon, "pp")
                KAVORI_RECORD(gluTessBeginContour, "p") KAVORI_RECORD(gluTessVertex, "pD3p")
                    KAVORI_RECORD(gluTessEndContour, "p") KAVORI_RECORD(gluTessEndPolygon, "p")};

#undef KAVORI_RECORD

}  // namespace

GLRecorder::GLRecorder(Mode mode) : FMode(mode) {
    // A second set of hooks would save Log as the pointer to forward to, so another recorder is
    // refused before any slot changes.
    if (gActive) throw std::logic_error("GL recorder: another recorder is active");
    size_t installed = 0;
    try {
        // The counter goes up only after Install returns, so on a throw it equals the number of
        // finished hooks. If row 5 throws, rows 4 down to 0 are restored. The rollback has to
        // happen here because the destructor does not run for an object whose constructor throws.
        for (; installed < std::size(kHooks); ++installed)
            kHooks[installed].Install(kHooks[installed].Name, kHooks[installed].Tokens);
    } catch (...) {
        while (installed > 0) kHooks[--installed].Restore();
        throw;
    }
    gActive = this;
}

GLRecorder::~GLRecorder() {
    // Puts back the pointers found at construction, null ones included.
    for (const HookEntry& hook : kHooks) hook.Restore();
    gActive = nullptr;
}

// The swap leaves FCalls empty, so each use returns just the calls recorded since the last one. A
// test can drop the calls of its setup by ignoring the first result.
std::vector<std::string> GLRecorder::TakeCalls() {
    std::vector<std::string> calls;
    calls.swap(FCalls);
    return calls;
}

// Null while no recorder exists, so a caller other than a hook has to check the result.
GLRecorder* GLRecorder::Active() { return gActive; }

}  // namespace kavori::test
