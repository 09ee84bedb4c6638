// Ends a process with every process it started.
#pragma once

#include <windows.h>

// Terminates `process` and every live process descended from it (children
// started no earlier than their parent, so a reused id is not taken for a
// child). Returns how many were ended.
int KillProcessTree(HANDLE process, UINT exitCode);
