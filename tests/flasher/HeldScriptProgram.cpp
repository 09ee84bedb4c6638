// A program that runs the script named by its argument as the flash runs its
// steps (what the script starts ends with it) and waits for it: the tests end
// this program while the script runs, as a user's session may end the main
// program during a flash.
#include "ScriptRunner.h"

#include <windows.h>
#include <shellapi.h>

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv || argc < 2) return 2;
    DWORD status = 0;
    return scriptrunner::RunBatch(argv[1], L"", [](std::string_view) {}, {}, &status, scriptrunner::Leftovers::kEnd);
}
