// Behaviours and object effects: the extensible collections a scene object carries. Behaviours
// are advanced with the object at every progress step; effects are advanced too and are called
// around the object's rendering: pre-effects before it, post-effects after it and after-effects
// once the whole scene has been rendered. The classes here are the extension points; the engine
// itself defines no concrete behaviour or effect.
#pragma once

#include <string>

#include "persistence/GLUpdateAble.h"
#include "persistence/XCollection.h"
#include "platform/Export.h"

KAVORI_EXPORT_BEGIN
namespace kavori {

class TKavoriBuffer;
struct TRenderContextInfo;

// Called with the item after a behaviour or an effect has been renamed; empty unless an
// application sets it.
extern TNotifyEvent OnBehaviourRenamed;

class TGLBaseBehaviour : public TXCollectionItem {
    KAVORI_XCOLLECTION_ITEM_CLASS(TGLBaseBehaviour, TXCollectionItem)
public:
    explicit TGLBaseBehaviour(TXCollection* owner) : TXCollectionItem(owner) {}

    // Stores the name, then calls OnBehaviourRenamed.
    void SetName(const std::string& value) override;
    // The stored form is the item version 0 alone; the name is not stored.
    void WriteItem(TWriter& writer) const override;
    // Fails an assertion when the stored version is not 0.
    void ReadItem(TReader& reader) override;
    // Does nothing here.
    virtual void Progress(const TProgressTimes& times);
};

// The class behaviours derive from.
class TGLBehaviour : public TGLBaseBehaviour {
    KAVORI_XCOLLECTION_ITEM_CLASS(TGLBehaviour, TGLBaseBehaviour)
public:
    using TGLBaseBehaviour::TGLBaseBehaviour;
};

// An effect: its class decides when RenderEffect is called.
class TGLObjectEffect : public TGLBehaviour {
    KAVORI_XCOLLECTION_ITEM_CLASS(TGLObjectEffect, TGLBehaviour)
public:
    using TGLBehaviour::TGLBehaviour;
    // Does nothing here. buffer is the scene's rendering buffer (may be null).
    virtual void RenderEffect(TKavoriBuffer* buffer, TRenderContextInfo& rci);
};

// Rendered before the object, with its local matrix applied.
class TGLObjectPreEffect : public TGLObjectEffect {
    KAVORI_XCOLLECTION_ITEM_CLASS(TGLObjectPreEffect, TGLObjectEffect)
public:
    using TGLObjectEffect::TGLObjectEffect;
};

// Rendered after the object and its children, with the object's local matrix applied.
class TGLObjectPostEffect : public TGLObjectEffect {
    KAVORI_XCOLLECTION_ITEM_CLASS(TGLObjectPostEffect, TGLObjectEffect)
public:
    using TGLObjectEffect::TGLObjectEffect;
};

// Queued on the buffer and rendered once the whole scene has been rendered.
class TGLObjectAfterEffect : public TGLObjectEffect {
    KAVORI_XCOLLECTION_ITEM_CLASS(TGLObjectAfterEffect, TGLObjectEffect)
public:
    using TGLObjectEffect::TGLObjectEffect;
};

// The behaviours of a scene object (its owner, which must be one). Effects are refused.
class TGLBehaviours : public TXCollection {
    KAVORI_CLASS(TGLBehaviours, TXCollection)
public:
    explicit TGLBehaviours(TPersistent* owner);

    TXCollectionItemClass ItemBaseClass() const override { return TGLBehaviour::ItemClass(); }
    bool AcceptsClass(TXCollectionItemClass cls) const override;
    // Progress on every behaviour in order.
    void Progress(const TProgressTimes& times);
};

// The effects of a scene object (its owner, which must be one). Only effects are accepted.
class TGLObjectEffects : public TXCollection {
    KAVORI_CLASS(TGLObjectEffects, TXCollection)
public:
    explicit TGLObjectEffects(TPersistent* owner);

    TXCollectionItemClass ItemBaseClass() const override { return TGLObjectEffect::ItemClass(); }
    bool AcceptsClass(TXCollectionItemClass cls) const override;
    // Progress on every effect in order.
    void Progress(const TProgressTimes& times);
    // RenderEffect of every pre-effect, in order.
    void DrawPreEffects(TKavoriBuffer* buffer, TRenderContextInfo& rci);
    // RenderEffect of every post-effect in order; after-effects are queued on the buffer
    // (when there is one) in the same walk.
    void DrawPostEffects(TKavoriBuffer* buffer, TRenderContextInfo& rci);
};

}  // namespace kavori
KAVORI_EXPORT_END
