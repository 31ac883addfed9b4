#include "GLStrings.h"

namespace kavori {

const char glsOpenGLLibrary[] = "libGL.so.1";
const char glsGLULibrary[] = "libGLU.so.1";
const char glsEGLLibrary[] = "libEGL.so.1";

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

const char glsWrongVersion[] = "Need at least OpenGL version 1.1";
const char glsFailedOpenFile[] = "Could not open file: %s";

}  // namespace kavori
