// An update cut off while it replaced the installation's files is undone, or
// finished, at the main program's start, before anything loads a file the
// update may have left missing or mixed (the skin, the web engine, the
// plug-in, the device library). The updater recovers at its own start too,
// but only a running main program starts the updater.
#pragma once

#include <string>

// `installationFolder` ends in a backslash. Does nothing when no update was
// cut off, or while the updater applies one.
void RecoverCutOffUpdate(const std::wstring& installationFolder);
