#include "scene/GLFogEnvironment.h"

#include "gl/OpenGL12.h"
#include "platform/ScopeGuards.h"
#include "scene/KavoriBuffer.h"

namespace kavori {

namespace {

// The driver's own fog distance mode, read at the first application of fdDefault; -1 until then.
GLint gDriverFogDistanceMode = -1;

}  // namespace

TGLFogEnvironment::TGLFogEnvironment(TGLOwnerLink owner)
    : TGLUpdateAbleObject(owner),
      FBuffer(As<TKavoriBuffer>(owner.Owner())),
      FFogColor(std::make_unique<TGLColor>(this)) {
    FFogColor->InitializeValue(ColorBlack);
}

TGLFogEnvironment::~TGLFogEnvironment() = default;

void TGLFogEnvironment::Publish(TPublisher<TGLFogEnvironment>& p) {
    using F = TGLFogEnvironment;
    p.Object("FogColor", &F::FogColor, &F::SetFogColor);
    p.Float("FogStart", &F::FogStart, &F::SetFogStart);
    p.Float("FogEnd", &F::FogEnd, &F::SetFogEnd);
    p.Enum("FogMode", &F::FogMode, &F::SetFogMode, cFogModeNames, fmLinear);
    p.Enum("FogDistance", &F::FogDistance, &F::SetFogDistance, cFogDistanceNames, fdDefault);
}

template <class V>
void TGLFogEnvironment::Change(V& field, V value) {
    if (field == value) return;
    field = value;
    SignalChange(this);
}

void TGLFogEnvironment::SetFogColor(TGLColor* value) {
    if (value == nullptr) return;
    FFogColor->Assign(value);
    SignalChange(this);
}

void TGLFogEnvironment::SetFogStart(float value) { Change(FFogStart, value); }
void TGLFogEnvironment::SetFogEnd(float value) { Change(FFogEnd, value); }
void TGLFogEnvironment::SetFogMode(TFogMode value) { Change(FFogMode, value); }
void TGLFogEnvironment::SetFogDistance(TFogDistance value) { Change(FFogDistance, value); }

void TGLFogEnvironment::SignalChange(TObject* sender) {
    FChanged = true;
    TGLUpdateAbleObject::SignalChange(sender);
}

void TGLFogEnvironment::Assign(const TPersistent* source) {
    const auto* other = dynamic_cast<const TGLFogEnvironment*>(source);
    if (other == nullptr) {
        TGLUpdateAbleObject::Assign(source);
        return;
    }
    FFogColor->Assign(other->FFogColor.get());
    FFogStart = other->FFogStart;
    FFogEnd = other->FFogEnd;
    FFogMode = other->FFogMode;
    FFogDistance = other->FFogDistance;
    FChanged = true;
}

bool TGLFogEnvironment::IsAtDefault() const {
    const TVector& c = FFogColor->AsVector();
    return c.x == 0 && c.y == 0 && c.z == 0 && c.w == 1 && FFogStart == 10 && FFogEnd == 1000 &&
           FFogMode == fmLinear && FFogDistance == fdDefault;
}

// The flag is cleared and the context deactivated also when sending fails.
void TGLFogEnvironment::ApplyFog() {
    if (!FChanged || FBuffer->RenderingContext() == nullptr) return;
    TGLContext& context = *FBuffer->RenderingContext();
    context.Activate();
    // One action: a context that fails to deactivate leaves the flag set.
    TExitAction finish([&] {
        context.Deactivate();
        FChanged = false;
    });
    FSent = true;
    SendFog();
}

void TGLFogEnvironment::SendFog() const {
    // A value outside the enumeration sends no mode; the exponential modes take a density.
    if (IsMember(FFogMode)) {
        glFogi(GL_FOG_MODE, cFogModeToGL[FFogMode]);
        if (FFogMode != fmLinear) glFogf(GL_FOG_DENSITY, FFogColor->Alpha());
    }
    glFogfv(GL_FOG_COLOR, &FFogColor->AsVector().x);
    glFogf(GL_FOG_START, FFogStart);
    glFogf(GL_FOG_END, FFogEnd);
    if (GL_NV_fog_distance) SendFogDistance();
}

// fdDefault records the driver's mode the first time and sends it back afterwards.
void TGLFogEnvironment::SendFogDistance() const {
    Assert(IsMember(FFogDistance), "Kavori");
    if (FFogDistance != fdDefault)
        glFogi(GL_FOG_DISTANCE_MODE_NV, cFogDistanceToGL[FFogDistance]);
    else if (gDriverFogDistanceMode == -1)
        glGetIntegerv(GL_FOG_DISTANCE_MODE_NV, &gDriverFogDistanceMode);
    else
        glFogi(GL_FOG_DISTANCE_MODE_NV, gDriverFogDistanceMode);
}

}  // namespace kavori
