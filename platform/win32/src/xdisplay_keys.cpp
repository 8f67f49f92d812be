// The virtual key of an X key. The X key is named by its unshifted keysym, which on a US keymap
// names the key's place as the virtual keys of the US layout do; the characters then come from
// the layer's own keyboard layout (ToUnicodeEx), not from X.
#include <X11/keysym.h>

#include <map>

#include "xdisplay_internal.h"
#include "win32/input.h"
#include "win32/keyboard.h"

namespace win32::xdisplay {
namespace {

constexpr UINT kVkInsert = 0x2D;
constexpr UINT kVkF1 = 0x70;
constexpr UINT kVkNumpad0 = 0x60;
constexpr UINT kVkMultiply = 0x6A;
constexpr UINT kVkAdd = 0x6B;
constexpr UINT kVkSubtract = 0x6D;
constexpr UINT kVkDecimal = 0x6E;
constexpr UINT kVkDivide = 0x6F;
constexpr UINT kVkNumLock = 0x90;

const std::map<unsigned long, UINT>& Table() {
  static const std::map<unsigned long, UINT> table = {
      {XK_BackSpace, VK_BACK},       {XK_Tab, VK_TAB},           {XK_ISO_Left_Tab, VK_TAB},
      {XK_Return, VK_RETURN},        {XK_KP_Enter, VK_RETURN},   {XK_Escape, VK_ESCAPE},
      {XK_space, VK_SPACE},          {XK_Prior, VK_PRIOR},       {XK_Next, VK_NEXT},
      {XK_End, VK_END},              {XK_Home, VK_HOME},         {XK_Left, VK_LEFT},
      {XK_Up, VK_UP},                {XK_Right, VK_RIGHT},       {XK_Down, VK_DOWN},
      {XK_Insert, kVkInsert},        {XK_Delete, VK_DELETE},     {XK_Shift_L, VK_SHIFT},
      {XK_Shift_R, VK_SHIFT},        {XK_Control_L, VK_CONTROL}, {XK_Control_R, VK_CONTROL},
      {XK_Alt_L, VK_MENU},           {XK_Alt_R, VK_MENU},        {XK_ISO_Level3_Shift, VK_MENU},
      {XK_Super_L, VK_LWIN},         {XK_Super_R, VK_RWIN},      {XK_Caps_Lock, VK_CAPITAL},
      {XK_Num_Lock, kVkNumLock},     {XK_Scroll_Lock, VK_SCROLL}, {XK_semicolon, VK_OEM_1},
      {XK_equal, VK_OEM_PLUS},       {XK_comma, VK_OEM_COMMA},   {XK_minus, VK_OEM_MINUS},
      {XK_period, VK_OEM_PERIOD},    {XK_slash, VK_OEM_2},       {XK_grave, VK_OEM_3},
      {XK_bracketleft, VK_OEM_4},    {XK_backslash, VK_OEM_5},   {XK_bracketright, VK_OEM_6},
      {XK_apostrophe, VK_OEM_7},     {XK_less, VK_OEM_102},      {XK_KP_Multiply, kVkMultiply},
      {XK_KP_Add, kVkAdd},           {XK_KP_Subtract, kVkSubtract}, {XK_KP_Decimal, kVkDecimal},
      {XK_KP_Divide, kVkDivide},
  };
  return table;
}

}  // namespace

UINT VirtualKeyOfKeysym(unsigned long keysym) {
  if (keysym >= XK_a && keysym <= XK_z) return static_cast<UINT>('A' + (keysym - XK_a));
  if (keysym >= XK_A && keysym <= XK_Z) return static_cast<UINT>('A' + (keysym - XK_A));
  if (keysym >= XK_0 && keysym <= XK_9) return static_cast<UINT>('0' + (keysym - XK_0));
  if (keysym >= XK_F1 && keysym <= XK_F24) return static_cast<UINT>(kVkF1 + (keysym - XK_F1));
  if (keysym >= XK_KP_0 && keysym <= XK_KP_9) return static_cast<UINT>(kVkNumpad0 + (keysym - XK_KP_0));
  auto it = Table().find(keysym);
  return it == Table().end() ? 0 : it->second;
}

}  // namespace win32::xdisplay
