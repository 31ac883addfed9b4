/*
 * Registers with the publisher the placement, display and tree properties that the base scene
 * classes implement, so objects of this class expose them by name. Each entry pairs an inherited
 * getter with its setter, and nothing is computed or kept here.
 */
#include "scene/GLImmaterialSceneObject.h"

#include "scene/GLBehaviours.h"

namespace kavori {

void TGLImmaterialSceneObject::Publish(TPublisher<TGLImmaterialSceneObject>& p) {
    using T = TGLBaseSceneObject;
    // The three angles, Behaviours and Effects share this predicate, which answers false for every
    // object, while Direction and Up keep the publisher's usual storing.
    auto notStored = [](const TObject*) { return false; };
    p.Enum("ObjectsSorting", &T::ObjectsSorting, &T::SetObjectsSorting, cObjectsSortingNames,
           osInherited);
    p.Enum("VisibilityCulling", &T::VisibilityCulling, &T::SetVisibilityCulling,
           cVisibilityCullingNames, vcInherited);
    p.Object("Direction", &T::Direction, &T::SetDirection);
    p.Float("PitchAngle", &T::PitchAngle, &T::SetPitchAngle).Stored = notStored;
    p.Object("Position", &T::Position, &T::SetPosition);
    p.Float("RollAngle", &T::RollAngle, &T::SetRollAngle).Stored = notStored;
    p.Object("Scale", &T::Scale, &T::SetScale);
    p.Boolean("ShowAxes", &T::ShowAxes, &T::SetShowAxes, false);
    p.Enum("TransformationMode", &T::TransformationMode, &T::SetTransformationMode,
           cTransformationModeNames, tmLocal);
    p.Float("TurnAngle", &T::TurnAngle, &T::SetTurnAngle).Stored = notStored;
    p.Object("Up", &T::Up, &T::SetUp);
    p.Boolean("Visible", &T::Visible, &T::SetVisible, true);
    // The cast turns the base class's member pointer into one of this class, the type being
    // published.
    p.Event("OnProgress",
            static_cast<TGLProgressEvent TGLImmaterialSceneObject::*>(&T::OnProgress));
    p.Object("Behaviours", &T::Behaviours, &T::SetBehaviours).Stored = notStored;
    p.Object("Effects", &T::Effects, &T::SetEffects).Stored = notStored;
    p.String("Hint", &TGLCustomSceneObject::Hint, &TGLCustomSceneObject::SetHint);
}

}  // namespace kavori
