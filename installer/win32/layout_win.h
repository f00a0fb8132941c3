// The controls of the chooser and of the progress window.
#pragma once

#include <windows.h>

#include <string>

#include "win32/window_state_win.h"

namespace kv::win {

HFONT makeFont(int height, int weight);
// Posts WM_SETFONT (redraw on) when both handles are there.
void sendSetFont(HWND control, HFONT font);
HWND createControl(const wchar_t* cls, const std::string& text, DWORD style, int x, int y, int w,
                   int h, HWND parent, int id);

// Creates the fonts and the controls of the current mode, in the order of their layout, and
// stores the status label and the chooser's buttons.
void createLayout(HWND window, WindowState& state);

}  // namespace kv::win
