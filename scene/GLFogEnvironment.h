// The fog settings of one render buffer (part of the scene unit Kavori). The buffer owns one and
// publishes it as FogEnvironment; its FogEnable decides whether fog is used. The parameters are
// sent to OpenGL inside a frame, and only after they changed.
#pragma once

#include <cstdint>
#include <memory>

#include "materials/GLColor.h"
#include "persistence/GLUpdateAble.h"
#include "platform/Export.h"

KAVORI_EXPORT_BEGIN
namespace kavori {

class TKavoriBuffer;

KAVORI_ENUM_MAPPED(TFogMode, uint8_t, cFogModeNames, GLint, cFogModeToGL, (fmLinear, GL_LINEAR),
                   (fmExp, GL_EXP), (fmExp2, GL_EXP2))
// fdDefault keeps the driver's own distance mode.
KAVORI_ENUM_MAPPED(TFogDistance, uint8_t, cFogDistanceNames, GLint, cFogDistanceToGL,
                   (fdDefault, 0), (fdEyeRadial, GL_EYE_RADIAL_NV),
                   (fdEyePlane, GL_EYE_PLANE_ABSOLUTE_NV))

class TGLFogEnvironment : public TGLUpdateAbleObject {
    KAVORI_CLASS(TGLFogEnvironment, TGLUpdateAbleObject)
public:
    // The owner must be a buffer (EInvalidCast otherwise).
    explicit TGLFogEnvironment(TGLOwnerLink owner);
    ~TGLFogEnvironment() override;
    static void Publish(TPublisher<TGLFogEnvironment>& p);

    // Opaque black; its alpha is the density of the exponential modes.
    TGLColor* FogColor() const { return FFogColor.get(); }
    // Copies a colour in; null is ignored.
    void SetFogColor(TGLColor* value);
    float FogStart() const { return FFogStart; }
    void SetFogStart(float value);
    float FogEnd() const { return FFogEnd; }
    void SetFogEnd(float value);
    TFogMode FogMode() const { return FFogMode; }
    void SetFogMode(TFogMode value);
    TFogDistance FogDistance() const { return FFogDistance; }
    void SetFogDistance(TFogDistance value);

    // Marks the settings changed, then the inherited notice (the buffer repaints).
    void SignalChange(TObject* sender) override;
    // From another fog environment: every setting, marked changed.
    void Assign(const TPersistent* source) override;
    // The settings of a new fog environment; the buffer stores its fog only when this is false.
    bool IsAtDefault() const;
    // True from a change, or a new context after a sending, until the next ApplyFog.
    bool Changed() const { return FChanged; }
    // A new context of the buffer starts with OpenGL's own fog: settings once sent are sent to
    // it again at the next ApplyFog (no change notice); untouched ones leave OpenGL's fog alone.
    void ContextCreated() { FChanged = FChanged || FSent; }
    // Sends the settings to the buffer's context when they changed since the last time.
    void ApplyFog();

private:
    void SendFog() const;
    void SendFogDistance() const;
    template <class V>
    void Change(V& field, V value);

    TKavoriBuffer* FBuffer;
    std::unique_ptr<TGLColor> FFogColor;
    float FFogStart = 10;
    float FFogEnd = 1000;
    TFogMode FFogMode = fmLinear;
    TFogDistance FFogDistance = fdDefault;
    bool FChanged = false;
    bool FSent = false;
};

}  // namespace kavori
KAVORI_EXPORT_END
