/*
 * Maps each step number to the marker a script prints and to what the page shows for it. Rows
 * 0..17 come from one table indexed by step, so a row's position is its step number; steps 80 and
 * above have texts only in StepText's switch. Title and Animation choose their look by step
 * ranges, and the failures the procedure sets borrow the wiping look through IsSetFailure, which
 * counts on StepText to tell a known failure from an unused number.
 */
#include "FlashSteps.h"

namespace flashsteps {

namespace {

struct Row {
    const char* marker;
    const wchar_t* text;
};

// Order matters: the scanner treats a higher row as further along, and the header's kPushing (9)
// and kSucceeded (14) name rows by their position here.
const Row kRows[kRowCount] = {
    {"device-detected---", L"手机设置：调试模式及授权"},
    {"cloud-detected---", L"云端检测：刷机方案"},
    {"rec-bat-begin---", L"引导刷机：手机进入引导模式"},
    {"rec-bat+fast-find-fastbootdevices+++", L"检测引导连接"},
    {"rec-bat+fast-flash-recovery-img-done+++", L"准备刷机进程"},
    {"rec-bat-end===", L"检查刷机进程"},
    {"brush-bat-begin---", L"手机进入刷机环境"},
    {"brush-bat+adb-find-recoverydevices+++", L"检测环境连接"},
    {"brush-bat+push-lup-done+++", L"检测ROM包内更新文件"},
    {"%%", L"推送ROM包到刷机环境"},
    {"brush-bat+push-zip-done+++", L"推送ROM包结束"},
    {"minzip", L"手机解析ROM包并接受刷入"},
    {"rec-bat+wipe-done+++", L"系统清理后准备进入新ROM系统"},
    {"brush-bat+final-reboot+++", L"手机重启"},
    {"brush-bat-end===", L"恭喜，设备已完成刷机！"},
    {"brush-bat+lup-missing+++", L"ROM包已损坏"},
    {"brush-bat+zip-missing+++", L"请检查ROM包路径"},
    {"cloud+recovery-missing+++", L"没有刷机方案，请在首页提交申请"},
};

}  // namespace

// Null outside 0..17.
const char* Marker(int step) { return step >= 0 && step < kRowCount ? kRows[step].marker : nullptr; }

std::wstring StepText(int step) {
    if (step >= 0 && step < kRowCount) return kRows[step].text;
    if (step == kRootNeeded) return L"请先ROOT！";
    switch (step) {
    case kScriptsMissing: return L"刷机方案下载失败，请稍后重试！";
    case kBridgeMissing: return L"缺少刷机组件，请重新安装本软件后重试！";
    case kRecoveryUnreached: return L"手机未能进入刷机环境，请重新连接手机后重试！";
    case kScriptNotStarted: return L"刷机脚本无法启动，请重新安装本软件后重试！";
    case kScriptsUnfinished: return L"刷机脚本意外结束，刷机未完成，请重试！";
    case kPushFailed: return L"ROM包推送失败，请重新连接手机后重试！";
    case kRecoveryDamaged: return L"本地刷机方案已损坏，请删除后重试！";
    case kPhoneLost: return L"与手机的连接已断开，刷机未完成，请重新连接手机后重试！";
    case kPhoneNotReady: return L"手机未处于正常开机状态，请重启手机后重新连接再刷机！";
    case kPhoneUnauthorized: return L"手机未允许USB调试，请在手机弹出的提示中点击允许后再刷机！";
    case kPhoneOffline: return L"手机连接异常（离线），请重新插拔数据线后再刷机！";
    case kLastFlashEnding: return L"上一次刷机尚未结束，请稍后重试！";
    case kRecoveryStalled: return L"手机长时间未进入刷机模式，刷机未完成，请重启手机后重试！";
    case kPushStalled: return L"ROM包长时间推送不动，刷机未完成，请重启手机并检查数据线后重试！";
    case kInstallStalled: return L"手机长时间未完成刷入，刷机未完成，请重启手机后重试！";
    // Any other number, 85 say, yields an empty text, which IsSetFailure reads as no failure.
    default: return {};
    }
}

namespace {

// The failures the procedure sets itself share the wiping step's look.
bool IsSetFailure(int step) { return step >= kRootNeeded && !StepText(step).empty(); }

}  // namespace

std::wstring Title(int step) {
    // Step 13, the final reboot row, is tested first because it also lies inside 11..17.
    if (step == 13) return L"准备体验";
    // Success (14) and failure rows 15..17 fall in 11..17; 97 has a text and is at least 80, so it
    // gets the wiping title, while 85 has none and shows the waiting title.
    if ((step >= 11 && step <= 17) || IsSetFailure(step)) return L"正在清理";
    if (step >= 5 && step <= 10) return L"正在刷机";
    if (step >= 2 && step <= 4) return L"准备刷机";
    return L"等待设备";
}

std::wstring Animation(int step) {
    if (step == 13) return L"images/FlashingGif-6-relive.gif";
    if ((step >= 11 && step <= 17) || IsSetFailure(step)) return L"images/FlashingGif-5-wipe.gif";
    if (step >= 5 && step <= 10) return L"images/FlashingGif-4-push.gif";
    if (step >= 2 && step <= 4) return L"images/FlashingGif-3-recovery.gif";
    return L"images/FlashingGif.gif";
}

double TargetFraction(int step) {
    // Every step from 13 up, failures included, may fill the whole bar; 11 and 12 stop at 0.98.
    if (step >= 13) return 1.0;
    if (step >= 11) return 0.98;
    if (step >= 2) return 0.86;
    return 0.33;
}

// A run that stopped at the final reboot (13) before the end marker reports the success text.
std::wstring ResultText(int step) { return StepText(step == 13 ? kSucceeded : step); }

}  // namespace flashsteps
