// Menus as far as controls refer to them: a pop-up menu is a component that a control's
// PopupMenu names, so that form descriptions keep the reference. It has no items and shows
// nothing yet. The Forms unit registers the class.
#pragma once

#include "platform/Classes.h"
#include "platform/Export.h"

KAVORI_EXPORT_BEGIN
namespace kavori {

class TPopupMenu : public TComponent {
    KAVORI_CLASS(TPopupMenu, TComponent)
public:
    explicit TPopupMenu(TComponent* owner) : TComponent(owner) {}
};

}  // namespace kavori
KAVORI_EXPORT_END
