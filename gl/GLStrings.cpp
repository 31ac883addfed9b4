/*
 * Defines the library names and message texts that the rest of the engine refers to by name. The
 * include matters to the linker: a const array at namespace scope is private to its file unless an
 * extern declaration, here the header's, comes first. Texts with a placeholder must be formatted
 * with a matching argument, while the others can be thrown as they are.
 */
#include "gl/GLStrings.h"

namespace kavori {

// The number after .so is the library's ABI version; these names exist on systems without
// development packages, where a plain .so link is often absent.
const char glsOpenGLLibrary[] = "libGL.so.1";
const char glsGLULibrary[] = "libGLU.so.1";
const char glsEGLLibrary[] = "libEGL.so.1";

// %X takes an integer error code and prints it in hexadecimal, so 10 appears as A.
const char glsContextActivationFailed[] = "Context activation failed: %X";
const char glsContextDeactivationFailed[] = "Context deactivation failed";
const char glsUnableToCreateLegacyContext[] = "Unable to create legacy context";
const char glsCannotAlterAnActiveContext[] = "Cannot alter an active context";
const char glsInvalidContextRegistration[] = "Invalid context registration";
const char glsContextAlreadyCreated[] = "Context already created";
const char glsContextNotCreated[] = "Context not created";
const char glsUnbalancedContextActivations[] = "Unbalanced context activations";
const char glsIncompatibleContexts[] = "Incompatible contexts";
const char glsDeleteContextFailed[] = "Delete context failed";
const char glsCannotLoadOpenGL[] = "Cannot load the OpenGL libraries";
const char glsNotAWindow[] = "The device is not a window";
const char glsNoPixelFormat[] = "No pixel format fits the request";
// TGLXBackend::RequireGLX fills %s with the display's name.
const char glsNoGLX[] = "The X display %s has no GLX extension";
const char glsWindowVisualMismatch[] =
    "The window's visual does not fit the requested pixel format";
const char glsCannotCreateContext[] = "Cannot create the rendering context";
const char glsPbufferSupportRequired[] = "GLX 1.3 pbuffer support required.";
const char glsFormatNotSupportedForPbuffer[] = "Format not supported for pbuffer operation.";
const char glsUnableToCreatePbuffer[] = "Unabled to create pbuffer.";
const char glsUnableToCreatePbufferRC[] = "Unabled to create pbuffer's RC.";
const char glsNoEGLLibrary[] = "Cannot load the EGL library";
const char glsNoSurfacelessPlatform[] = "EGL offers no surfaceless platform";

const char glsWrongVersion[] = "Need at least OpenGL version 1.1";
const char glsFailedOpenFile[] = "Could not open file: %s";

}  // namespace kavori
