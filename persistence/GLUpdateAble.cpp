/*
 * Moves a change notice one step up the ownership chain; the receiver sees the forwarding object
 * as sender, not the object that first changed.
 */
#include "persistence/GLUpdateAble.h"

namespace kavori {

void TGLUpdateAbleObject::SignalChange(TObject*) {
    if (FUpdateCount != 0 || FOwner == nullptr) return;
    if (FUpdateAbleOwner != nullptr) FUpdateAbleOwner->SignalChange(this);
    FOnChanged(this);
}

void TGLCadenceAbleComponent::Progress(const TProgressTimes&) {}

void TGLUpdateAbleComponent::SignalChange(TObject*) {
    if (Owner() != nullptr) As<TGLUpdateAbleComponent>(Owner())->SignalChange(this);
}

}  // namespace kavori
