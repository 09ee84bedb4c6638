// Ends processes by the base name of their image, or a process with every
// process it started.
#pragma once

#include <windows.h>

// Terminates, with `exitCode`, every process whose image base name equals
// `imageName` (case ignored). Returns how many were ended.
int KillProcessesByImageName(const wchar_t* imageName, UINT exitCode);

// Terminates `process` and every live process descended from it (children
// started no earlier than their parent, so a reused id is not taken for a
// child). Returns how many were ended.
int KillProcessTree(HANDLE process, UINT exitCode);
