// The demo's tour: drives Torvanik.exe through the demo phone's journey from
// outside, as a user would with the mouse, on the world tools/demo-peers.sh
// started (its phone service left to this program, which plays the phone's
// companion app so it can empty the phone between backup and restore).
//   demo_tour.exe <session folder> <picture folder>
// Each step saves a PNG of what the screen shows, named after the step, and
// prints the text the step shows the user when it ends as it should. The
// tour ends at the first step that does not, with a non-zero exit code.
#include <winsock2.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "PhoneServiceApp.h"
#include "PhoneServicePeer.h"
#include "PngWriter.h"
#include "TestPaths.h"
#include "TorvanikProcess.h"
#include "UiHarness.h"

namespace fs = std::filesystem;
using testpeers::PhoneData;

namespace {

constexpr unsigned short kPhoneServicePort = 18086;  // as tools/demo-peers.sh serves the app's port
constexpr DWORD kStepTimeoutMs = 120000;             // a busy machine takes a while; a stuck step ends

// Client points of the main window and the backup window (their skins lay
// them out).
constexpr POINT kBackupNow = {58, 533};
constexpr POINT kPhoneSummary = {140, 533};
constexpr POINT kRestoreNow = {222, 533};
constexpr RECT kThirdPhoneButton = {186, 520, 258, 546};  // its blue text, when the row has three buttons
constexpr POINT kMainBackup = {260, 305};
constexpr POINT kMainRestore = {498, 305};
constexpr POINT kOptionPoints[] = {{92, 225}, {207, 225}, {322, 225}};
constexpr POINT kRunButton = {309, 428};
constexpr POINT kFirstRestorePoint = {652, 140};
constexpr POINT kSecondRestorePoint = {652, 191};
constexpr RECT kCompleteLabel = {229, 182, 529, 212};     // "恭喜，…成功！" in green
constexpr RECT kSummaryBackupArea = {212, 182, 312, 220};  // the summary's "备份资料", blue once counts came
constexpr POINT kFirstRecommendedApp = {49, 188};
constexpr RECT kInstallButtonArea = {480, 108, 544, 130};  // the downloader's first row, blue once done
constexpr POINT kInstallButton = {512, 119};
constexpr POINT kFlashDecided = {660, 536};  // the flashing page's "开始刷机", in blue
constexpr RECT kResultIcon = {352, 208, 448, 318};  // the flashing page's result
constexpr POINT kRestoreUsersData = {199, 536};  // "恢复数据" on the flashing page's result
POINT TabOption(int index) { return {184 + index * 86 + 42, 61}; }

std::wstring Env(const wchar_t* name) {
    wchar_t buffer[1024];
    const DWORD n = GetEnvironmentVariableW(name, buffer, 1024);
    return n > 0 && n < 1024 ? std::wstring(buffer, n) : std::wstring();
}

bool Contains(const std::wstring& file, const std::string& text) {
    return testsupport::ReadFileBytes(file).find(text) != std::string::npos;
}

HWND VisibleWindow(const wchar_t* cls, const wchar_t* title) {
    HWND hwnd = FindWindowW(cls, title);
    return hwnd && IsWindowVisible(hwnd) ? hwnd : nullptr;
}

using uiharness::PostClick;

// What Windows' screen shows of `window` (Wine's own copy of it: on a
// display without a window manager, X itself leaves a window that lies
// inside another of its program black), saved as `file`; false when the
// picture is mostly black, as a window the program did not paint is.
bool SavePicture(HWND window, const std::wstring& file) {
    uiharness::PumpFor(800);
    const uiharness::Snapshot shot = uiharness::CaptureScreen(window);
    std::vector<uint32_t> argb(shot.pixels.size());
    size_t dark = 0;
    for (size_t i = 0; i < argb.size(); ++i) {
        argb[i] = 0xFF000000u | shot.pixels[i];
        const DWORD p = shot.pixels[i];
        if (((p >> 16) & 0xFF) < 24 && ((p >> 8) & 0xFF) < 24 && (p & 0xFF) < 24) ++dark;
    }
    testsupport::WritePng(file, shot.width, shot.height, argb);
    return !argb.empty() && dark * 2 < argb.size();
}

class Tour {
public:
    Tour(std::wstring session, std::wstring pictures)
        : session_(std::move(session)), pictures_(std::move(pictures)),
          installation_(session_ + L"tour-installation\\"),
          data_(testpeers::MakePhoneData(300, 800, 120)),
          app_(Env(L"ADB_PEER_PHONE") + L"\\", data_),
          service_(app_.Responder(), kPhoneServicePort) {}

    int Run() {
        fs::create_directories(pictures_);
        if (!Prepare()) return Fail("prepare", "the program's folder could not be made");
        const struct {
            const char* name;
            const char* shows;  // what the user sees when the step ends as it should
            std::function<HWND()> step;
        } steps[] = {
            {"01-identified", "小米 MI 4LTE 已连接", [this] { return Identified(); }},
            {"02-phone-data", "联系人 300 · 短信 800 · 通话记录 120", [this] { return PhoneSummary(); }},
            {"03-backup", "恭喜，备份成功！", [this] { return BackUp(); }},
            {"04-restore", "恭喜，还原成功！", [this] { return Restore(); }},
            {"05-app-download", "微信 下载完成", [this] { return DownloadApp(); }},
            {"06-app-installed", "应用安装成功", [this] { return InstallApp(); }},
            {"07-rom-download", "MIUI 8 下载完成", [this] { return DownloadRom(); }},
            {"08-flash-backup", "刷机会清除手机数据，建议先备份以下内容", [this] { return FlashBackup(); }},
            {"09-flashed", "恭喜，设备已完成刷机！", [this] { return Flash(); }},
            {"10-restore-after-flash", "恭喜，还原成功！", [this] { return RestoreAfterFlash(); }},
        };
        // Pictures of an earlier tour would pass for this one's.
        for (const auto& s : steps)
            for (const wchar_t* suffix : {L".png", L"-failed.png"}) DeleteFileW((pictures_ + Wide(s.name) + suffix).c_str());
        for (const auto& s : steps) {
            std::printf("%s ...\n", s.name);
            std::fflush(stdout);
            HWND shown = s.step();
            if (!shown) return Fail(s.name, why_);
            if (!SavePicture(shown, pictures_ + Wide(s.name) + L".png"))
                return Fail(s.name, "the picture of the window is black: the window was not drawn");
            std::printf("%s: %s\n", s.name, s.shows);
            std::fflush(stdout);
        }
        return 0;
    }

private:
    static std::wstring Wide(const char* text) { return std::wstring(text, text + std::strlen(text)); }

    int Fail(const char* step, const std::string& why) {
        std::printf("%s FAILED: %s\n", step, why.c_str());
        std::fflush(stdout);
        if (frame_) SavePicture(frame_, pictures_ + Wide(step) + L"-failed.png");
        return 1;
    }
    HWND Failed(const std::string& why) {
        why_ = why;
        return nullptr;
    }

    bool Prepare() {
        std::error_code ec;
        fs::remove_all(installation_, ec);
        if (!apptest::CopyInstallation(installation_)) return false;
        const std::wstring backups = session_ + L"backups";
        fs::remove_all(backups, ec);
        fs::create_directories(backups, ec);
        return WritePrivateProfileStringW(L"BackupDir", L"BackupPath", backups.c_str(),
                                          (installation_ + L"data\\BrushConfig.dat").c_str()) != 0;
    }

    HWND Identified() {
        torvanik_ = std::make_unique<apptest::TorvanikProcess>(installation_);
        frame_ = torvanik_->WaitForFrame(60000);
        if (!frame_) return Failed("the main window did not show");
        // Identified: the phone's model page was asked for and its screen pulled.
        const std::wstring web = session_ + L"web-requests.log", adb = session_ + L"adb-requests.log";
        if (!uiharness::PumpUntil([&] {
                return Contains(web, "svexe/index/sid/s31.html") && Contains(adb, "sync") &&
                       Contains(adb, "screencap");
            }, kStepTimeoutMs))
            return Failed("the demo phone was not identified");
        uiharness::PumpFor(2000);  // its screen is drawn in
        return frame_;
    }

    HWND PhoneSummary() {
        PostClick(frame_, kPhoneSummary);
        HWND summary = nullptr;
        if (!uiharness::PumpUntil([&] { return (summary = VisibleWindow(L"PhoneMsg", L"PhoneMsg")) != nullptr; },
                                  kStepTimeoutMs))
            return Failed("查看资料 opened no summary");
        if (!uiharness::PumpUntil([&] {
                return app_.CountsAnswered() > 0 &&
                       uiharness::CountTinted(uiharness::CaptureScreen(summary), kSummaryBackupArea, 0) > 1000;
            }, kStepTimeoutMs))
            return Failed("the summary never showed the phone's counts");
        closeFirst_ = summary;
        return summary;
    }

    void CloseShown() {
        if (!closeFirst_) return;
        PostMessageW(closeFirst_, WM_CLOSE, 1, 0);
        const HWND closing = closeFirst_;
        uiharness::PumpUntil([&] { return !IsWindow(closing) || !IsWindowVisible(closing); }, 10000);
        closeFirst_ = nullptr;
    }

    HWND BackupWindow() {
        HWND window = nullptr;
        uiharness::PumpUntil([&] { return (window = VisibleWindow(L"ConnectFailDialog", L"Databackup")) != nullptr; },
                             30000);
        uiharness::PumpFor(500);
        return window;
    }

    bool Completed(HWND window) {
        return uiharness::PumpUntil(
            [&] { return uiharness::CountTinted(uiharness::CaptureScreen(window), kCompleteLabel, 8) > 40; },
            kStepTimeoutMs);
    }

    HWND BackUp() {
        CloseShown();
        PostClick(frame_, kBackupNow);
        HWND window = BackupWindow();
        if (!window) return Failed("立即备份 opened no backup window");
        PostClick(window, kMainBackup);
        // The boxes take a tick once the phone's counts are known.
        const int asked = app_.CountsAnswered();
        uiharness::PumpUntil([&] { return app_.CountsAnswered() >= asked && asked > 0; }, kStepTimeoutMs);
        uiharness::PumpFor(1000);
        for (POINT option : kOptionPoints) PostClick(window, option);
        PostClick(window, kRunButton);
        const std::wstring list = installation_ + L"data\\DataBackRes.xml";
        if (!uiharness::PumpUntil([&] { return !app_.LastStamp().empty() && Contains(list, app_.LastStamp()); },
                                  kStepTimeoutMs))
            return Failed("the backup was not listed");
        if (!Completed(window)) return Failed("the window never said the backup succeeded");
        backup_ = app_.LastStamp();
        const std::wstring stamp(backup_.begin(), backup_.end());
        const std::wstring base = session_ + L"backups\\" + stamp + L"\\" + stamp + L".";
        for (int bit : {1, 2, 4}) {
            const char* extension = PhoneData::ExtensionOf(bit);
            if (testsupport::ReadFileBytes(base + Wide(extension)) != data_.FileOf(bit))
                return Failed(std::string("the backup's .") + extension + " file differs from the phone's");
        }
        closeFirst_ = window;
        return window;
    }

    HWND Restore() {
        CloseShown();
        app_.Wipe();  // the phone is emptied, as a factory reset leaves it
        // "立即备份" gives way once a backup window was about, and
        // "恢复资料" moves up to the second place of the row.
        const bool rowFull = uiharness::CountTinted(uiharness::CaptureScreen(frame_), kThirdPhoneButton, 0) > 20;
        PostClick(frame_, rowFull ? kRestoreNow : kPhoneSummary);
        HWND window = BackupWindow();
        if (!window) return Failed("恢复资料 opened no backup window");
        PostClick(window, kMainRestore);
        return RestoreBackup(window, kFirstRestorePoint, backup_);
    }

    // Restores the backup listed at `point` from the open backup window onto
    // the emptied phone: the window, or null.
    HWND RestoreBackup(HWND window, POINT point, const std::string& stamp) {
        uiharness::PumpFor(1500);
        const size_t restored = app_.RestoreResults().size();
        PostClick(window, point);
        PostClick(window, kRunButton);
        if (!uiharness::PumpUntil([&] { return app_.RestoreResults().size() >= restored + 3; }, kStepTimeoutMs))
            return Failed("the phone was not given the three items");
        const std::vector<std::string> results = app_.RestoreResults();
        if (std::vector<std::string>(results.begin() + restored, results.end()) !=
            std::vector<std::string>{"1:ok", "2:ok", "4:ok"})
            return Failed("the phone found the restored files different from its backup");
        if (LastRestoreRequest().find(stamp) == std::string::npos)
            return Failed("the restore did not take the backup " + stamp);
        if (!Completed(window)) return Failed("the window never said the restore succeeded");
        closeFirst_ = window;
        return window;
    }

    HWND DownloadApp() {
        CloseShown();
        const POINT recommend = TabOption(2);
        PostClick(frame_, recommend);
        uiharness::PumpFor(800);
        PostClick(frame_, kFirstRecommendedApp);
        HWND downloader = nullptr;
        if (!uiharness::PumpUntil([&] { return (downloader = VisibleWindow(L"CPellarinesFrame", L"Downloader")) != nullptr; },
                                  kStepTimeoutMs))
            return Failed("the app's click showed no downloader");
        downloader_ = downloader;
        // Done: the row's "安装" button shows, in blue.
        return Downloaded("packages/weixin.apk", 0) ? downloader : nullptr;
    }

    // Whether the downloader asked the site for `path` and its first row
    // came to offer the package's button (tinted `shift`: 0 blue, 16 red).
    bool Downloaded(const char* path, int shift) {
        if (!uiharness::PumpUntil([&] { return Contains(session_ + L"web-requests.log", path); }, kStepTimeoutMs))
            return Failed(std::string("the downloader never asked for ") + path), false;
        if (!uiharness::PumpUntil(
                [&] {
                    return uiharness::CountTinted(uiharness::CaptureScreen(downloader_), kInstallButtonArea, shift) > 300;
                },
                kStepTimeoutMs))
            return Failed(std::string("the download of ") + path + " never ended"), false;
        return true;
    }

    HWND InstallApp() {
        PostClick(downloader_, kInstallButton);
        const std::wstring installed = Env(L"ADB_PEER_PHONE") + L"\\data\\app\\com.tencent.mm\\base.apk";
        const std::string package = testsupport::ReadFileBytes(session_ + L"site\\packages\\weixin.apk");
        if (!uiharness::PumpUntil([&] { return testsupport::ReadFileBytes(installed) == package; }, kStepTimeoutMs))
            return Failed("the app never reached the phone");
        HWND told = nullptr;
        if (!uiharness::PumpUntil([&] { return (told = VisibleWindow(L"CBasicDialog", nullptr)) != nullptr; },
                                  kStepTimeoutMs))
            return Failed("the program never told the app was installed");
        closeFirst_ = told;
        return frame_;
    }

    // The maker's ROM page hands the program the ROM the user picked, as a
    // JSON description on the program's local port.
    HWND DownloadRom() {
        CloseShown();
        const std::string rom =
            u8R"({"id":"31","name":"MIUI 8 稳定版（演示）","img":"","size":"0.01M","type":"0","hash":"","msg":"",)"
            u8R"("error":"0","trueUrl":"http://127.0.0.1:8090/packages/cancro-rom.zip","changeUrl":""})";
        if (!SendToLocalPort(rom)) return Failed("the program's local port took no ROM");
        // Done: the ROM's row, shown on its own, offers "刷入ROM" in orange.
        return Downloaded("packages/cancro-rom.zip", 16) ? downloader_ : nullptr;
    }

    // "刷入ROM" checks the ROM against the phone and shows the flashing
    // page's last step, the backup offered before the flash.
    HWND FlashBackup() {
        PostClick(downloader_, kInstallButton);
        if (!uiharness::PumpUntil([&] { return FlashDecidedShown(); }, kStepTimeoutMs))
            return Failed("the flashing page never offered 开始刷机");
        return frame_;
    }

    HWND Flash() {
        const std::string before = app_.LastStamp();
        PostClick(frame_, kFlashDecided);
        // The flash ends on the page's result: its icon green for a flashed
        // phone, red for a failure.
        int green = 0, red = 0;
        if (!uiharness::PumpUntil([&] {
                const uiharness::Snapshot shot = uiharness::CaptureScreen(frame_);
                green = uiharness::CountTinted(shot, kResultIcon, 8);
                red = uiharness::CountTinted(shot, kResultIcon, 16);
                return green > 800 || red > 800;
            }, 4 * kStepTimeoutMs))
            return Failed("the flash never ended");
        if (red > green) return Failed("the flash failed");
        const std::string after = app_.LastStamp();
        if (after.empty() || after == before) return Failed("the phone was not backed up before the flash");
        flashBackup_ = after;
        return frame_;
    }

    // The flash wiped the phone; "恢复数据" on the result page puts the
    // backup made before it back.
    HWND RestoreAfterFlash() {
        app_.Wipe();
        PostClick(frame_, kRestoreUsersData);
        HWND window = BackupWindow();
        if (!window) return Failed("恢复数据 opened no backup window");
        // The newer of the two backups is listed under the first.
        return RestoreBackup(window, kSecondRestorePoint, flashBackup_);
    }

    std::string LastRestoreRequest() const {
        const std::vector<std::string> requests = service_.Requests();
        for (auto it = requests.rbegin(); it != requests.rend(); ++it)
            if (it->compare(0, 8, "restore_") == 0) return *it;
        return std::string();
    }

    bool FlashDecidedShown() {
        const uiharness::Snapshot shot = uiharness::CaptureScreen(frame_);
        return shot.width > kFlashDecided.x && shot.height > kFlashDecided.y &&
               shot.At(kFlashDecided.x, kFlashDecided.y) == 0x1E6FD9u;
    }

    static bool SendToLocalPort(const std::string& text) {
        WSADATA wsa;
        WSAStartup(MAKEWORD(2, 2), &wsa);
        sockaddr_in to = {};
        to.sin_family = AF_INET;
        to.sin_port = htons(12345);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        bool sent = s != INVALID_SOCKET && connect(s, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0 &&
                    send(s, text.data(), static_cast<int>(text.size()), 0) == static_cast<int>(text.size());
        // The program echoes what it took; its echo tells it was handed on.
        std::string echo(text.size(), '\0');
        size_t got = 0;
        for (int n = 0; sent && got < echo.size() && (n = recv(s, &echo[got], static_cast<int>(echo.size() - got), 0)) > 0;)
            got += static_cast<size_t>(n);
        if (s != INVALID_SOCKET) closesocket(s);
        return sent && got == echo.size();
    }

    std::wstring session_, pictures_, installation_;
    PhoneData data_;
    testpeers::PhoneServiceApp app_;
    testpeers::PhoneServicePeer service_;
    std::unique_ptr<apptest::TorvanikProcess> torvanik_;  // ends first, before the phone service
    HWND frame_ = nullptr, closeFirst_ = nullptr, downloader_ = nullptr;
    std::string why_, backup_, flashBackup_;  // the stamps of the two backups
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: demo_tour <session folder> <picture folder>\n");
        return 2;
    }
    std::wstring session = argv[1], pictures = argv[2];
    if (session.back() != L'\\') session += L'\\';
    if (pictures.back() != L'\\') pictures += L'\\';
    return Tour(session, pictures).Run();
}
