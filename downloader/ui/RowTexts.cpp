/*
 * Formats a download row's texts and picks its image paths from status and package type numbers,
 * counting a MiB as 1048576 bytes; nothing here keeps state.
 */
#include "ui/RowTexts.h"

#include "engine/DownloadTask.h"

#include <cstdio>
#include <cwchar>

namespace {
constexpr double kMiB = 1048576.0;
}

// For example, 5242880 of 20971520 bytes gives "5.00M/20.00M"; the width of 4 pads only values
// below 1.
std::wstring SizeText(double downloadedBytes, double totalBytes) {
    wchar_t text[96];
    std::swprintf(text, 96, L"%4.2lfM/%4.2lfM", downloadedBytes / kMiB, totalBytes / kMiB);
    return text;
}

std::wstring SpeedText(double bytesPerSecond) {
    const double mib = bytesPerSecond / kMiB;
    // The negated test also returns empty for NaN and negative speeds. For example, 512000 B/s is
    // about 0.488 MiB and shows as "  500 KB/s", while 2097152 B/s shows as " 2.00 MB/s".
    if (!(mib > 0.001)) return {};
    wchar_t text[64];
    if (mib >= 1.0)
        std::swprintf(text, 64, L"%5.2lf MB/s", mib);
    else
        std::swprintf(text, 64, L"%5.0lf KB/s", mib * 1024.0);
    return text;
}

// Statuses other than -1, 0, 1, 3 and 4, such as 2, return null and leave the line as it is.
const wchar_t* StatusText(int status) {
    switch (status) {
        case -1: return L"任务等待";
        case 0: return L"正在下载";
        case 1: return L"任务暂停";
        case 3: return L"下载完成";
        case 4: return L"资源出错";
        default: return nullptr;
    }
}

const wchar_t* FailureTip(int failure) {
    return failure == kFailureNameRefused ? L"文件名无法使用，已拒绝下载！" : nullptr;
}

// Joins the folder and the file by literal concatenation, so file must be a wide string literal.
#define ROW_IMAGE(file) L".\\images-downslistitem\\" file

// Each triple is normal, hot, pushed. Status 3 and unlisted statuses get empty images.
StatusButtonImages StatusButtonImagesFor(int status) {
    switch (status) {
        case -1: return {ROW_IMAGE(L"WaitButton.png"), ROW_IMAGE(L"RunButton.jpg"), ROW_IMAGE(L"WaitButton.png")};
        case 0: return {ROW_IMAGE(L"RunButton.jpg"), ROW_IMAGE(L"PauseButton.jpg"), ROW_IMAGE(L"PauseButton.jpg")};
        case 1: return {ROW_IMAGE(L"PauseButton.jpg"), ROW_IMAGE(L"RunButton.jpg"), ROW_IMAGE(L"WaitButton.png")};
        case 4: return {ROW_IMAGE(L"ErrorButton.png"), ROW_IMAGE(L"RunButton.jpg"), ROW_IMAGE(L"WaitButton.png")};
        case 5: return {ROW_IMAGE(L"NoneButton.png"), ROW_IMAGE(L"RunButton.jpg"), ROW_IMAGE(L"WaitButton.png")};
        default: return {L"", L"", L""};
    }
}

bool InstallButtonImagesFor(int type, const wchar_t*& normal, const wchar_t*& hot) {
    if (type == 0) {
        normal = ROW_IMAGE(L"InstallRomButton-n.png");
        hot = ROW_IMAGE(L"InstallRomButton-h.png");
        return true;
    }
    if (type == 1 || type == 2) {
        normal = ROW_IMAGE(L"InstallAppButton-n.png");
        hot = ROW_IMAGE(L"InstallAppButton-h.png");
        return true;
    }
    return false;
}

#undef ROW_IMAGE

std::string DoneSizeText(double totalBytes) {
    char text[64];
    std::snprintf(text, sizeof text, "%4.2lfM", totalBytes / kMiB);
    return text;
}
