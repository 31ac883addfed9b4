// Reading a stored scene as the tools do: a form description, text or binary, read as the
// design tools read it (no windows are made while reading, and the handlers of a form class the
// tool does not contain stay unbound, with TForm standing in for that class), then turned into
// its run-time state; and the copy of a viewer's buffer settings into another viewer's buffer.
#pragma once

#include <memory>
#include <string>

#include "platform/Classes.h"

namespace kavori {
class TKavoriBuffer;
}

namespace kavori::tools {

// Raises the reader's error (with the line of a text description) when the file is damaged.
std::unique_ptr<TComponent> ReadSceneFile(const std::string& name);

// The published settings of one buffer copied into another: values, and sub-objects (the fog)
// by assignment; references and events are not settings.
void CopyBufferSettings(const TKavoriBuffer& source, TKavoriBuffer& target);

// The first component of the class among those the owner owns; null when there is none.
template <class T>
T* FirstComponentOf(const TComponent& owner) {
    for (int i = 0; i < owner.ComponentCount(); ++i)
        if (auto* found = dynamic_cast<T*>(owner.Components(i))) return found;
    return nullptr;
}

}  // namespace kavori::tools
