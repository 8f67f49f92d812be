// Keyboard layouts of the headless layer: the calling thread's layout and the translation of a
// key and a keyboard state into characters. Two layouts are known, US English ("00000409") and
// German ("00000407", with AltGr characters and the dead keys ^, ´ and `).
#pragma once

#include "win32/types.h"

typedef void* HKL;

#define KLF_ACTIVATE 0x00000001

#ifndef VK_CAPITAL
#define VK_CAPITAL 0x14
#endif
#define VK_LWIN 0x5B
#define VK_RWIN 0x5C
#define VK_SCROLL 0x91
#define VK_LSHIFT 0xA0
#define VK_RSHIFT 0xA1
#define VK_LCONTROL 0xA2
#define VK_RCONTROL 0xA3
#define VK_LMENU 0xA4
#define VK_RMENU 0xA5
#define VK_OEM_1 0xBA
#define VK_OEM_PLUS 0xBB
#define VK_OEM_COMMA 0xBC
#define VK_OEM_MINUS 0xBD
#define VK_OEM_PERIOD 0xBE
#define VK_OEM_2 0xBF
#define VK_OEM_3 0xC0
#define VK_OEM_4 0xDB
#define VK_OEM_5 0xDC
#define VK_OEM_6 0xDD
#define VK_OEM_7 0xDE
#define VK_OEM_102 0xE2

// Loads a layout by its identifier (eight hexadecimal digits); with KLF_ACTIVATE it also becomes
// the calling thread's layout. Null, with ERROR_INVALID_PARAMETER, for a layout the layer lacks.
HKL LoadKeyboardLayoutW(LPCWSTR id, UINT flags);
// Makes a loaded layout the calling thread's; returns the previous one, null for a bad handle.
HKL ActivateKeyboardLayout(HKL layout, UINT flags);
// The layout of the calling thread (threadId 0 or the caller's id); US English until changed.
HKL GetKeyboardLayout(DWORD threadId);
// The active layout's id as 8 hexadecimal digits ("00000409"); name holds KL_NAMELENGTH (9).
#define KL_NAMELENGTH 9
BOOL GetKeyboardLayoutNameW(LPWSTR name);
// 256 bytes: bit 7 while the key is down, bit 0 while a toggle key (Caps, Num, Scroll Lock) is on.
BOOL GetKeyboardState(PBYTE state);
// The characters of the key under the keyboard state: their count, 0 for a key without one, and
// -1 for a dead key (its spacing character is written and the next key composes with it). A key
// whose state shows it released is translated without starting or ending a dead-key sequence.
int ToUnicodeEx(UINT virtualKey, UINT scanCode, const BYTE* keyState, LPWSTR buffer, int bufferSize, UINT flags,
                HKL layout);
