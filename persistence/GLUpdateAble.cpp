#include "persistence/GLUpdateAble.h"

namespace kavori {

void TGLUpdateAbleObject::SignalChange(TObject*) {
    if (FUpdateCount != 0 || FOwner == nullptr) return;
    if (auto* object = dynamic_cast<TGLUpdateAbleObject*>(FOwner))
        object->SignalChange(this);
    else if (auto* component = dynamic_cast<TGLUpdateAbleComponent*>(FOwner))
        component->SignalChange(this);
    FOnChanged(this);
}

void TGLCadenceAbleComponent::Progress(const TProgressTimes&) {}

void TGLUpdateAbleComponent::SignalChange(TObject*) {
    if (Owner() != nullptr) As<TGLUpdateAbleComponent>(Owner())->SignalChange(this);
}

}  // namespace kavori
