// Installs an app the downloader fetched with the scripts' adb
// ("install -r", which runs "pm install -r" on the phone), so that a refusal
// can be told with the phone's own reason.
#pragma once

#include <string>
#include <string_view>

struct AppInstallResult {
    bool installed = false;
    std::wstring reason;  // the phone's or adb's reason for a failure; may be empty
};

// `exeFolder` ends in a backslash; the tool is "Rirorivuvi\adb\Kovi_adb.exe" in it.
AppInstallResult InstallApp(const std::wstring& exeFolder, const std::wstring& apkPath);

// What an install printed (adb writes UTF-8): installed on "Success" without
// "Failure". The reason is the line that says why: the text in the brackets
// of the phone's "Failure [...]", else adb's own error line ("adb: error:
// ...", "error: ..."), else the last line the tool printed.
AppInstallResult ReadInstallOutput(std::string_view output, bool exitedCleanly);
