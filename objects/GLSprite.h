// The sprite: a textured rectangle that always faces the camera.
#pragma once

#include "platform/Export.h"
#include "scene/KavoriObject.h"

KAVORI_EXPORT_BEGIN
namespace kavori {

// A Width x Height billboard centred on its origin, built every frame from the current
// model-view matrix so that it faces the viewer, turned by Rotation degrees counter-clockwise
// as the viewer sees it. Its settings only repaint: nothing of it is compiled. AlphaChannel
// (0..1) overrides the diffuse alpha of its material; NoZWrite keeps it out of the depth buffer.
class TSprite : public TKavoriObject {
    KAVORI_CLASS(TSprite, TKavoriObject)
public:
    explicit TSprite(TComponent* owner);
    static void Publish(TPublisher<TSprite>& p);

    float Width() const { return FWidth; }
    void SetWidth(float value) { Change(FWidth, value); }
    float Height() const { return FHeight; }
    void SetHeight(float value) { Change(FHeight, value); }
    float Rotation() const { return FRotation; }
    void SetRotation(float value) { Change(FRotation, value); }
    float AlphaChannel() const { return FAlphaChannel; }
    // Clamped into [0, 1].
    void SetAlphaChannel(float value);
    bool NoZWrite() const { return FNoZWrite; }
    // Always repaints.
    void SetNoZWrite(bool value);

    // From another sprite: size, rotation, alpha and depth writing; then the inherited copy.
    void Assign(const TPersistent* source) override;
    void EmitGeometry(TRenderContextInfo& rci) override;

private:
    // A different value is stored and repaints.
    void Change(float& field, float value);

    float FWidth = 1, FHeight = 1;
    float FRotation = 0;
    float FAlphaChannel = 1;
    bool FNoZWrite = false;
};

}  // namespace kavori
KAVORI_EXPORT_END
