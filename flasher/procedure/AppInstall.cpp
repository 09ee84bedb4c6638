#include "AppInstall.h"

#include "PluginLog.h"
#include "ScriptRunner.h"
#include "win32/TextConvert.h"

namespace {

constexpr size_t kOutputLimit = 64 * 1024;
constexpr size_t kReasonLimit = 120;

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    return text;
}

std::string LastLine(std::string_view output) {
    output = Trimmed(output);
    const size_t lineStart = output.find_last_of('\n');
    std::string_view line = Trimmed(lineStart == std::string_view::npos ? output : output.substr(lineStart + 1));
    return std::string(line.substr(0, kReasonLimit));
}

}  // namespace

AppInstallResult ReadInstallOutput(std::string_view output, bool exitedCleanly) {
    AppInstallResult result;
    const size_t failure = output.find("Failure");
    if (failure == std::string_view::npos && exitedCleanly && output.find("Success") != std::string_view::npos) {
        result.installed = true;
        return result;
    }
    if (failure != std::string_view::npos) {
        const size_t open = output.find('[', failure);
        const size_t close = open == std::string_view::npos ? open : output.find(']', open);
        if (close != std::string_view::npos && output.substr(failure, open - failure).find('\n') == std::string_view::npos) {
            result.reason = std::string(Trimmed(output.substr(open + 1, close - open - 1)).substr(0, kReasonLimit));
            return result;
        }
    }
    result.reason = LastLine(output);
    return result;
}

AppInstallResult InstallApp(const std::wstring& exeFolder, const std::wstring& apkPath) {
    const std::wstring adb = exeFolder + L"Rirorivuvi\\adb\\Kovi_adb.exe";
    std::string output;
    DWORD status = 1;
    const int run = scriptrunner::RunCaptured(
        adb.c_str(), L"\"" + adb + L"\" install -r \"" + apkPath + L"\"",
        [&](std::string_view chunk) {
            if (output.size() < kOutputLimit) output.append(chunk);
        },
        {}, &status);
    AppInstallResult result;
    if (run != scriptrunner::kRunOk) {
        PluginLog("app install: the adb tool did not start");
        return result;
    }
    result = ReadInstallOutput(output, status == 0);
    PluginLog("app install " + WideToAnsi(apkPath) + (result.installed ? ": done" : ": failed: " + result.reason));
    return result;
}
