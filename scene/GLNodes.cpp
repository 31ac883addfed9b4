#include "scene/GLNodes.h"

#include <cmath>
#include <deque>
#include <exception>
#include <vector>

#include "gl/OpenGL12.h"
#include "gl/XOpenGL.h"
#include "math/Geometry.h"
#include "platform/SysUtils.h"

namespace kavori {

void TGLNode::Publish(TPublisher<TGLNode>& p) {
    p.Float("X", &TGLNode::X, &TGLNode::SetX).Stored = [](const TObject* o) {
        return static_cast<const TGLNode*>(o)->X() != 0;
    };
    p.Float("Y", &TGLNode::Y, &TGLNode::SetY).Stored = [](const TObject* o) {
        return static_cast<const TGLNode*>(o)->Y() != 0;
    };
    p.Float("Z", &TGLNode::Z, &TGLNode::SetZ).Stored = [](const TObject* o) {
        return static_cast<const TGLNode*>(o)->Z() != 0;
    };
}

void TGLNode::Assign(const TPersistent* source) {
    if (auto* other = dynamic_cast<const TGLNode*>(source))
        FCoords = other->FCoords;
    else
        TCollectionItem::Assign(source);
}

void TGLNode::SetComponent(int index, float value) {
    FCoords[index] = value;
    if (Collection() != nullptr) As<TGLNodes>(Collection())->SignalChange();
}

std::string TGLNode::GetDisplayName() const {
    return Format("%.4f; %.4f; %.4f", FCoords.x, FCoords.y, FCoords.z);
}

TGLNodes::TGLNodes(TPersistent* owner, TClass itemClass)
    : TOwnedCollection(owner, itemClass ? itemClass : TGLNode::StaticClass()) {}

TGLNodes::TGLNodes(TGLUpdateAbleComponent* owner, TClass itemClass)
    : TGLNodes(static_cast<TPersistent*>(owner), itemClass) {
    FUpdateAbleOwner = owner;
}

TGLNode* TGLNodes::Items(int index) const { return As<TGLNode>(TCollection::Items(index)); }

TGLNode* TGLNodes::Add() { return As<TGLNode>(TCollection::Add()); }

void TGLNodes::SignalChange() {
    if (UpdateCount() != 0) return;
    if (FUpdateAbleOwner != nullptr) FUpdateAbleOwner->SignalChange(this);
}

void TGLNodes::Update(TCollectionItem* item) {
    TOwnedCollection::Update(item);
    SignalChange();
}

void TGLNodes::EndUpdate() {
    TOwnedCollection::EndUpdate();
    if (UpdateCount() == 0) SignalChange();
}

TAffineVector TGLNodes::ContourNormal() const {
    if (Count() < 3) return {0, 0, 0};
    auto point = [this](int i) {
        const TVector& v = Items(i)->AsVector();
        return AffineOf(v.x, v.y, v.z);
    };
    const TAffineVector normal =
        VecNormalize(VecCross(VecSub(point(1), point(0)), VecSub(point(2), point(0))));
    // Collinear (or coincident) nodes span no plane: their null cross product has no direction.
    if (!std::isfinite(normal.x) || !std::isfinite(normal.y) || !std::isfinite(normal.z))
        return {0, 0, 0};
    return normal;
}

std::unique_ptr<TCubicSpline> TGLNodes::BuildSpline() const {
    const auto count = size_t(Count());
    std::vector<float> x(count), y(count), z(count);
    for (int i = 0; i < Count(); ++i) {
        const TVector& v = Items(i)->AsVector();
        x[size_t(i)] = v.x;
        y[size_t(i)] = v.y;
        z[size_t(i)] = v.z;
    }
    return std::make_unique<TCubicSpline>(x.data(), y.data(), z.data(), nullptr, Count());
}

// ---- tessellation ------------------------------------------------------------------------------

namespace {

// The state of one DrawTessellatedPolygon call, reached by the tessellator's callbacks. The
// vertices it makes (spline points and combined vertices) live in a deque, whose elements keep
// their addresses while it grows: the tessellator holds on to them until the polygon ends.
// No exception may cross the tessellator's C frames: the callbacks keep what went wrong here and
// the caller raises it once the GLU call has returned.
struct TTessellation {
    std::deque<TAffineVector> vertices;
    GLenum error = 0;
    std::exception_ptr failure;
};

TTessellation* gTessellation = nullptr;

void TessBegin(GLenum mode) noexcept { glBegin(mode); }
void TessEnd() noexcept { glEnd(); }
void TessVertex(void* data) noexcept { glVertex3fv(static_cast<const GLfloat*>(data)); }

void TessTexturedVertex(void* data) noexcept {
    auto* v = static_cast<const GLfloat*>(data);
    RoutedTexCoord2fv(v);
    glVertex3fv(v);
}

void TessError(GLenum error) noexcept {
    if (gTessellation->error == 0) gTessellation->error = error;
}

// A vertex the call owns until it ends. Without one (out of memory) the tessellator reports
// the missing vertex as an error and stops.
void TessCombine(GLdouble coords[3], void* [4], GLfloat[4], void** out) noexcept {
    try {
        *out = &gTessellation->vertices.emplace_back(
            TAffineVector{float(coords[0]), float(coords[1]), float(coords[2])});
    } catch (...) {
        *out = nullptr;
        if (!gTessellation->failure) gTessellation->failure = std::current_exception();
    }
}

template <class F>
TGLUCallback Callback(F* function) {
    return reinterpret_cast<TGLUCallback>(function);
}

// Owns the tessellator of one call and releases it on every exit, an error included.
class TTessellator {
public:
    explicit TTessellator(bool textured) : FTess(gluNewTess()) {
        gTessellation = &FState;
        gluTessCallback(FTess, GLU_TESS_BEGIN, Callback(&TessBegin));
        gluTessCallback(FTess, GLU_TESS_VERTEX,
                        textured ? Callback(&TessTexturedVertex) : Callback(&TessVertex));
        gluTessCallback(FTess, GLU_TESS_END, Callback(&TessEnd));
        gluTessCallback(FTess, GLU_TESS_ERROR, Callback(&TessError));
        gluTessCallback(FTess, GLU_TESS_COMBINE, Callback(&TessCombine));
    }
    ~TTessellator() {
        gluDeleteTess(FTess);  // may still report a state error into FState
        gTessellation = nullptr;
    }
    TTessellator(const TTessellator&) = delete;
    TTessellator& operator=(const TTessellator&) = delete;

    GLUtesselator* Tess() const { return FTess; }
    TAffineVector* NewVertex() { return &FState.vertices.emplace_back(); }

    void Vertex(const float* v, void* data) {
        GLdouble location[3] = {v[0], v[1], v[2]};
        gluTessVertex(FTess, location, data);
        CheckError();
    }
    // Raises what a callback failed with, else the assertion for the first error the
    // tessellator reported.
    void CheckError() const {
        if (FState.failure) std::rethrow_exception(FState.failure);
        if (FState.error == 0) return;
        auto* text = reinterpret_cast<const char*>(gluErrorString(FState.error));
        Assert(false, "GLMisc", Format("%d: %s", FState.error, text ? text : ""));
    }

private:
    GLUtesselator* FTess;
    TTessellation FState;
};

}  // namespace

void TGLNodes::DrawTessellatedPolygon(bool textured, const TAffineVector* normal,
                                      int splineDivisions, bool invert) const {
    if (Count() < 3) return;
    TTessellator tessellator(textured);
    GLUtesselator* tess = tessellator.Tess();
    if (normal != nullptr) {
        glNormal3fv(&normal->x);
        gluTessNormal(tess, normal->x, normal->y, normal->z);
    }
    gluTessBeginPolygon(tess, nullptr);
    gluTessBeginContour(tess);
    if (splineDivisions <= 1) {
        for (int k = 0; k < Count(); ++k) {
            TGLNode* node = Items(invert ? Count() - 1 - k : k);
            tessellator.Vertex(&node->AsVector().x, &node->AsVector());
        }
    } else {
        std::unique_ptr<TCubicSpline> spline = BuildSpline();
        float step = 1.0f / float(splineDivisions);
        int n = splineDivisions * (Count() - 1);
        for (int k = 0; k <= n; ++k) {
            TAffineVector* v = tessellator.NewVertex();
            *v = spline->EvaluateAffine(float(invert ? n - k : k) * step);
            tessellator.Vertex(&v->x, v);
        }
    }
    gluTessEndContour(tess);
    tessellator.CheckError();
    gluTessEndPolygon(tess);
    tessellator.CheckError();
}

}  // namespace kavori
