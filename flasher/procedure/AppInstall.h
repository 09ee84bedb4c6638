// Installs an app the downloader fetched with the scripts' adb
// ("install -r", which runs "pm install -r" on the phone), so that a refusal
// can be told with the phone's own reason.
#pragma once

#include <string>
#include <string_view>

struct AppInstallResult {
    bool installed = false;
    std::string reason;  // the phone's or adb's reason for a failure; may be empty
};

// `exeFolder` ends in a backslash; the tool is "Rirorivuvi\adb\Kovi_adb.exe" in it.
AppInstallResult InstallApp(const std::wstring& exeFolder, const std::wstring& apkPath);

// What an install printed: installed on "Success" without "Failure"; the
// reason is the text in the brackets of "Failure [...]", else the last line
// the tool printed.
AppInstallResult ReadInstallOutput(std::string_view output, bool exitedCleanly);
