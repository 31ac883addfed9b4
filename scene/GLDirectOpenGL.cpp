/*
 * Lets an application draw with its own OpenGL calls through OnRender, either directly or by way
 * of a build list. The rsDirectDraw style is kept opposite to UseBuildList by its setter, while
 * rsResetsStateCache stays included in both modes.
 */
#include "scene/GLDirectOpenGL.h"

#include "gl/XOpenGL.h"

namespace kavori {

TDirectOpenGL::TDirectOpenGL(TComponent* owner) : TGLImmaterialSceneObject(owner) {
    FRenderStyle.Include(rsDirectDraw);
    FRenderStyle.Include(rsResetsStateCache);
}

void TDirectOpenGL::Publish(TPublisher<TDirectOpenGL>& p) {
    p.Boolean("UseBuildList", &TDirectOpenGL::UseBuildList, &TDirectOpenGL::SetUseBuildList);
    p.Event("OnRender", &TDirectOpenGL::OnRender);
}

void TDirectOpenGL::SetUseBuildList(bool value) {
    if (value == FUseBuildList) return;
    FUseBuildList = value;
    if (value)
        FRenderStyle.Exclude(rsDirectDraw);
    else
        FRenderStyle.Include(rsDirectDraw);
}

void TDirectOpenGL::EmitGeometry(TRenderContextInfo& rci) {
    if (!OnRender) return;
    // Done before the handler, so the routing is in force for its calls.
    RouteTexCoordsToMain();
    OnRender(rci);
}

void TDirectOpenGL::Assign(const TPersistent* source) {
    // Goes through the setter so that the render style follows the flag.
    if (const auto* other = dynamic_cast<const TDirectOpenGL*>(source))
        SetUseBuildList(other->FUseBuildList);
    TGLImmaterialSceneObject::Assign(source);
}

}  // namespace kavori
