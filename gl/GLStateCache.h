// Shadow copies of OpenGL state (polygon modes, material colours, texture bindings, the
// texture matrix, the front face) and the enable set, so that material, texture and primitive
// code issues a call only when the value really changes. The shadows are process-wide and
// describe the context that is current; the frame rendering resets them. Also a few small
// helpers of the texture code: the square-root byte table, NextPowerOfTwo and whole-file
// string reading and writing.
#pragma once

#include <cstdint>
#include <string>

#include "gl/OpenGL12.h"
#include "platform/Enums.h"
#include "platform/Export.h"
#include "platform/Sets.h"

KAVORI_EXPORT_BEGIN
namespace kavori {

// The capabilities switched with glEnable and glDisable, with the OpenGL value of each.
KAVORI_ENUM_MAPPED(TGLCapability, uint8_t, cGLCapabilityNames, GLenum, cGLCapabilityToGLEnum,
                   (gcAlphaTest, GL_ALPHA_TEST), (gcAutoNormal, GL_AUTO_NORMAL),
                   (gcBlend, GL_BLEND), (gcColorMaterial, GL_COLOR_MATERIAL),
                   (gcCullFace, GL_CULL_FACE), (gcDepthTest, GL_DEPTH_TEST), (gcDither, GL_DITHER),
                   (gcFog, GL_FOG), (gcLighting, GL_LIGHTING), (gcLineSmooth, GL_LINE_SMOOTH),
                   (gcLineStipple, GL_LINE_STIPPLE), (gcLogicOp, GL_LOGIC_OP),
                   (gcNormalize, GL_NORMALIZE), (gcPointSmooth, GL_POINT_SMOOTH),
                   (gcPolygonSmooth, GL_POLYGON_SMOOTH), (gcPolygonStipple, GL_POLYGON_STIPPLE),
                   (gcScissorTest, GL_SCISSOR_TEST), (gcStencilTest, GL_STENCIL_TEST),
                   (gcTexture1D, GL_TEXTURE_1D), (gcTexture2D, GL_TEXTURE_2D),
                   (gcTextureCubeMap, GL_TEXTURE_CUBE_MAP))

// A set of capabilities stored as one 32-bit word, bit n for member n.
using TGLCapabilities = TSet<TGLCapability, uint32_t>;

// glPolygonMode for GL_FRONT, GL_BACK or GL_FRONT_AND_BACK when the mode differs from the
// shadow of that face (of either face for GL_FRONT_AND_BACK); any other face does nothing.
void ApplyPolygonMode(GLenum face, GLenum mode);
void ForgetPolygonMode();

// Material colours and shininess; colours are four singles (red, green, blue, alpha).
// GL_FRONT uses the front shadow, any other face the back shadow. Emission, ambient and
// specular are compared on red, green and blue, diffuse on all four.
void ApplyMaterialColors(GLenum face, const GLfloat* emission, const GLfloat* ambient,
                         const GLfloat* diffuse, const GLfloat* specular, GLint shininess);
// Changes only the diffuse alpha.
void ApplyMaterialAlpha(GLenum face, GLfloat alpha);
// Sets OpenGL's default material on both faces and marks every colour shadow unknown.
void ResetMaterialColors();

// glBindTexture when the unit's (0 to 7) shadow holds another name; the caller has made the
// unit active.
void BindTextureCached(int unit, GLenum target, GLuint name);
void ForgetTextureBindings();

// Load a texture matrix (sixteen singles), and go back to the identity only when one was
// loaded. Both leave GL_MODELVIEW as the matrix mode.
void LoadTextureMatrix(const GLfloat* matrix);
void RestoreTextureMatrix();

void FlipFrontFace();
void RestoreFrontFace();

// glEnable/glDisable only when the set says the capability is in the other state.
void EnableCapability(TGLCapabilities& set, TGLCapability capability);
void DisableCapability(TGLCapabilities& set, TGLCapability capability);

// Vertex arrays a drawing leaves set up for the next drawing of the same arrays. key names
// what is in place (0: nothing), takeDown(state) undoes it. Keeping other arrays first takes
// down those kept. The frame's start and end, objects that reset the state cache and the
// compilation of display lists release them, so that no other code finds them in place.
using TVertexArraysTakeDown = void (*)(uint32_t state);
uint64_t KeptVertexArrays();
void KeepVertexArrays(uint64_t key, TVertexArraysTakeDown takeDown, uint32_t state);
void ReleaseVertexArrays();

// Counts the changes of the shadows above and the capabilities switched through them: while it
// stands still, whatever was applied through the cache is still in place.
uint64_t StateShadowChanges();

// 256 entries: entry i is the integer part of sqrt(i / 255) * 255.
const uint8_t* SqrtByteTable();

// The smallest power of two not below n (1 for n <= 1).
int NextPowerOfTwo(int n);

// Whole files as strings. Writing creates or truncates; reading a missing file gives an empty
// string and its size 0. File-system errors raise EStreamError.
void WriteStringToFile(const std::string& fileName, const std::string& data);
std::string ReadStringFromFile(const std::string& fileName);
int64_t FileSizeOf(const std::string& fileName);

}  // namespace kavori
KAVORI_EXPORT_END
