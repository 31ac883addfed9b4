// The declarations of XTypes.h are Xlib's types and values.
#include "platform/XTypes.h"

#include <X11/Xlib.h>

#include <type_traits>

namespace kavori {

// Compares, at compile time, the X types and event masks that engine headers use with Xlib's own,
// so that a mismatch stops the build.
static_assert(std::is_same_v<Display, ::Display>);
static_assert(std::is_same_v<XEvent, ::XEvent>);
static_assert(std::is_same_v<XID, ::XID>);
static_assert(std::is_same_v<Window, ::Window>);
static_assert(std::is_same_v<Colormap, ::Colormap>);
static_assert(std::is_same_v<Pixmap, ::Pixmap>);
static_assert(std::is_same_v<Font, ::Font>);
static_assert(std::is_same_v<Atom, ::Atom>);
// Bool is a macro for int, so it cannot take the :: prefix used on the lines above.
static_assert(std::is_same_v<TXBool, Bool>);

static_assert(kKeyPressMask == KeyPressMask);
static_assert(kKeyReleaseMask == KeyReleaseMask);
static_assert(kButtonPressMask == ButtonPressMask);
static_assert(kButtonReleaseMask == ButtonReleaseMask);
static_assert(kPointerMotionMask == PointerMotionMask);
static_assert(kExposureMask == ExposureMask);

}  // namespace kavori
