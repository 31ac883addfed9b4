// The per-frame record handed by reference down the render traversal: to every scene object,
// material, texture and effect a frame reaches. The scene fills one for each frame; materials
// read and change its capability set and suspension counters. It knows the scene only by name.
#pragma once

#include <cstdint>

#include "gl/GLStateCache.h"
#include "math/GeometryBB.h"
#include "math/VectorTypes.h"
#include "platform/Enums.h"
#include "platform/Export.h"

KAVORI_EXPORT_BEGIN
namespace kavori {

// The names and the order of these enumerations are part of the stored form format.
KAVORI_ENUM(TGLObjectsSorting, uint8_t, cObjectsSortingNames, osInherited, osNone,
            osRenderFarthestFirst, osRenderBlendedLast)
KAVORI_ENUM(TGLVisibilityCulling, uint8_t, cVisibilityCullingNames, vcInherited, vcNone,
            vcObjectBased, vcHierarchical)
enum TGLRenderPass : uint8_t { rpRender, rpPick };

struct TRenderContextInfo {
    TVector eyePosition;
    TVector eyeDirection;
    TMatrix4x4* modelViewRef = nullptr;
    int32_t viewWidth = 0;
    int32_t viewHeight = 0;
    int32_t dpi = 0;
    int32_t fogSuspendCount = 0;
    int32_t lightingSuspendCount = 0;
    TGLRenderPass renderPass = rpRender;
    TGLObjectsSorting sorting = osInherited;
    TGLVisibilityCulling culling = vcInherited;
    TGLCapabilities capabilities;
    TCullingInfo cullingInfo;
    bool cullBackFaces = false;
    bool insideProxy = false;
    bool skipMaterials = false;
};

}  // namespace kavori
KAVORI_EXPORT_END
