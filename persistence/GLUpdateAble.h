// Change propagation: the bases through which every property object and component of the scene
// graph reports a change upwards, so that a change anywhere ends as one notice at the scene
// component and a repaint of its viewers.
#pragma once

#include <cstdint>

#include "platform/Components.h"

namespace kavori {

// A persistent property object that belongs to an owner (fixed at construction) and tells it of
// its changes.
class TGLUpdateAbleObject : public TPersistent {
    KAVORI_CLASS(TGLUpdateAbleObject, TPersistent)
public:
    explicit TGLUpdateAbleObject(TPersistent* owner) : FOwner(owner) {}

    TPersistent* Owner() const { return FOwner; }
    TPersistent* GetOwner() const override { return FOwner; }

    // Unless updates are held back or there is no owner: passes the change to an owner that is
    // a TGLUpdateAbleObject or a TGLUpdateAbleComponent (with this object as sender), then
    // calls OnChanged. Other owners hear nothing; without an owner OnChanged is not called.
    virtual void SignalChange(TObject* sender);

    int32_t UpdateCount() const { return FUpdateCount; }
    const TNotifyEvent& OnChanged() const { return FOnChanged; }
    void SetOnChanged(const TNotifyEvent& value) { FOnChanged = value; }

protected:
    // While not 0, SignalChange does nothing. The engine never changes it; derived classes may.
    int32_t FUpdateCount = 0;

private:
    TPersistent* FOwner;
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
class TGLUpdateAbleComponent : public TGLCadenceAbleComponent {
    KAVORI_CLASS(TGLUpdateAbleComponent, TGLCadenceAbleComponent)
public:
    using TGLCadenceAbleComponent::TGLCadenceAbleComponent;
    // Calls the owner's SignalChange(this); an owner of another class raises EInvalidCast.
    virtual void SignalChange(TObject* sender);
};

}  // namespace kavori
