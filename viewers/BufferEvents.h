// Publishing an event of a viewer that lives in an event slot of the viewer's render buffer:
// the form stream reads and writes the buffer's slot under the viewer's property name.
#pragma once

#include <string_view>

#include "platform/Export.h"
#include "platform/TypInfo.h"
#include "scene/KavoriBuffer.h"

KAVORI_EXPORT_BEGIN
namespace kavori {

template <class V>
void PublishBufferEvent(TPublisher<V>& p, std::string_view name,
                        TNotifyEvent TKavoriBuffer::*slot) {
    TPropInfo& info = p.Event(name, static_cast<TNotifyEvent V::*>(nullptr));
    info.GetMethod = [slot](const TObject* o) {
        return (static_cast<const V*>(o)->Buffer()->*slot).AsMethod();
    };
    info.SetMethod = [slot](TObject* o, const TMethod& m) {
        static_cast<V*>(o)->Buffer()->*slot = TNotifyEvent::FromMethod(m);
    };
}

}  // namespace kavori
KAVORI_EXPORT_END
