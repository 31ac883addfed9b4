// Change propagation: the bases through which every property object and component of the scene
// graph reports a change upwards, so that a change anywhere ends as one notice at the scene
// component and a repaint of its viewers.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>

#include "platform/Components.h"
#include "platform/Export.h"

KAVORI_EXPORT_BEGIN
namespace kavori {

// What hears of the changes of the update-able objects it owns (an update-able object or
// component): SignalChange with the owned object as the sender.
class TGLUpdateAbleOwner {
public:
    virtual void SignalChange(TObject* sender) = 0;

protected:
    ~TGLUpdateAbleOwner() = default;
};

// The owner an update-able object is made with, taken from the pointer its maker passes: an
// owner of an update-able class hears of the object's changes; any other owner only owns it
// (name paths) and hears nothing. So the object never has to find out what its owner is.
class TGLOwnerLink {
public:
    TGLOwnerLink(std::nullptr_t) {}
    TGLOwnerLink(TPersistent* owner) : FOwner(owner) {}
    template <class T>
    requires std::derived_from<T, TPersistent> && std::derived_from<T, TGLUpdateAbleOwner>
    TGLOwnerLink(T* owner) : FOwner(owner), FUpdateAbleOwner(owner) {}

    TPersistent* Owner() const { return FOwner; }
    TGLUpdateAbleOwner* UpdateAbleOwner() const { return FUpdateAbleOwner; }

private:
    TPersistent* FOwner = nullptr;
    TGLUpdateAbleOwner* FUpdateAbleOwner = nullptr;
};

// A persistent property object that belongs to an owner (fixed at construction) and tells it of
// its changes.
class TGLUpdateAbleObject : public TPersistent, public TGLUpdateAbleOwner {
    KAVORI_CLASS(TGLUpdateAbleObject, TPersistent)
public:
    explicit TGLUpdateAbleObject(TGLOwnerLink owner)
        : FOwner(owner.Owner()), FUpdateAbleOwner(owner.UpdateAbleOwner()) {}

    TPersistent* Owner() const { return FOwner; }
    TPersistent* GetOwner() const override { return FOwner; }

    // Unless updates are held back or there is no owner: passes the change to an update-able
    // owner (with this object as sender), then calls OnChanged. Other owners hear nothing;
    // without an owner OnChanged is not called.
    void SignalChange(TObject* sender) override;

    int32_t UpdateCount() const { return FUpdateCount; }
    const TNotifyEvent& OnChanged() const { return FOnChanged; }
    void SetOnChanged(const TNotifyEvent& value) { FOnChanged = value; }

protected:
    // While not 0, SignalChange does nothing. The engine never changes it; derived classes may.
    int32_t FUpdateCount = 0;

private:
    TPersistent* FOwner;
    TGLUpdateAbleOwner* FUpdateAbleOwner;
    TNotifyEvent FOnChanged;
};

// The times handed to a progress step: seconds since the previous step, then the current time.
struct TProgressTimes {
    double deltaTime = 0;
    double newTime = 0;
};

// The published progress event: (sender, deltaTime, newTime).
using TGLProgressEvent = TEvent<TObject*, double, double>;

// A component that is advanced at every progress step.
class TGLCadenceAbleComponent : public TComponent {
    KAVORI_CLASS(TGLCadenceAbleComponent, TComponent)
public:
    using TComponent::TComponent;
    // Does nothing here; scene objects override it.
    virtual void Progress(const TProgressTimes& times);
};

// A component that passes its changes to its owner, which must be a TGLUpdateAbleComponent.
class TGLUpdateAbleComponent : public TGLCadenceAbleComponent, public TGLUpdateAbleOwner {
    KAVORI_CLASS(TGLUpdateAbleComponent, TGLCadenceAbleComponent)
public:
    using TGLCadenceAbleComponent::TGLCadenceAbleComponent;
    // Calls the owner's SignalChange(this); an owner of another class raises EInvalidCast.
    void SignalChange(TObject* sender) override;
};

}  // namespace kavori
KAVORI_EXPORT_END
