/*
 * Installs an APK with the bundled adb tool and turns its captured output into a result:
 * installed, or a reason of at most 160 characters. InstallApp runs the tool and keeps roughly the
 * first 64 KiB of output. ReadInstallOutput counts it a success only with "Success", no "Failure"
 * and a clean exit. Otherwise the reason is the bracketed text after "Failure" or a cause line.
 */
#include "AppInstall.h"

#include <windows.h>

#include <vector>

#include "PluginLog.h"
#include "ScriptRunner.h"
#include "TrimmedOutput.h"
#include "win32/TextConvert.h"

namespace {

constexpr size_t kOutputLimit = 64 * 1024;
constexpr size_t kReasonLimit = 160;  // characters shown

// Splits on '\n', trims each line and drops empty ones; a last line with no newline is still kept.
std::vector<std::string_view> Lines(std::string_view output) {
    std::vector<std::string_view> lines;
    while (!output.empty()) {
        const size_t end = output.find('\n');
        const std::string_view line = TrimmedOutput(output.substr(0, end));
        if (!line.empty()) lines.push_back(line);
        if (end == std::string_view::npos) break;
        output.remove_prefix(end + 1);
    }
    return lines;
}

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// adb writes UTF-8; a tool that wrote the system's code page is read in it.
std::wstring ToolText(std::string_view text) {
    // The probe with MB_ERR_INVALID_CHARS returns 0 for invalid UTF-8, which selects the ANSI code
    // page; the result is then cut to kReasonLimit characters.
    if (text.empty()) return {};
    const int size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0);
    std::wstring wide = size > 0 ? Utf8ToWide(text) : AnsiToWide(text);
    if (wide.size() > kReasonLimit) wide.resize(kReasonLimit);
    return wide;
}

// The line of adb's output that gives the cause of a failure.
std::string_view CauseLine(std::string_view output) {
    // Preference: the part of a line from "adb: error:" on, then a line starting "error:" or "adb:
    // ", then the last non-empty line. Empty output gives an empty view.
    const std::vector<std::string_view> lines = Lines(output);
    for (std::string_view line : lines) {
        const size_t error = line.find("adb: error:");
        if (error != std::string_view::npos) return line.substr(error);
    }
    for (std::string_view line : lines)
        if (StartsWith(line, "error:") || StartsWith(line, "adb: ")) return line;
    return lines.empty() ? std::string_view() : lines.back();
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
        // For "Failure [CODE]" the reason is "CODE", trimmed. The '[' must be on the Failure line,
        // because a newline between them sends the search to CauseLine. When no '[' exists, close
        // is npos as well, so one test covers both cases.
        const size_t open = output.find('[', failure);
        const size_t close = open == std::string_view::npos ? open : output.find(']', open);
        if (close != std::string_view::npos && output.substr(failure, open - failure).find('\n') == std::string_view::npos) {
            result.reason = ToolText(TrimmedOutput(output.substr(open + 1, close - open - 1)));
            return result;
        }
    }
    result.reason = ToolText(CauseLine(output));
    return result;
}

AppInstallResult InstallApp(const std::wstring& exeFolder, const std::wstring& apkPath) {
    const std::wstring adb = exeFolder + L"Rirorivuvi\\adb\\Kovi_adb.exe";
    std::string output;
    // Starts at 1, so an exit code that is never filled in counts as unclean.
    DWORD status = 1;
    const int run = scriptrunner::RunCaptured(
        adb.c_str(), L"\"" + adb + L"\" install -r \"" + apkPath + L"\"",
        [&](std::string_view chunk) {
            // Chunks are appended whole while the output is under the limit, so it can go past
            // kOutputLimit by up to one chunk.
            if (output.size() < kOutputLimit) output.append(chunk);
        },
        {}, &status);
    AppInstallResult result;
    // When the tool cannot start, the result is not installed and its reason is empty.
    if (run != scriptrunner::kRunOk) {
        PluginLog("app install: the adb tool did not start");
        return result;
    }
    result = ReadInstallOutput(output, status == 0);
    PluginLog("app install " + WideToAnsi(apkPath) +
              (result.installed ? ": done" : ": failed: " + WideToAnsi(result.reason)));
    return result;
}
