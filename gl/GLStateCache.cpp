/*
 * Filters OpenGL state calls through process-wide shadows: a request is compared with the value
 * last sent, and only a difference reaches OpenGL, updates the shadow and raises gShadowChanges.
 * The Forget functions and ResetMaterialColors put impossible values into shadows, so the next
 * request goes through whatever it asks for. One record of kept vertex arrays sits beside the
 * shadows and is emptied before other arrays replace it. The file helpers at the end are
 * independent of all this and report failures through RaiseFileError.
 */
#include "gl/GLStateCache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <utility>

#include "platform/SysUtils.h"

namespace kavori {

namespace {

struct TMaterialShadow {
    GLfloat Emission[4], Ambient[4], Diffuse[4], Specular[4];
    GLint Shininess;
};

// Colours that no material has: 0x7F in every byte reads as 3.3961514e38. The shininess
// shadow is 0, OpenGL's default.
TMaterialShadow UnknownMaterial() {
    TMaterialShadow shadow;
    // The fill also covers Shininess, so its 0 has to be stored afterwards.
    std::memset(&shadow, 0x7F, sizeof shadow);
    shadow.Shininess = 0;
    return shadow;
}

// 0 is not a polygon mode, so it stands for unknown and the first request for either face is sent.
GLenum gFrontPolygonMode = 0, gBackPolygonMode = 0;
TMaterialShadow gFrontMaterial = UnknownMaterial(), gBackMaterial = UnknownMaterial();
// Name 0 is what a new context has bound on each unit, so asking for 0 at first costs no call.
GLuint gTextureBindings[8] = {};
bool gTextureMatrixIsIdentity = true;
bool gFrontFaceIsCCW = true;
uint64_t gShadowChanges = 0;

struct TKeptVertexArrays {
    uint64_t Key = 0;
    TVertexArraysTakeDown TakeDown = nullptr;
    uint32_t State = 0;
};
TKeptVertexArrays gKeptArrays;

TMaterialShadow& MaterialShadow(GLenum face) {
    return face == GL_FRONT ? gFrontMaterial : gBackMaterial;
}

// Exact comparison of the first count components, as bit patterns.
bool SameComponents(const GLfloat* a, const GLfloat* b, int count) {
    // Bitwise equality treats 0.0 and -0.0 as different, which costs at most a redundant call, and
    // identical NaNs as equal, which a float comparison would resend each time.
    return std::memcmp(a, b, sizeof(GLfloat) * count) == 0;
}

// Compares comparedComponents values but sends and stores four. With 3, a shadow of (1, 0, 0, 1)
// and a request of (1, 0, 0, 0.5) count as equal, so a change of alpha alone is not sent.
void ApplyColor(GLenum face, GLenum name, GLfloat* shadow, const GLfloat* color,
                int comparedComponents) {
    if (SameComponents(shadow, color, comparedComponents)) return;
    glMaterialfv(face, name, color);
    std::memcpy(shadow, color, sizeof(GLfloat) * 4);
    ++gShadowChanges;
}

[[noreturn]] void RaiseFileError(const char* action, const std::string& fileName, int errorCode) {
    throw EStreamError(
        Format("Cannot %s file \"%s\". %s", action, fileName, SysErrorMessage(errorCode)));
}

// Closes the descriptor when it goes out of scope.
class TFileDescriptor {
public:
    explicit TFileDescriptor(int descriptor) : FDescriptor(descriptor) {}
    ~TFileDescriptor() {
        if (FDescriptor >= 0) close(FDescriptor);
    }
    TFileDescriptor(const TFileDescriptor&) = delete;
    TFileDescriptor& operator=(const TFileDescriptor&) = delete;
    int Get() const { return FDescriptor; }

private:
    int FDescriptor;
};

// Opens an existing regular file for reading; -1 when it does not exist.
int OpenForReading(const std::string& fileName) {
    const int descriptor = open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        if (errno == ENOENT) return -1;
        RaiseFileError("open", fileName, errno);
    }
    struct stat status;
    // open succeeds on a directory with O_RDONLY, so directories are turned down here. The code is
    // kept in error because close may overwrite errno before the message is built.
    int error = fstat(descriptor, &status) == 0 ? 0 : errno;
    if (!error && S_ISDIR(status.st_mode)) error = EISDIR;
    if (error) {
        close(descriptor);
        RaiseFileError("open", fileName, error);
    }
    return descriptor;
}

}  // namespace

void ApplyPolygonMode(GLenum face, GLenum mode) {
    switch (face) {
        case GL_FRONT:
        case GL_BACK: {
            GLenum& shadow = face == GL_FRONT ? gFrontPolygonMode : gBackPolygonMode;
            if (shadow == mode) return;
            glPolygonMode(face, mode);
            shadow = mode;
            ++gShadowChanges;
            return;
        }
        case GL_FRONT_AND_BACK:
            // Both shadows must match to skip the call. With the front at GL_LINE and the back at
            // GL_FILL, a request for GL_FILL is still sent.
            if (gFrontPolygonMode == mode && gBackPolygonMode == mode) return;
            glPolygonMode(GL_FRONT_AND_BACK, mode);
            gFrontPolygonMode = gBackPolygonMode = mode;
            ++gShadowChanges;
            return;
        default:
            return;
    }
}

void ForgetPolygonMode() {
    gFrontPolygonMode = gBackPolygonMode = 0;
    ++gShadowChanges;
}

void ApplyMaterialColors(GLenum face, const GLfloat* emission, const GLfloat* ambient,
                         const GLfloat* diffuse, const GLfloat* specular, GLint shininess) {
    TMaterialShadow& shadow = MaterialShadow(face);
    if (shadow.Shininess != shininess) {
        glMateriali(face, GL_SHININESS, shininess);
        shadow.Shininess = shininess;
        ++gShadowChanges;
    }
    // Diffuse is compared on four components because its alpha is the one OpenGL lighting takes as
    // the vertex alpha.
    ApplyColor(face, GL_EMISSION, shadow.Emission, emission, 3);
    ApplyColor(face, GL_AMBIENT, shadow.Ambient, ambient, 3);
    ApplyColor(face, GL_DIFFUSE, shadow.Diffuse, diffuse, 4);
    ApplyColor(face, GL_SPECULAR, shadow.Specular, specular, 3);
}

// OpenGL takes the diffuse colour only as a whole, so the red, green and blue in the shadow are
// sent along with the new alpha. They must already hold the face's colour, as ApplyMaterialColors
// leaves it.
void ApplyMaterialAlpha(GLenum face, GLfloat alpha) {
    TMaterialShadow& shadow = MaterialShadow(face);
    if (SameComponents(&shadow.Diffuse[3], &alpha, 1)) return;
    shadow.Diffuse[3] = alpha;
    ++gShadowChanges;
    glMaterialfv(face, GL_DIFFUSE, shadow.Diffuse);
}

void ResetMaterialColors() {
    static const GLfloat ambient[4] = {0.2f, 0.2f, 0.2f, 1.0f};
    static const GLfloat diffuse[4] = {0.8f, 0.8f, 0.8f, 1.0f};
    static const GLfloat black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambient);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, black);
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, black);
    glMateriali(GL_FRONT_AND_BACK, GL_SHININESS, 0);
    // The next ApplyMaterialColors therefore sends all four colours, even ones equal to these
    // defaults. Shininess stays known, since the shadow's 0 is the value just set.
    gFrontMaterial = gBackMaterial = UnknownMaterial();
    ++gShadowChanges;
}

void BindTextureCached(int unit, GLenum target, GLuint name) {
    // The unit indexes an array of eight. It does not select the texture unit, so glBindTexture
    // acts on whichever unit is active.
    Assert(unit >= 0 && unit < 8, "GLMisc");
    if (gTextureBindings[unit] == name) return;
    glBindTexture(target, name);
    gTextureBindings[unit] = name;
    ++gShadowChanges;
}

void ForgetTextureBindings() {
    // A name chosen as one that textures do not get, so the next binding on each unit is sent,
    // including a binding of 0.
    for (GLuint& binding : gTextureBindings) binding = 0xFFFFFFFFu;
    ++gShadowChanges;
}

// Matrices are not compared: each load is sent and counted, and clearing the flag makes the next
// RestoreTextureMatrix do its work.
void LoadTextureMatrix(const GLfloat* matrix) {
    gTextureMatrixIsIdentity = false;
    ++gShadowChanges;
    glMatrixMode(GL_TEXTURE);
    glLoadMatrixf(matrix);
    glMatrixMode(GL_MODELVIEW);
}

void RestoreTextureMatrix() {
    if (gTextureMatrixIsIdentity) return;
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    gTextureMatrixIsIdentity = true;
    ++gShadowChanges;
}

// A toggle, so two flips cancel out.
void FlipFrontFace() {
    gFrontFaceIsCCW = !gFrontFaceIsCCW;
    ++gShadowChanges;
    glFrontFace(gFrontFaceIsCCW ? GL_CCW : GL_CW);
}

void RestoreFrontFace() {
    // Sent whatever the shadow says, unlike the filtered calls above.
    glFrontFace(GL_CCW);
    gFrontFaceIsCCW = true;
    ++gShadowChanges;
}

void EnableCapability(TGLCapabilities& set, TGLCapability capability) {
    if (set.Contains(capability)) return;
    glEnable(cGLCapabilityToGLEnum[capability]);
    set.Include(capability);
    ++gShadowChanges;
}

void DisableCapability(TGLCapabilities& set, TGLCapability capability) {
    if (!set.Contains(capability)) return;
    glDisable(cGLCapabilityToGLEnum[capability]);
    set.Exclude(capability);
    ++gShadowChanges;
}

uint64_t KeptVertexArrays() { return gKeptArrays.Key; }

// The release must come first, because it needs the old record's take-down and state, which the
// assignment overwrites. Keeping arrays does not itself raise gShadowChanges.
void KeepVertexArrays(uint64_t key, TVertexArraysTakeDown takeDown, uint32_t state) {
    ReleaseVertexArrays();
    gKeptArrays = {key, takeDown, state};
}

// Forgotten before the take-down runs, so that a failing one is not repeated.
void ReleaseVertexArrays() {
    const TKeptVertexArrays kept = std::exchange(gKeptArrays, {});
    if (kept.TakeDown) kept.TakeDown(kept.State);
}

uint64_t StateShadowChanges() { return gShadowChanges; }

const uint8_t* SqrtByteTable() {
    static uint8_t table[256] = {};
    // The last entry doubles as the filled mark: it starts at 0 and becomes sqrt(255 / 255) * 255
    // = 255. As an example of the truncation, entry 1 is 15.97 cut to 15.
    if (table[255] != 255)
        for (int i = 0; i < 256; ++i)
            table[i] = static_cast<uint8_t>(static_cast<float>(std::sqrt(i / 255.0) * 255.0));
    return table;
}

int NextPowerOfTwo(int n) {
    // 2^30 is the largest power of two an int holds; a larger n would make the doubling overflow.
    // For n = 5 the loop runs 1, 2, 4, 8 and returns 8.
    Assert(n <= (1 << 30), "GLMisc", "NextPowerOfTwo out of range");
    int power = 1;
    while (power < n) power *= 2;
    return power;
}

void WriteStringToFile(const std::string& fileName, const std::string& data) {
    TFileDescriptor file(open(fileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (file.Get() < 0) RaiseFileError("create", fileName, errno);
    size_t written = 0;
    while (written < data.size()) {
        // write may accept only part of the data, so each round continues after the bytes already
        // written. Empty data skips the loop and leaves an empty file.
        const ssize_t count = write(file.Get(), data.data() + written, data.size() - written);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) RaiseFileError("write", fileName, errno);
        written += static_cast<size_t>(count);
    }
}

std::string ReadStringFromFile(const std::string& fileName) {
    TFileDescriptor file(OpenForReading(fileName));
    if (file.Get() < 0) return {};
    std::string data;
    char buffer[65536];
    for (;;) {
        const ssize_t count = read(file.Get(), buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) RaiseFileError("read", fileName, errno);
        // Zero bytes mean end of file; a short read does not, so the loop goes on after one.
        if (count == 0) return data;
        data.append(buffer, static_cast<size_t>(count));
    }
}

int64_t FileSizeOf(const std::string& fileName) {
    TFileDescriptor file(OpenForReading(fileName));
    // A missing file and an empty one both give 0.
    if (file.Get() < 0) return 0;
    struct stat status;
    if (fstat(file.Get(), &status) != 0) RaiseFileError("open", fileName, errno);
    return status.st_size;
}

}  // namespace kavori
