/*
 * Turns outside text into one plain ANSI file name and builds the paths of a download's files from
 * it. Each name is widened, cleaned character by character, trimmed, guarded against device names
 * and narrowed again. NumberedFileName and IsPlainFileName both go through SafeFileName, and each
 * name NumberedFileName returns has passed the path limits in PathsOfFile.
 */
#include "engine/SafeFileName.h"

#include "win32/FileUtil.h"
#include "win32/TextConvert.h"

namespace {

bool ForbiddenInName(wchar_t c) {
    return c < 0x20 || c == L'\\' || c == L'/' || c == L':' || c == L'*' || c == L'?' || c == L'"' || c == L'<' ||
           c == L'>' || c == L'|' || c == 0x7F;
}

// A character that survives the trip to the ANSI code page and back; others
// would come back as '?' or a different character.
bool SurvivesAnsi(wchar_t c) {
    // A surrogate half alone cannot be converted on its own, so it is replaced outright.
    if (c >= 0xD800 && c <= 0xDFFF) return false;
    const std::wstring one(1, c);
    // Each character makes its own round trip; one the code page lacks comes back different and is
    // replaced.
    return AnsiToWide(WideToAnsi(one)) == one;
}

}  // namespace

std::optional<std::string> SafeFileName(const std::string& stem, const std::string& extension) {
    std::wstring name = AnsiToWide(stem + extension);
    for (wchar_t& c : name)
        if (ForbiddenInName(c) || !SurvivesAnsi(c)) c = L'_';
    while (!name.empty() && (name.back() == L'.' || name.back() == L' ')) name.pop_back();
    if (name.empty()) return std::nullopt;
    // As the header describes, "CON" becomes "_CON" and "con.txt" becomes "_con.txt".
    if (IsDeviceFileName(name)) name.insert(name.begin(), L'_');
    return WideToAnsi(name);
}

std::optional<std::string> NumberedFileName(const std::string& folder, const std::string& stem,
                                            const std::string& extension, int n) {
    const std::optional<std::string> plain = SafeFileName(stem, extension);
    if (!plain) return std::nullopt;
    // The first name is used as made, but only when its paths fit.
    if (n <= 1) return PathsOfFile(folder, *plain) ? plain : std::nullopt;
    // Split the safe name where the number goes: before the URL's extension
    // as made safe, else before the name's own last dot (not a leading one).
    std::wstring base = AnsiToWide(*plain);
    std::wstring tail;
    // The extension is made safe the same way the whole name is, behind an "x" that is then
    // dropped, so ".zip" is matched as ".zip".
    const std::optional<std::string> safeExtension = SafeFileName("x", extension);
    const std::wstring wideExtension = extension.empty() || !safeExtension ? std::wstring()
                                                                            : AnsiToWide(*safeExtension).substr(1);
    // Example: stem "setup", extension ".exe", n 2. The base "setup.exe" ends in ".exe", so the
    // tail is ".exe", the base is "setup" and the candidate is "setup (2).exe".
    if (!wideExtension.empty() && base.size() > wideExtension.size() &&
        base.compare(base.size() - wideExtension.size(), wideExtension.size(), wideExtension) == 0) {
        tail = base.substr(base.size() - wideExtension.size());
    } else if (wideExtension.empty()) {
        const size_t dot = base.rfind(L'.');
        // A leading dot is not an extension: ".hidden" becomes ".hidden (2)".
        if (dot != std::wstring::npos && dot > 0) tail = base.substr(dot);
    }
    base.resize(base.size() - tail.size());
    const std::wstring number = L" (" + std::to_wstring(n) + L")";
    // The stem loses one character at a time until the paths fit and the candidate is plain; an
    // emptied stem gives no name.
    for (; !base.empty(); base.pop_back()) {
        const std::string candidate = WideToAnsi(base + number + tail);
        if (PathsOfFile(folder, candidate) && IsPlainFileName(candidate)) return candidate;
    }
    return std::nullopt;
}

bool IsPlainFileName(const std::string& name) {
    const std::optional<std::string> safe = SafeFileName(name, "");
    // A name is plain only when cleaning changes nothing: "a:b" becomes "a_b" and so is not plain.
    return safe && *safe == name;
}

std::optional<TaskFilePaths> FilePathsOf(const std::string& folder, const std::string& name,
                                         const std::string& extension) {
    const std::optional<std::string> file = SafeFileName(name, extension);
    if (!file) return std::nullopt;
    return PathsOfFile(folder, *file);
}

std::optional<TaskFilePaths> PathsOfFile(const std::string& folder, const std::string& file) {
    TaskFilePaths paths;
    paths.target = folder + "\\" + file;
    paths.partial = paths.target + ".tmp";
    paths.skip = paths.target + ".skip";
    paths.validator = paths.partial + ".validator";
    // The validator is the longest companion, so keeping it under MAX_PATH (260) also bounds the
    // partial and skip paths.
    if (paths.target.size() > 2047 || paths.validator.size() > 259) return std::nullopt;
    return paths;
}
