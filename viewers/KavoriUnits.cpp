#include "KavoriUnits.h"

#include <array>

#include "Classes.h"
#include "Forms.h"
#include "Geometry.h"
#include "GLContext.h"
#include "GLLinuxContext.h"
#include "GLObjects.h"
#include "GLTexture.h"
#include "KavoriBuffer.h"
#include "KavoriScene.h"
#include "KavoriViewer.h"
#include "OpenGL12.h"
#include "PersistentClasses.h"
#include "VectorLists.h"
#include "XCollection.h"
#include "XOpenGL.h"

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
    TUnitEntry{"Kavori", InitializeKavori, FinalizeKavori},
    TUnitEntry{"GLTexture", InitializeGLTexture, FinalizeGLTexture},
    TUnitEntry{"GLObjects", InitializeGLObjects, nullptr},
    TUnitEntry{"KavoriViewer", InitializeKavoriViewer, nullptr},
};

}  // namespace

std::span<const TUnitEntry> KavoriUnits() { return kUnits; }
void InitializeKavoriUnits() { InitializeUnitTable(KavoriUnits()); }
void FinalizeKavoriUnits() { FinalizeUnitTable(); }

}  // namespace kavori
