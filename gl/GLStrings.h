// The engine's messages and library names, each under one name, used exactly as they stand.
#pragma once

#include "platform/Export.h"

KAVORI_EXPORT_BEGIN
namespace kavori {

// Libraries loaded at run time.
extern const char glsOpenGLLibrary[];  // "libGL.so.1"
extern const char glsGLULibrary[];     // "libGLU.so.1"
extern const char glsEGLLibrary[];     // "libEGL.so.1"

// Rendering contexts.
extern const char glsContextActivationFailed[];    // "Context activation failed: %X"
extern const char glsContextDeactivationFailed[];  // "Context deactivation failed"
extern const char glsUnableToCreateLegacyContext[];
extern const char glsCannotAlterAnActiveContext[];
extern const char glsInvalidContextRegistration[];
extern const char glsContextAlreadyCreated[];
extern const char glsContextNotCreated[];
extern const char glsUnbalancedContextActivations[];
extern const char glsIncompatibleContexts[];
extern const char glsDeleteContextFailed[];
extern const char glsCannotLoadOpenGL[];
extern const char glsNotAWindow[];
extern const char glsNoPixelFormat[];
extern const char glsNoGLX[];  // with the display's name
extern const char glsWindowVisualMismatch[];
extern const char glsCannotCreateContext[];
extern const char glsPbufferSupportRequired[];
extern const char glsFormatNotSupportedForPbuffer[];
extern const char glsUnableToCreatePbuffer[];
extern const char glsUnableToCreatePbufferRC[];
extern const char glsNoEGLLibrary[];
extern const char glsNoSurfacelessPlatform[];

// Scene buffer and textures.
extern const char glsWrongVersion[];    // "Need at least OpenGL version 1.1"
extern const char glsFailedOpenFile[];  // "Could not open file: %s"

}  // namespace kavori
KAVORI_EXPORT_END
