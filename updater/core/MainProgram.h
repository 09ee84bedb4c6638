// The updater's dealings with the running main program: finding its window,
// closing it before files are replaced and starting it again afterwards.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "core/Flavour.h"
#include "win32/FlashUnderWay.h"

// The main window by class and the flavour's first title, then its second.
HWND FindMainWindow(const ProductFlavour& flavour);
// Only the first title: the window the check mode's watchdog looks for.
HWND FindMainWindowFirstTitle(const ProductFlavour& flavour);

// Posts WM_QUIT to each main window found, waits 300 ms, then terminates
// (exit code 0) every process whose image is the main program's.
void CloseMainProgram(const ProductFlavour& flavour);
// Waits until a flash in the main program is seen through: a phone cut off
// in the middle of its wipe would be left with no working system, and the
// user would never learn how the flash ended. The wait ends once no flash is
// under way and its result page has been left, or the program running it has
// died. `waiting` is told each time a wait begins.
void WaitUntilMainProgramsFlashIsSeenThrough(const std::function<void(FlashWait)>& waiting);

// Terminates every process whose module base name is `image` (ignoring
// case); returns how many.
int TerminateProcessesByImage(const std::wstring& image);

// Starts "<installation>\<main image>", then opens it once more through the
// shell, so the single-instance rule brings the first start's window forward.
// False when neither start worked.
bool RestartMainProgram(const std::wstring& installationFolder, const ProductFlavour& flavour);
