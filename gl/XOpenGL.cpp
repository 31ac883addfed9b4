/*
 * Switches a set of function pointers between template instances that send a call nowhere, to the
 * main texture unit, to the second unit or to both. A request goes through RequestRouting, which
 * applies it at once or, inside an update, stores it for the outermost EndRoutingUpdate.
 * EstablishRouting then repoints all the entries together, so they always follow one routing.
 * InitializeXOpenGL must run before any entry is called, as they start out null. The routing state
 * is process-wide and not kept per context.
 */
#include "gl/XOpenGL.h"

#include "platform/SysUtils.h"

namespace kavori {

PFN_glTexCoord2f RoutedTexCoord2f = nullptr;
PFN_glTexCoord2fv RoutedTexCoord2fv = nullptr;
PFN_glTexCoord3f RoutedTexCoord3f = nullptr;
PFN_glTexCoord3fv RoutedTexCoord3fv = nullptr;
PFN_glTexCoord4f RoutedTexCoord4f = nullptr;
PFN_glTexCoord4fv RoutedTexCoord4fv = nullptr;
PFN_glTexGenf RoutedTexGenf = nullptr;
PFN_glTexGenfv RoutedTexGenfv = nullptr;
PFN_glTexGeni RoutedTexGeni = nullptr;
PFN_glTexGeniv RoutedTexGeniv = nullptr;
PFN_glEnable RoutedEnable = nullptr;
PFN_glDisable RoutedDisable = nullptr;
PFN_glTexCoordPointer RoutedTexCoordPointer = nullptr;
PFN_glEnableClientState RoutedEnableClientState = nullptr;
PFN_glDisableClientState RoutedDisableClientState = nullptr;

namespace {

TTexCoordRouting gRouting = tcrUndefined;
// Meaningful only inside an update: BeginRoutingUpdate seeds it and requests overwrite it.
TTexCoordRouting gPendingRouting = tcrUndefined;
int gUpdateDepth = 0;

constexpr bool ToMain(TTexCoordRouting r) { return r == tcrMainOnly || r == tcrBoth; }
constexpr bool ToSecond(TTexCoordRouting r) { return r == tcrBoth || r == tcrSecondOnly; }

// Coordinate group: the OpenGL call for the main unit, the matching multitexture call for the
// second. The entries are read at call time, so whatever the table holds then is called.
template <TTexCoordRouting R, auto& Main, auto& Multi, class... A>
void RouteCoordinate(A... args) {
    if constexpr (ToMain(R)) Main(args...);
    // Under tcrBoth, RoutedTexCoord2f(0.5, 0.25) calls glTexCoord2f(0.5, 0.25) and then
    // glMultiTexCoord2fARB(GL_TEXTURE1_ARB, 0.5, 0.25). Under tcrNone both branches drop out and
    // the function is empty.
    if constexpr (ToSecond(R)) Multi(GL_TEXTURE1_ARB, args...);
}

// Unit-state and client-state groups: the call on the main unit, then (or only) on the second
// unit, selected through Select and set back to the main unit afterwards.
template <TTexCoordRouting R, auto& Select, auto& Call, class... A>
void RouteUnitCall(A... args) {
    // No unit is selected before this call, so it reaches the main unit only if that one is active
    // on entry. Restoring GL_TEXTURE0_ARB below keeps this true for the next call.
    if constexpr (ToMain(R)) Call(args...);
    if constexpr (ToSecond(R)) {
        Select(GL_TEXTURE1_ARB);
        Call(args...);
        Select(GL_TEXTURE0_ARB);
    }
}

// The table entries are passed as references to the pointer variables, not as their values. The
// instances therefore stay valid when the table is bound again, and entries can be routed before
// OpenGL is loaded.
template <TTexCoordRouting R>
void PointEntriesAt() {
    RoutedTexCoord2f = RouteCoordinate<R, glTexCoord2f, glMultiTexCoord2fARB, GLfloat, GLfloat>;
    RoutedTexCoord2fv = RouteCoordinate<R, glTexCoord2fv, glMultiTexCoord2fvARB, const GLfloat*>;
    RoutedTexCoord3f =
        RouteCoordinate<R, glTexCoord3f, glMultiTexCoord3fARB, GLfloat, GLfloat, GLfloat>;
    RoutedTexCoord3fv = RouteCoordinate<R, glTexCoord3fv, glMultiTexCoord3fvARB, const GLfloat*>;
    RoutedTexCoord4f =
        RouteCoordinate<R, glTexCoord4f, glMultiTexCoord4fARB, GLfloat, GLfloat, GLfloat, GLfloat>;
    RoutedTexCoord4fv = RouteCoordinate<R, glTexCoord4fv, glMultiTexCoord4fvARB, const GLfloat*>;
    RoutedTexGenf = RouteUnitCall<R, glActiveTextureARB, glTexGenf, GLenum, GLenum, GLfloat>;
    RoutedTexGenfv =
        RouteUnitCall<R, glActiveTextureARB, glTexGenfv, GLenum, GLenum, const GLfloat*>;
    RoutedTexGeni = RouteUnitCall<R, glActiveTextureARB, glTexGeni, GLenum, GLenum, GLint>;
    RoutedTexGeniv = RouteUnitCall<R, glActiveTextureARB, glTexGeniv, GLenum, GLenum, const GLint*>;
    RoutedEnable = RouteUnitCall<R, glActiveTextureARB, glEnable, GLenum>;
    RoutedDisable = RouteUnitCall<R, glActiveTextureARB, glDisable, GLenum>;
    // OpenGL keeps a separate active unit for client-side arrays, so this entry and the two
    // client-state ones select through glClientActiveTextureARB.
    RoutedTexCoordPointer = RouteUnitCall<R, glClientActiveTextureARB, glTexCoordPointer, GLint,
                                          GLenum, GLsizei, const GLvoid*>;
    RoutedEnableClientState =
        RouteUnitCall<R, glClientActiveTextureARB, glEnableClientState, GLenum>;
    RoutedDisableClientState =
        RouteUnitCall<R, glClientActiveTextureARB, glDisableClientState, GLenum>;
}

void EstablishRouting(TTexCoordRouting routing) {
    switch (routing) {
        case tcrUndefined:
        case tcrNone:
            PointEntriesAt<tcrNone>();
            break;
        case tcrMainOnly:
            PointEntriesAt<tcrMainOnly>();
            break;
        case tcrBoth:
            PointEntriesAt<tcrBoth>();
            break;
        case tcrSecondOnly:
            PointEntriesAt<tcrSecondOnly>();
            break;
    }
    gRouting = routing;
}

void RequestRouting(TTexCoordRouting routing) {
    // Inside an update nothing is checked or switched yet; the test for multitexture comes when
    // the stored request is applied.
    if (gUpdateDepth > 0) {
        gPendingRouting = routing;
        return;
    }
    if (routing == gRouting) return;
    // Checked before any entry changes, as both routings that reach the second unit call
    // multitexture entries.
    if (ToSecond(routing)) Assert(GL_ARB_multitexture, "XOpenGL");
    EstablishRouting(routing);
}

}  // namespace

void RouteTexCoordsToNone() { RequestRouting(tcrNone); }
void RouteTexCoordsToMain() { RequestRouting(tcrMainOnly); }
void RouteTexCoordsToBoth() { RequestRouting(tcrBoth); }
void RouteTexCoordsToSecond() { RequestRouting(tcrSecondOnly); }

void BeginRoutingUpdate() {
    // Only the outermost update takes the current routing as its starting value. A nested one must
    // not discard a request already stored, and an update without requests ends with no change.
    if (gUpdateDepth == 0) gPendingRouting = gRouting;
    ++gUpdateDepth;
}

void EndRoutingUpdate() {
    --gUpdateDepth;
    // Starting from tcrMainOnly, requests for none and then both cause a single switch to tcrBoth,
    // while none and then main cause no switch.
    if (gUpdateDepth != 0 || gPendingRouting == gRouting) return;
    Assert(gPendingRouting != tcrUndefined, "XOpenGL");
    // The depth is zero again by now, so this request is applied and not stored once more.
    RequestRouting(gPendingRouting);
}

TTexCoordRouting TexCoordRouting() { return gRouting; }

bool InRoutingUpdate() { return gUpdateDepth > 0; }

void InitializeXOpenGL() {
    // With the routing undefined and the depth zero, the request below is neither skipped as
    // unchanged nor deferred, so the entries really are filled.
    gRouting = tcrUndefined;
    gPendingRouting = tcrUndefined;
    gUpdateDepth = 0;
    RouteTexCoordsToNone();
}

}  // namespace kavori
