// The X11 types that engine headers name, declared without Xlib. Xlib's headers define macros
// (None, Bool, Status, True, False, Success, Always, ...) that would reach every unit including
// an engine header and clash with other libraries' names; only sources include Xlib.
//
// The connection and the event are Xlib's own types, declared as Xlib declares them; resource
// identifiers are Xlib's unsigned long. Xlib's Visual is an unnamed structure, which cannot be
// declared apart from its header: a visual passes through engine headers as a TXVisual*, which
// sources turn into Xlib's Visual* and back with reinterpret_cast; the same holds for
// XVisualInfo and TXVisualInfo*. XTypes.cpp checks every
// declaration here against Xlib.
#pragma once

#include "platform/Export.h"

// Xlib's own tag names, reserved identifiers as Xlib chose them.
struct _XDisplay;  // NOLINT(bugprone-reserved-identifier)
union _XEvent;     // NOLINT(bugprone-reserved-identifier)

KAVORI_EXPORT_BEGIN
namespace kavori {

using Display = ::_XDisplay;
using XEvent = ::_XEvent;

using XID = unsigned long;
using Window = XID;
using Colormap = XID;
using Pixmap = XID;
using Font = XID;
using Atom = unsigned long;
// Xlib's Bool, a macro for int there.
using TXBool = int;

// Stand for Xlib's Visual and XVisualInfo; never defined.
struct TXVisual;
struct TXVisualInfo;

// The event masks that engine headers name (Xlib's ExposureMask, ButtonPressMask, ...).
inline constexpr long kKeyPressMask = 1L << 0;
inline constexpr long kKeyReleaseMask = 1L << 1;
inline constexpr long kButtonPressMask = 1L << 2;
inline constexpr long kButtonReleaseMask = 1L << 3;
inline constexpr long kPointerMotionMask = 1L << 6;
inline constexpr long kExposureMask = 1L << 15;

}  // namespace kavori
KAVORI_EXPORT_END
