#include "viewers/KavoriUnits.h"

#include <array>

#include "gl/GLContext.h"
#include "gl/GLLinuxContext.h"
#include "gl/OpenGL12.h"
#include "gl/XOpenGL.h"
#include "materials/GLTexture.h"
#include "math/Geometry.h"
#include "models/GLModelImport.h"
#include "objects/GLObjects.h"
#include "persistence/PersistentClasses.h"
#include "persistence/VectorLists.h"
#include "persistence/XCollection.h"
#include "platform/Classes.h"
#include "platform/Forms.h"
#include "scene/KavoriBuffer.h"
#include "scene/KavoriScene.h"
#include "viewers/GLFullScreenViewer.h"
#include "viewers/GLMemoryViewer.h"
#include "viewers/GLScreen.h"
#include "viewers/KavoriViewer.h"

namespace kavori {

namespace {

// Unit order: the lower subsystems first. Each unit adds its line here when it gains start-up
// or shut-down work.
constexpr std::array kUnits{
    TUnitEntry{"Classes", InitializeClasses, FinalizeClasses},
    TUnitEntry{"Geometry", InitializeGeometry, nullptr},
    TUnitEntry{"OpenGL12", nullptr, FinalizeOpenGL12},
    TUnitEntry{"XOpenGL", InitializeXOpenGL, nullptr},
    TUnitEntry{"GLContext", InitializeGLContext, FinalizeGLContext},
    TUnitEntry{"GLLinuxContext", InitializeGLLinuxContext, FinalizeGLLinuxContext},
    // After the contexts: its shut-down destroys windows, and the contexts on them go first.
    TUnitEntry{"Forms", InitializeForms, FinalizeForms},
    TUnitEntry{"PersistentClasses", InitializePersistentClasses, nullptr},
    TUnitEntry{"VectorLists", InitializeVectorLists, nullptr},
    TUnitEntry{"XCollection", nullptr, FinalizeXCollection},
    TUnitEntry{"KavoriBuffer", InitializeKavoriBuffer, nullptr},
    TUnitEntry{"Kavori", InitializeKavori, nullptr},
    TUnitEntry{"GLTexture", InitializeGLTexture, FinalizeGLTexture},
    TUnitEntry{"GLObjects", InitializeGLObjects, nullptr},
    TUnitEntry{"GLModelImport", InitializeModelImport, nullptr},
    TUnitEntry{"KavoriViewer", InitializeKavoriViewer, nullptr},
    TUnitEntry{"GLMemoryViewer", InitializeGLMemoryViewer, nullptr},
    TUnitEntry{"GLFullScreenViewer", InitializeGLFullScreenViewer, nullptr},
    // Finalised before the window layer closes its connection: the desktop mode comes back.
    TUnitEntry{"GLScreen", nullptr, FinalizeGLScreen},
};

}  // namespace

std::span<const TUnitEntry> KavoriUnits() { return kUnits; }
void InitializeKavoriUnits() { InitializeUnitTable(KavoriUnits()); }
void FinalizeKavoriUnits() { FinalizeUnitTable(); }

}  // namespace kavori
