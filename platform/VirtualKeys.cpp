/*
 * Translates X key symbols to virtual key codes. Contiguous runs of symbols are mapped by
 * arithmetic, and whatever is left is looked up in a constant table. There is no state, so calls
 * are independent of each other and of order. Left and right modifiers share one code, as do the
 * main and keypad Enter keys, so the result cannot be turned back into a unique symbol.
 */
#include "platform/VirtualKeys.h"

#include <X11/keysym.h>

#include <algorithm>
#include <iterator>
#include <utility>

namespace kavori {

namespace {

// The keys that are not letters, digits, keypad digits or function keys.
constexpr std::pair<unsigned long, uint16_t> kNamedKeys[] = {
    {XK_BackSpace, VK_BACK},
    {XK_Tab, VK_TAB},
    {XK_ISO_Left_Tab, VK_TAB},
    {XK_Clear, VK_CLEAR},
    {XK_Return, VK_RETURN},
    {XK_KP_Enter, VK_RETURN},
    {XK_Shift_L, VK_SHIFT},
    {XK_Shift_R, VK_SHIFT},
    {XK_Control_L, VK_CONTROL},
    {XK_Control_R, VK_CONTROL},
    {XK_Alt_L, VK_MENU},
    {XK_Alt_R, VK_MENU},
    {XK_Meta_L, VK_MENU},
    {XK_Meta_R, VK_MENU},
    {XK_Pause, VK_PAUSE},
    {XK_Caps_Lock, VK_CAPITAL},
    {XK_Escape, VK_ESCAPE},
    {XK_space, VK_SPACE},
    {XK_Prior, VK_PRIOR},
    {XK_Next, VK_NEXT},
    {XK_End, VK_END},
    {XK_Home, VK_HOME},
    {XK_Left, VK_LEFT},
    {XK_Up, VK_UP},
    {XK_Right, VK_RIGHT},
    {XK_Down, VK_DOWN},
    {XK_Print, VK_SNAPSHOT},
    {XK_Insert, VK_INSERT},
    {XK_Delete, VK_DELETE},
    {XK_Help, VK_HELP},
    {XK_Super_L, VK_LWIN},
    {XK_Super_R, VK_RWIN},
    {XK_Menu, VK_APPS},
    {XK_KP_Multiply, VK_MULTIPLY},
    {XK_KP_Add, VK_ADD},
    {XK_KP_Separator, VK_SEPARATOR},
    {XK_KP_Subtract, VK_SUBTRACT},
    {XK_KP_Decimal, VK_DECIMAL},
    {XK_KP_Divide, VK_DIVIDE},
    {XK_Num_Lock, VK_NUMLOCK},
    {XK_Scroll_Lock, VK_SCROLL},
    {XK_semicolon, VK_OEM_1},
    {XK_equal, VK_OEM_PLUS},
    {XK_comma, VK_OEM_COMMA},
    {XK_minus, VK_OEM_MINUS},
    {XK_period, VK_OEM_PERIOD},
    {XK_slash, VK_OEM_2},
    {XK_grave, VK_OEM_3},
    {XK_bracketleft, VK_OEM_4},
    {XK_backslash, VK_OEM_5},
    {XK_bracketright, VK_OEM_6},
    {XK_apostrophe, VK_OEM_7},
    {XK_less, VK_OEM_102},
    {XK_KP_Home, VK_HOME},
    {XK_KP_End, VK_END},
    {XK_KP_Left, VK_LEFT},
    {XK_KP_Right, VK_RIGHT},
    {XK_KP_Up, VK_UP},
    {XK_KP_Down, VK_DOWN},
    {XK_KP_Prior, VK_PRIOR},
    {XK_KP_Next, VK_NEXT},
    {XK_KP_Insert, VK_INSERT},
    {XK_KP_Delete, VK_DELETE},
};

}  // namespace

uint16_t VirtualKeyOfKeySym(unsigned long keysym) {
    // Both letter cases land on the upper-case code: XK_c is XK_a + 2, which gives 'A' + 2 = 'C',
    // or 67.
    if (keysym >= XK_a && keysym <= XK_z) return uint16_t('A' + (keysym - XK_a));
    if (keysym >= XK_A && keysym <= XK_Z) return uint16_t('A' + (keysym - XK_A));
    if (keysym >= XK_0 && keysym <= XK_9) return uint16_t('0' + (keysym - XK_0));
    // Keypad digits keep codes apart from the main digits: XK_KP_7 gives 96 + 7 = 103, while XK_7
    // gives '7', or 55.
    if (keysym >= XK_KP_0 && keysym <= XK_KP_9) return uint16_t(VK_NUMPAD0 + (keysym - XK_KP_0));
    // XK_F24 gives 112 + 23 = 135, which is VK_F24.
    if (keysym >= XK_F1 && keysym <= XK_F24) return uint16_t(VK_F1 + (keysym - XK_F1));
    const auto* found = std::find_if(std::begin(kNamedKeys), std::end(kNamedKeys),
                                     [keysym](const auto& entry) { return entry.first == keysym; });
    // No table entry has the code 0, so 0 unambiguously means not found. Symbols reached with
    // Shift, such as XK_exclam, are not listed and end up here.
    return found == std::end(kNamedKeys) ? 0 : found->second;
}

}  // namespace kavori
