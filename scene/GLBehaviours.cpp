/*
 * Walks the behaviours and effects attached to a scene object and hands each progress step or
 * rendering call to the items concerned. Both collections share one filtered walk, ForEachItemOf,
 * and differ in the classes they accept. Rendering takes two calls on the effects collection,
 * DrawPreEffects and then DrawPostEffects, and the second also fills the buffer's queue of
 * after-effects.
 */
#include "scene/GLBehaviours.h"

#include "platform/Reader.h"
#include "platform/Writer.h"
#include "scene/GLBaseSceneObject.h"
#include "scene/KavoriBuffer.h"

namespace kavori {

TNotifyEvent OnBehaviourRenamed;

namespace {

constexpr int32_t kItemVersion = 0;

// The owner of a behaviours or effects collection, checked before the collection exists.
TPersistent* SceneObjectOwner(TPersistent* owner) {
    Assert(Is<TGLBaseSceneObject>(owner), "Kavori");
    return owner;
}

// The items of a collection that are of class T, in order. Collections read from a stream may
// hold items of other registered classes; those are passed over.
template <class T, class F>
void ForEachItemOf(const TXCollection& collection, F&& action) {
    // The count is read again at each step, so the walk follows a collection whose size changes
    // while an action runs.
    for (int i = 0; i < collection.Count(); ++i)
        if (auto* item = dynamic_cast<T*>(collection.Items(i))) action(item);
}

}  // namespace

// ---- items ---------------------------------------------------------------------------------

void TGLBaseBehaviour::SetName(const std::string& value) {
    TXCollectionItem::SetName(value);
    OnBehaviourRenamed(this);
}

// ReadItem accepts this one version, so a changed layout needs a new number and a reader that
// still knows 0.
void TGLBaseBehaviour::WriteItem(TWriter& writer) const { writer.WriteInteger(kItemVersion); }

void TGLBaseBehaviour::ReadItem(TReader& reader) {
    Assert(reader.ReadInteger() == kItemVersion, "Kavori");
}

void TGLBaseBehaviour::Progress(const TProgressTimes&) {}

void TGLObjectEffect::RenderEffect(TKavoriBuffer*, TRenderContextInfo&) {}

// ---- collections ------------------------------------------------------------------------------

TGLBehaviours::TGLBehaviours(TPersistent* owner) : TXCollection(SceneObjectOwner(owner)) {}

bool TGLBehaviours::AcceptsClass(TXCollectionItemClass cls) const {
    // Effects derive from TGLBehaviour, the item base class here, so they have to be ruled out by
    // name before the inherited test.
    return !cls->InheritsFrom(TGLObjectEffect::ItemClass()) && TXCollection::AcceptsClass(cls);
}

void TGLBehaviours::Progress(const TProgressTimes& times) {
    ForEachItemOf<TGLBaseBehaviour>(*this, [&](TGLBaseBehaviour* item) { item->Progress(times); });
}

TGLObjectEffects::TGLObjectEffects(TPersistent* owner) : TXCollection(SceneObjectOwner(owner)) {}

bool TGLObjectEffects::AcceptsClass(TXCollectionItemClass cls) const {
    return cls->InheritsFrom(TGLObjectEffect::ItemClass()) && TXCollection::AcceptsClass(cls);
}

void TGLObjectEffects::Progress(const TProgressTimes& times) {
    ForEachItemOf<TGLBaseBehaviour>(*this, [&](TGLBaseBehaviour* item) { item->Progress(times); });
}

void TGLObjectEffects::DrawPreEffects(TKavoriBuffer* buffer, TRenderContextInfo& rci) {
    ForEachItemOf<TGLObjectPreEffect>(
        *this, [&](TGLObjectPreEffect* effect) { effect->RenderEffect(buffer, rci); });
}

void TGLObjectEffects::DrawPostEffects(TKavoriBuffer* buffer, TRenderContextInfo& rci) {
    // With a pre-effect A, a post-effect B and an after-effect C, this walk renders B and queues
    // C; A matches neither branch. The queue receives a pointer, so C has to outlive its use
    // there. Without a buffer C is passed over.
    ForEachItemOf<TGLObjectEffect>(*this, [&](TGLObjectEffect* effect) {
        if (Is<TGLObjectPostEffect>(effect))
            effect->RenderEffect(buffer, rci);
        else if (Is<TGLObjectAfterEffect>(effect) && buffer != nullptr)
            buffer->AfterEffects().push_back(effect);
    });
}

}  // namespace kavori
