// The window procedure that serves both windows.
#pragma once

#include <windows.h>

namespace kv::win {

LRESULT CALLBACK wndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Starts the chooser's installation of a choice (1 customer, 2 staff, 3 auto-connect) on a
// worker; a click while one runs is ignored. Window thread only.
void beginInstall(int choice);

}  // namespace kv::win
