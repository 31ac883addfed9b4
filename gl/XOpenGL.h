// Texture-coordinate routing: fifteen dispatch entries that stand in for the texture-coordinate
// related OpenGL calls. The material being applied chooses where they go: nowhere, to the main
// texture unit, to both units (the same coordinates for a second texture) or to the second
// unit only. Display lists record the routing in effect while they are compiled.
#pragma once

#include <cstdint>

#include "gl/OpenGL12.h"
#include "platform/Export.h"

KAVORI_EXPORT_BEGIN
namespace kavori {

enum TTexCoordRouting : uint8_t { tcrUndefined, tcrNone, tcrMainOnly, tcrBoth, tcrSecondOnly };

// The dispatch entries, called like the OpenGL functions they stand in for.
extern PFN_glTexCoord2f RoutedTexCoord2f;
extern PFN_glTexCoord2fv RoutedTexCoord2fv;
extern PFN_glTexCoord3f RoutedTexCoord3f;
extern PFN_glTexCoord3fv RoutedTexCoord3fv;
extern PFN_glTexCoord4f RoutedTexCoord4f;
extern PFN_glTexCoord4fv RoutedTexCoord4fv;
extern PFN_glTexGenf RoutedTexGenf;
extern PFN_glTexGenfv RoutedTexGenfv;
extern PFN_glTexGeni RoutedTexGeni;
extern PFN_glTexGeniv RoutedTexGeniv;
extern PFN_glEnable RoutedEnable;
extern PFN_glDisable RoutedDisable;
extern PFN_glTexCoordPointer RoutedTexCoordPointer;
extern PFN_glEnableClientState RoutedEnableClientState;
extern PFN_glDisableClientState RoutedDisableClientState;

// Request a routing. Inside an update only the last request counts; routing to the second
// unit needs GL_ARB_multitexture (an assertion otherwise).
void RouteTexCoordsToNone();
void RouteTexCoordsToMain();
void RouteTexCoordsToBoth();
void RouteTexCoordsToSecond();

// Bracket a sequence of requests so that only the last one takes effect, when the outermost
// update ends.
void BeginRoutingUpdate();
void EndRoutingUpdate();

TTexCoordRouting TexCoordRouting();
// True between BeginRoutingUpdate and the matching EndRoutingUpdate.
bool InRoutingUpdate();

// Unit start-up: establishes tcrNone.
void InitializeXOpenGL();

}  // namespace kavori
KAVORI_EXPORT_END
