// The downloader's window in the test process: requests by WM_COPYDATA, the
// existing-name rules, the tab filter, rows and their buttons, reports to a
// stand-in main window, deletion and the download folder. Packages come
// from the web-service peer over loopback.
#include "EngineTestSupport.h"
#include "MainWindowStandIn.h"
#include "SkinLayout.h"
#include "UiHarness.h"

#include "controls/UIOption.h"
#include "controls/UITabLayout.h"
#include "database/DownloadDatabase.h"
#include "engine/FileClaims.h"
#include "ui/DownloadersFrame.h"
#include "win32/TextConvert.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <set>
#include <algorithm>
#include <string>
#include <thread>
#include <vector>

using namespace enginetest;
using namespace downloadertest;
using namespace UiLib;

namespace {

constexpr size_t kSmall = 64 * 1024;
constexpr size_t kLarge = 8 * 1024 * 1024;

class DownloaderWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        UseShortTimings();
        folder_ = dir_.Path().substr(0, dir_.Path().size() - 1);
        // Without the marker a focus change would hide the window.
        WriteFileBytes(dir_.File(L"flagnofollowdeath"), "");
        frame_ = std::make_unique<CDownloadersFrame>(ToAnsi(folder_));
    }
    void TearDown() override {
        if (frame_->GetHWND() != nullptr && IsWindow(frame_->GetHWND())) DestroyWindow(frame_->GetHWND());
        frame_.reset();
    }

    HWND Create() {
        return frame_->Create(nullptr, L"Downloader", WS_VISIBLE | WS_OVERLAPPEDWINDOW, 0, 0, 0, CW_USEDEFAULT,
                              CW_USEDEFAULT);
    }
    void Open() {
        ASSERT_NE(nullptr, Create());
        ASSERT_TRUE(uiharness::PumpUntil([&] { return frame_->Initialised(); }, 10000));
    }
    CPackagesListUI* List() { return frame_->List(); }

    // A file on the peer: `pauseMs` per 256 KiB block slows it down.
    std::string Serve(const std::string& path, size_t size, unsigned pauseMs = 0, unsigned seed = 1) {
        const std::wstring source = dir_.File(AnsiToWide(path) + L".source");
        WriteFileBytes(source, SourceBytes(size, seed));
        WebServicePeer::Reply reply;
        reply.contentType = "application/octet-stream";
        reply.file = source;
        reply.pausePerBlockMs = pauseMs;
        peer_.SetReply(path, reply);
        return Url(peer_, path);
    }
    // Sends a request and waits until the window has served it.
    void Request(const PackageRecord& record, size_t expectedTasks) {
        ASSERT_TRUE(SendRecord(frame_->GetHWND(), record));
        ASSERT_TRUE(uiharness::PumpUntil([&] { return List()->Tasks().size() >= expectedTasks; }, 5000));
        uiharness::PumpFor(150);  // the request thread's pause and the served message
    }
    bool Selected(const wchar_t* option) {
        auto* control = static_cast<COptionUI*>(frame_->m_PaintManager.FindControl(option));
        return control != nullptr && control->IsSelected();
    }
    CControlUI* RowControl(ListedTask* task, const wchar_t* name) {
        return frame_->m_PaintManager.FindSubControlByName(task->Row(), name);
    }
    void Click(CControlUI* control) {
        const RECT rc = control->GetPos();
        const LPARAM at = MAKELPARAM((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
        SendMessageW(frame_->GetHWND(), WM_MOUSEMOVE, 0, at);
        SendMessageW(frame_->GetHWND(), WM_LBUTTONDOWN, MK_LBUTTON, at);
        SendMessageW(frame_->GetHWND(), WM_LBUTTONUP, 0, at);
    }
    bool WaitStatus(ListedTask* task, int status, DWORD timeoutMs = 20000) {
        return uiharness::PumpUntil([&] { return task->status.load() == status; }, timeoutMs);
    }
    // Sends a request and, without serving the window, waits until its task
    // has finished: its row is not built yet. Null when it did not finish.
    ListedTask* FinishWhileTheWindowIsBusy(const PackageRecord& record) {
        if (!SendRecord(frame_->GetHWND(), record)) return nullptr;
        ListedTask* task = nullptr;
        for (int waited = 0; waited < 20000 && (task == nullptr || task->status.load() != 3); waited += 10) {
            Sleep(10);
            if (task == nullptr && !List()->Tasks().empty()) task = List()->Tasks()[0];
        }
        return task != nullptr && task->status.load() == 3 ? task : nullptr;
    }

    ScratchDir dir_;
    std::wstring folder_;
    WebServicePeer peer_;
    std::unique_ptr<CDownloadersFrame> frame_;
};

TEST_F(DownloaderWindowTest, ARequestBeforeTheListIsLoadedIsKeptAndServedAfterwards) {
    ASSERT_NE(nullptr, Create());
    ASSERT_TRUE(SendRecord(frame_->GetHWND(), MakeRecord("1", "early", Serve("early.bin", kSmall), "1")));
    EXPECT_FALSE(frame_->Initialised()) << "no paint has run yet";
    ASSERT_TRUE(uiharness::PumpUntil([&] { return List() && List()->Tasks().size() == 1; }, 10000));
    ListedTask* task = List()->Tasks()[0];
    EXPECT_TRUE(WaitStatus(task, 3));
    EXPECT_EQ(kSmall, ReadFileBytes(folder_ + L"\\downloads\\early.bin").size());
}

TEST_F(DownloaderWindowTest, AnEmptyDownloadFolderMeansTheProgramFolderAndTheMainProgramCanMoveIt) {
    Open();
    EXPECT_EQ(ToAnsi(folder_) + "\\downloads", List()->DownloadFolder());
    EXPECT_TRUE(testsupport::PathExists(folder_ + L"\\downloads"));

    const std::wstring moved = folder_ + L"\\下载\\包";
    COPYDATASTRUCT data = {};
    data.cbData = 200;
    std::wstring buffer = moved;
    buffer.resize(100, L'\0');
    data.lpData = buffer.data();
    SendMessageW(frame_->GetHWND(), WM_COPYDATA, kDownloadDirMessage, reinterpret_cast<LPARAM>(&data));
    EXPECT_EQ(ToAnsi(moved), List()->DownloadFolder());
    EXPECT_TRUE(testsupport::PathExists(moved));
}

// What a request for a name already in the list does, by that task's status.
struct ExistingNameCase {
    const char* err;         // the first task's status when added
    bool deleteFirst;        // the first task is deleted before the request
    bool downloading;        // the first task is downloading when the request comes
    const wchar_t* tab;      // the tab shown afterwards
    bool restarts;           // the first task is fetched again
    size_t tasksAfter;
};

class ExistingNameTest : public DownloaderWindowTest, public ::testing::WithParamInterface<ExistingNameCase> {};

TEST_P(ExistingNameTest, ARequestForAKnownNameFollowsTheTasksStatus) {
    const ExistingNameCase& c = GetParam();
    Open();
    // Slow enough that no download ends (and shows the finished tab) meanwhile.
    const std::string url = Serve("known.bin", kLarge, 60);
    ListedTask* first = List()->AddTask(MakeRecord("5", "known", url, "1", c.err), false);
    ASSERT_NE(nullptr, first);
    if (c.downloading) {
        ASSERT_TRUE(uiharness::PumpUntil([&] { return GetCount(peer_, "known.bin") == 1; }, 5000));
    }
    if (c.deleteFirst) List()->Delete(first);
    const int before = GetCount(peer_, "known.bin");
    // Show the other tab first, so the switch is seen.
    static_cast<COptionUI*>(frame_->m_PaintManager.FindControl(
        c.tab == std::wstring(L"Download_ed") ? L"Download_ing" : L"Download_ed"))->SetSelected(true);

    Request(MakeRecord("5", "known", url, "1"), c.tasksAfter);
    EXPECT_TRUE(Selected(c.tab));
    EXPECT_EQ(c.tasksAfter, List()->Tasks().size());
    if (c.restarts) {
        EXPECT_TRUE(WaitStatus(first, 0));
        EXPECT_TRUE(uiharness::PumpUntil([&] { return GetCount(peer_, "known.bin") == before + 1; }, 5000));
    } else if (c.tasksAfter == 1) {
        uiharness::PumpFor(200);
        EXPECT_EQ(before, GetCount(peer_, "known.bin")) << "nothing fetched again";
    }
    if (c.downloading) {
        EXPECT_EQ(0, first->status.load()) << "still downloading";
    }
}

INSTANTIATE_TEST_SUITE_P(ByStatus, ExistingNameTest,
                         ::testing::Values(ExistingNameCase{"1", false, false, L"Download_ing", true, 1},
                                           ExistingNameCase{"4", false, false, L"Download_ing", true, 1},
                                           ExistingNameCase{"", false, true, L"Download_ing", false, 1},
                                           ExistingNameCase{"3", false, false, L"Download_ed", false, 1},
                                           ExistingNameCase{"1", true, false, L"Download_ing", false, 2}));

TEST_F(DownloaderWindowTest, ClosingAndThenDestroyingReleasesTheIconWorkerOnce) {
    Open();
    const HWND window = frame_->GetHWND();
    // WM_CLOSE releases the icon worker and destroys the window, whose
    // WM_DESTROY releases it again: the second release finds nothing.
    SendMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(window));
    MSG quit;
    EXPECT_TRUE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "the program would end";
}

struct FilterCase {
    bool done;
    int type;
    std::set<std::string> visible;
};

class FilterTest : public DownloaderWindowTest, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(FilterTest, ShowsTheRowsOfOneTabAndKind) {
    Open();
    // Paused, failed and done tasks stay as they are: nothing is fetched.
    const std::string url = "http://127.0.0.1:9/none.bin";
    List()->AddTask(MakeRecord("1", "rom-done", url, "0", "3"), true);
    List()->AddTask(MakeRecord("2", "app-done", url, "1", "3"), true);
    List()->AddTask(MakeRecord("3", "game-done", url, "2", "3"), true);
    List()->AddTask(MakeRecord("4", "rom-paused", url, "0", "1"), true);
    List()->AddTask(MakeRecord("5", "app-failed", url, "1", "4"), true);
    List()->Delete(List()->AddTask(MakeRecord("6", "app-deleted", url, "1", "3"), true));
    ListedTask* recovery = List()->AddTask(MakeRecord("7", "recovery", url, "-1", "1"), true);
    ASSERT_NE(nullptr, recovery);
    EXPECT_EQ(nullptr, recovery->Row()) << "recovery packages get no row";
    EXPECT_EQ(5, List()->GetCount());

    const FilterCase& c = GetParam();
    List()->Filter(c.done, c.type);
    std::set<std::string> visible;
    for (ListedTask* task : List()->Tasks())
        if (task->Row() != nullptr && task->Row()->IsVisible()) visible.insert(task->record.Name);
    EXPECT_EQ(c.visible, visible);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FilterTest,
    ::testing::Values(FilterCase{false, kAllTypes, {"rom-paused", "app-failed"}},
                      FilterCase{true, kAllTypes, {"rom-done", "app-done", "game-done"}},
                      FilterCase{true, 0, {"rom-done"}}, FilterCase{true, 1, {"app-done"}},
                      FilterCase{true, 2, {"game-done"}}, FilterCase{false, 0, {"rom-paused"}}));

TEST_F(DownloaderWindowTest, TheHighlightedOptionsFollowTheFilter) {
    Open();
    const std::string url = Url(peer_, "x.zip");
    ListedTask* rom = List()->AddTask(MakeRecord("1", "rom-done", url, "0", "3"), true);
    ListedTask* app = List()->AddTask(MakeRecord("2", "app-done", url, "1", "3"), true);
    ListedTask* paused = List()->AddTask(MakeRecord("3", "app-paused", url, "1", "1"), true);
    uiharness::PumpFor(100);
    const wchar_t* const options[] = {L"Download_ing", L"Download_ed", L"rom", L"app", L"game"};
    const struct {
        const wchar_t* click;
        const wchar_t* selected[2];  // the options highlighted afterwards
    } steps[] = {
        {L"rom", {L"Download_ed", L"rom"}},
        {L"Download_ed", {L"Download_ed", nullptr}},
        {L"app", {L"Download_ed", L"app"}},
        {L"Download_ing", {L"Download_ing", nullptr}},
        {L"rom", {L"Download_ed", L"rom"}},
    };
    // The rows shown after each step.
    const std::vector<std::vector<ListedTask*>> visible = {{rom}, {rom, app}, {app}, {paused}, {rom}};
    for (size_t i = 0; i < std::size(steps); ++i) {
        Click(frame_->m_PaintManager.FindControl(steps[i].click));
        uiharness::PumpFor(50);
        const uiharness::Snapshot shot = uiharness::CaptureWindow(frame_->GetHWND());
        for (const wchar_t* option : options) {
            const bool expected = option == std::wstring(steps[i].selected[0]) ||
                                  (steps[i].selected[1] != nullptr && option == std::wstring(steps[i].selected[1]));
            EXPECT_EQ(expected, Selected(option)) << "after " << ToAnsi(steps[i].click) << ": " << ToAnsi(option);
            if (option == std::wstring(L"Download_ing") ||
                option == std::wstring(L"Download_ed"))
                continue;
            // A highlighted kind is drawn on its blue plate; a plain one is not.
            const RECT rc = frame_->m_PaintManager.FindControl(option)->GetPos();
            const int area = (rc.right - rc.left) * (rc.bottom - rc.top);
            EXPECT_EQ(expected, uiharness::CountTinted(shot, rc, 0) > area / 2)
                << "after " << ToAnsi(steps[i].click) << ": " << ToAnsi(option) << " as drawn";
        }
        for (ListedTask* task : {rom, app, paused}) {
            const bool shown = std::find(visible[i].begin(), visible[i].end(), task) != visible[i].end();
            EXPECT_EQ(shown, task->Row()->IsVisible()) << "after " << ToAnsi(steps[i].click);
        }
    }
}

TEST_F(DownloaderWindowTest, AFinishedPackageIsShownReportedSavedAndInstalledOnClick) {
    MainWindowStandIn mainWindow;
    Open();
    Request(MakeRecord("11", "刷机包", Serve("rom.zip", kSmall), "0", "", Md5Hex(SourceBytes(kSmall))), 1);
    ListedTask* task = List()->Tasks()[0];
    ASSERT_TRUE(WaitStatus(task, 3));
    ASSERT_TRUE(uiharness::PumpUntil([&] { return mainWindow.records.size() == 1; }, 5000));

    const std::string local = ToAnsi(folder_) + "\\downloads\\" + Ansi("刷机包") + ".zip";
    const PackageRecord& report = mainWindow.records[0];
    EXPECT_STREQ("3", report.Err);
    EXPECT_EQ(local, std::string(report.ObjectUrl));
    EXPECT_STREQ("0.06M", report.Size);
    EXPECT_FALSE(HasInstallMarker(report));

    EXPECT_TRUE(frame_->Pinned()) << "a finished ROM keeps the window up";
    EXPECT_TRUE(Selected(L"Download_ed"));
    EXPECT_TRUE(Selected(L"rom"));
    EXPECT_EQ(L"下载完成", std::wstring(RowControl(task, L"DownloadingstatusText")->GetText()));
    EXPECT_EQ(L"", std::wstring(RowControl(task, L"DownloadedsizeText")->GetText()));
    auto* buttons = static_cast<CTabLayoutUI*>(RowControl(task, L"ButtonLayout")->GetInterface(L"TabLayout"));
    EXPECT_EQ(1, buttons->GetCurSel());

    DownloadDatabase db(folder_);
    const auto saved = db.LoadTasks();
    ASSERT_EQ(1u, saved.size());
    EXPECT_STREQ("3", saved[0].Err);
    EXPECT_EQ(local, std::string(saved[0].ObjectUrl));

    uiharness::PumpFor(100);
    const RECT button = RowControl(task, L"InstallButton")->GetPos();
    EXPECT_TRUE(PtInRect(&button, POINT{kFirstRowInstallX, kFirstRowInstallY})) << "where the program test clicks";
    Click(RowControl(task, L"InstallButton"));
    ASSERT_TRUE(uiharness::PumpUntil([&] { return mainWindow.records.size() == 2; }, 3000));
    const PackageRecord& install = mainWindow.records[1];
    EXPECT_TRUE(HasInstallMarker(install));
    EXPECT_STREQ("0", install.Type);
    EXPECT_EQ(local, std::string(install.ObjectUrl));
    EXPECT_STREQ("0.06M", install.Size);
    EXPECT_STREQ("", install.Name);
    EXPECT_STREQ("", install.Err);

    // The file gone: the click sends nothing.
    DeleteFileW(AnsiToWide(local).c_str());
    Click(RowControl(task, L"InstallButton"));
    uiharness::PumpFor(200);
    EXPECT_EQ(2u, mainWindow.records.size());
}

TEST_F(DownloaderWindowTest, ANewPackageDownloadsWhileTheWindowIsBusyAndIsReportedOnceItsRowIsBuilt) {
    MainWindowStandIn mainWindow;
    Open();
    const std::string local = ToAnsi(folder_) + "\\downloads\\busy.apk";
    // The window thread serves nothing now (this thread does not pump):
    // the download must not wait for it.
    ListedTask* task = FinishWhileTheWindowIsBusy(MakeRecord("21", "busy", Serve("busy.apk", kSmall), "1"));
    ASSERT_NE(nullptr, task);
    EXPECT_EQ(kSmall, ReadFileBytes(AnsiToWide(local)).size());
    EXPECT_EQ(nullptr, task->Row()) << "rows are built on the window thread only";
    EXPECT_TRUE(mainWindow.records.empty());

    ASSERT_TRUE(uiharness::PumpUntil([&] { return mainWindow.records.size() == 1; }, 5000));
    EXPECT_STREQ("3", mainWindow.records[0].Err);
    ASSERT_NE(nullptr, task->Row());
    EXPECT_EQ(L"下载完成", std::wstring(RowControl(task, L"DownloadingstatusText")->GetText()));
    EXPECT_TRUE(Selected(L"Download_ed")) << "its report shows the done tab";
    EXPECT_TRUE(task->Row()->IsVisible());
    // The request's first save (waiting) came before the finished one.
    const auto saved = DownloadDatabase(folder_).LoadTasks();
    ASSERT_EQ(1u, saved.size());
    EXPECT_STREQ("3", saved[0].Err);
    EXPECT_EQ(local, std::string(saved[0].ObjectUrl));
}

// A ROM that finished before the window built its row reports done as its
// row is built: the window stays pinned on the done ROMs, its row shown.
TEST_F(DownloaderWindowTest, ARomFinishedBeforeItsRowIsBuiltIsShownOnTheDoneRoms) {
    MainWindowStandIn mainWindow;
    Open();
    ListedTask* task = FinishWhileTheWindowIsBusy(MakeRecord("22", "busyrom", Serve("busyrom.zip", kSmall), "0"));
    ASSERT_NE(nullptr, task);
    ASSERT_TRUE(uiharness::PumpUntil([&] { return mainWindow.records.size() == 1; }, 5000));
    uiharness::PumpFor(150);  // whatever the window still had queued
    EXPECT_TRUE(frame_->Pinned());
    EXPECT_TRUE(Selected(L"Download_ed"));
    EXPECT_TRUE(Selected(L"rom"));
    EXPECT_FALSE(Selected(L"Download_ing"));
    ASSERT_NE(nullptr, task->Row());
    EXPECT_TRUE(task->Row()->IsVisible());
}

TEST_F(DownloaderWindowTest, RecoveryPackagesDownloadWithoutRowOrReport) {
    MainWindowStandIn mainWindow;
    Open();
    Request(MakeRecord("12", "recovery", Serve("recovery.img", kSmall), "-1"), 1);
    ListedTask* task = List()->Tasks()[0];
    EXPECT_EQ(nullptr, task->Row());
    EXPECT_EQ(0, List()->GetCount());
    ASSERT_TRUE(WaitStatus(task, 3));
    uiharness::PumpFor(300);
    EXPECT_TRUE(mainWindow.records.empty());
}

TEST_F(DownloaderWindowTest, ReportsAFailedDownload) {
    MainWindowStandIn mainWindow;
    Open();
    WebServicePeer::Reply missing;
    missing.status = 404;
    peer_.SetReply("gone.apk", missing);
    Request(MakeRecord("13", "gone", Url(peer_, "gone.apk"), "1"), 1);
    ListedTask* task = List()->Tasks()[0];
    ASSERT_TRUE(WaitStatus(task, 4, 30000));
    ASSERT_TRUE(uiharness::PumpUntil([&] { return mainWindow.records.size() == 1; }, 5000));
    EXPECT_STREQ("4", mainWindow.records[0].Err);
    EXPECT_EQ(L"资源出错", std::wstring(RowControl(task, L"DownloadingstatusText")->GetText()));
    EXPECT_NE(std::wstring::npos,
              std::wstring(static_cast<CButtonUI*>(RowControl(task, L"StatusControlButton"))->GetNormalImage())
                  .find(L"ErrorButton.png"));
    EXPECT_EQ(L"", std::wstring(task->Row()->GetToolTip())) << "a server's failure has no tip of its own";
}

TEST_F(DownloaderWindowTest, ARefusedNameFailsAtOnceAndItsRowSaysWhy) {
    MainWindowStandIn mainWindow;
    Open();
    Request(MakeRecord("15", "..", Serve("dots", kSmall), "1"), 1);  // no extension: nothing but ".."
    ListedTask* task = List()->Tasks()[0];
    ASSERT_TRUE(WaitStatus(task, 4, 30000));
    ASSERT_TRUE(uiharness::PumpUntil([&] { return mainWindow.records.size() == 1; }, 5000));
    EXPECT_STREQ("4", mainWindow.records[0].Err);
    EXPECT_EQ(0, GetCount(peer_, "dots")) << "nothing fetched for a name that gives no file";
    EXPECT_EQ(L"资源出错", std::wstring(RowControl(task, L"DownloadingstatusText")->GetText()));
    const std::wstring tip = L"文件名无法使用，已拒绝下载！";
    EXPECT_EQ(tip, std::wstring(task->Row()->GetToolTip()));
    EXPECT_EQ(tip, std::wstring(RowControl(task, L"DownloadingstatusText")->GetToolTip()));
}

// A finished package deleted from the list leaves its file; a new package
// of that name and another size is fetched into a file of its own, and
// the deleted package's file stays as it was.
TEST_F(DownloaderWindowTest, ADeletedPackagesFileIsNeverAnotherPackagesDownload) {
    MainWindowStandIn mainWindow;
    Open();
    const std::wstring downloads = folder_ + L"\\downloads\\";
    PackageRecord old = MakeRecord("31", "td", Serve("td-v1.bin", 300000, 0, 1), "1");
    CopyToFixedBuffer("300000", old.Size, sizeof old.Size);
    Request(old, 1);
    ListedTask* first = List()->Tasks()[0];
    ASSERT_TRUE(WaitStatus(first, 3));
    uiharness::PumpFor(100);
    Click(RowControl(first, L"DeleteButton"));
    ASSERT_EQ(2, first->status.load());
    ASSERT_TRUE(ReadFileBytes(downloads + L"td.bin") == SourceBytes(300000, 1)) << "a deleted package's file stays";

    PackageRecord next = MakeRecord("32", "td", Serve("td-v2.bin", 500000, 0, 2), "1");
    CopyToFixedBuffer("500000", next.Size, sizeof next.Size);
    Request(next, 2);
    ListedTask* second = List()->Tasks()[1];
    ASSERT_TRUE(WaitStatus(second, 3));
    EXPECT_EQ(1, GetCount(peer_, "td-v2.bin")) << "the new package is fetched";
    EXPECT_TRUE(ReadFileBytes(downloads + L"td (2).bin") == SourceBytes(500000, 2));
    EXPECT_TRUE(ReadFileBytes(downloads + L"td.bin") == SourceBytes(300000, 1)) << "the old file untouched";
    ASSERT_TRUE(uiharness::PumpUntil([&] { return mainWindow.Report("td", "3") != nullptr && mainWindow.ReportCount("td", "3") == 2; }, 5000));
    EXPECT_EQ(ToAnsi(downloads) + "td (2).bin", std::string(mainWindow.records.back().ObjectUrl));
}

// A package deleted while its worker still waits for the URL's probe
// holds no name once the probe returns: the same package asked for again
// takes the plain name and downloads into it.
TEST_F(DownloaderWindowTest, APackageDeletedWhileItsUrlIsProbedHoldsNoName) {
    CurlTransferLimits().lowSpeedSeconds = 30;  // the slow probe is waited for
    Open();
    const std::string url = Serve("slow.bin", kSmall);
    WebServicePeer::Reply slow;
    slow.contentType = "application/octet-stream";
    slow.file = dir_.File(L"slow.bin.source");
    slow.delayHeadMs = 1500;
    peer_.SetReply("slow.bin", slow);
    const PackageRecord record = MakeRecord("33", "slow", url, "1");
    Request(record, 1);
    ListedTask* deleted = List()->Tasks()[0];
    auto probes = [&] {
        int heads = 0;
        for (const auto& request : peer_.Requests()) heads += request.method == "HEAD" && request.path == "slow.bin";
        return heads;
    };
    ASSERT_TRUE(uiharness::PumpUntil([&] { return probes() == 1; }, 10000)) << "the probe is under way";
    List()->Delete(deleted);
    // The probe's answer comes 1.5 s after it was asked; the worker goes on at once.
    uiharness::PumpFor(5000);
    EXPECT_EQ(0, GetCount(peer_, "slow.bin")) << "nothing fetched for the deleted package";

    slow.delayHeadMs = 0;
    peer_.SetReply("slow.bin", slow);
    Request(record, 2);
    ListedTask* again = List()->Tasks()[1];
    ASSERT_NE(deleted, again);
    ASSERT_TRUE(WaitStatus(again, 3));
    const std::wstring downloads = folder_ + L"\\downloads\\";
    EXPECT_EQ(ToAnsi(downloads) + "slow.bin", HeldPathsOf(*again)->target);
    EXPECT_EQ(kSmall, ReadFileBytes(downloads + L"slow.bin").size());
    EXPECT_FALSE(testsupport::PathExists(downloads + L"slow (2).bin"));
}

// Rows of pixels that hold ink (anything darker than the white row) in
// the columns `left`..`right` between `top` and `bottom`: the first and
// the last, or -1 when none.
std::pair<int, int> InkRows(const uiharness::Snapshot& shot, int left, int right, int top, int bottom) {
    int first = -1;
    int last = -1;
    for (int y = std::max(0, top); y < std::min(shot.height, bottom); ++y)
        for (int x = std::max(0, left); x < std::min(shot.width, right); ++x) {
            const DWORD pixel = shot.At(x, y);
            if (((pixel >> 16) & 0xFF) < 0xE0 || ((pixel >> 8) & 0xFF) < 0xE0 || (pixel & 0xFF) < 0xE0) {
                if (first < 0) first = y;
                last = y;
                break;
            }
        }
    return {first, last};
}

// The status line of a row shows its characters whole: as many rows of ink
// as the same text drawn with the same font where nothing cuts it.
TEST_F(DownloaderWindowTest, TheRowStatusTextIsDrawnWhole) {
    Open();
    const std::string url = "http://127.0.0.1:9/none.bin";
    ListedTask* failed = List()->AddTask(MakeRecord("41", "failed", url, "1", "4"), true);
    ListedTask* paused = List()->AddTask(MakeRecord("42", "paused", url, "1", "1"), true);
    uiharness::PumpFor(200);
    const uiharness::Snapshot shot = uiharness::CaptureWindow(frame_->GetHWND());
    const HFONT font = frame_->m_PaintManager.GetFont(-1);
    for (ListedTask* task : {failed, paused}) {
        CControlUI* line = RowControl(task, L"DownloadingstatusText");
        const std::wstring text = line->GetText().GetData();
        ASSERT_FALSE(text.empty());
        const RECT rc = line->GetPos();
        const RECT row = task->Row()->GetPos();
        const auto drawn = InkRows(shot, rc.left, rc.right, row.top, row.bottom);
        const uiharness::Snapshot alone = uiharness::CaptureInto(200, 80, [&](HDC dc) {
            RECT all = {0, 0, 200, 80};
            FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
            const HGDIOBJ previous = SelectObject(dc, font);
            SetBkMode(dc, TRANSPARENT);
            SetTextColor(dc, RGB(0x7A, 0x85, 0x94));
            RECT at = {0, 20, 200, 80};
            DrawTextW(dc, text.c_str(), -1, &at, DT_SINGLELINE | DT_NOPREFIX);
            SelectObject(dc, previous);
        });
        const auto whole = InkRows(alone, 0, 200, 0, 80);
        ASSERT_GE(whole.first, 0);
        ASSERT_GE(drawn.first, 0) << ToAnsi(text) << " is drawn";
        EXPECT_EQ(whole.second - whole.first, drawn.second - drawn.first)
            << ToAnsi(text) << ": rows of ink on the row " << drawn.first << ".." << drawn.second
            << ", drawn alone " << whole.first << ".." << whole.second << "; label " << rc.top << ".." << rc.bottom
            << ", its line " << line->GetParent()->GetPos().top << ".." << line->GetParent()->GetPos().bottom
            << ", the row " << row.top << ".." << row.bottom;
        EXPECT_GT(drawn.first, rc.top) << ToAnsi(text) << ": nothing at the label's top edge";
        EXPECT_LT(drawn.second, rc.bottom - 1) << ToAnsi(text) << ": nor at its bottom edge";
    }
}

TEST_F(DownloaderWindowTest, PauseResumeAndDeleteByTheRowButtons) {
    Open();
    const std::string url = Serve("big.bin", kLarge, 60);
    Request(MakeRecord("14", "big", url, "2"), 1);
    ListedTask* task = List()->Tasks()[0];
    const std::wstring partial = folder_ + L"\\downloads\\big.bin.tmp";
    ASSERT_TRUE(uiharness::PumpUntil([&] { return ReadFileBytes(partial).size() >= 512 * 1024; }, 20000));
    // The row learns of the running transfer by a posted refresh, which a
    // loaded machine delivers after the first bytes are on disk.
    EXPECT_TRUE(uiharness::PumpUntil(
        [&] { return std::wstring(RowControl(task, L"DownloadingstatusText")->GetText()) == L"正在下载"; }, 3000));

    Click(RowControl(task, L"StatusControlButton"));
    EXPECT_EQ(1, task->status.load());
    ASSERT_TRUE(uiharness::PumpUntil(
        [&] { return std::wstring(RowControl(task, L"DownloadingstatusText")->GetText()) == L"任务暂停"; }, 3000));
    Click(RowControl(task, L"StatusControlButton"));
    ASSERT_TRUE(WaitStatus(task, 0, 5000)) << "resumed";
    ASSERT_TRUE(uiharness::PumpUntil([&] { return GetCount(peer_, "big.bin") == 2; }, 5000));
    EXPECT_EQ(0u, RangeOfGet(peer_, "big.bin", 1).rfind("bytes=", 0)) << "resumed from the partial file";

    Click(RowControl(task, L"DeleteButton"));
    EXPECT_EQ(2, task->status.load());
    EXPECT_EQ(nullptr, task->Row());
    EXPECT_EQ(0, List()->GetCount());
    ASSERT_TRUE(uiharness::PumpUntil([&] { return !testsupport::PathExists(partial); }, 5000)) << "partial file removed";
    EXPECT_TRUE(DownloadDatabase(folder_).LoadTasks().empty());

    // The same package again starts from the first byte.
    Request(MakeRecord("14", "big", url, "2"), 2);
    ASSERT_TRUE(uiharness::PumpUntil([&] { return GetCount(peer_, "big.bin") == 3; }, 5000));
    EXPECT_EQ("", RangeOfGet(peer_, "big.bin", 2));
}

// A deleted package whose partial file another program holds open: the
// file cannot go, and its validator stays beside it, so no later package
// at that name resumes its bytes blind.
TEST_F(DownloaderWindowTest, ADeletedPackagesHeldPartialFileKeepsItsValidator) {
    Open();
    Request(MakeRecord("15", "held", Serve("held.bin", kLarge, 60), "2"), 1);
    ListedTask* task = List()->Tasks()[0];
    const std::wstring partial = folder_ + L"\\downloads\\held.bin.tmp";
    ASSERT_TRUE(uiharness::PumpUntil([&] { return ReadFileBytes(partial).size() >= 512 * 1024; }, 20000));
    Click(RowControl(task, L"StatusControlButton"));
    ASSERT_EQ(1, task->status.load());
    ASSERT_TRUE(uiharness::PumpUntil([&] { return task->transfer.load() == nullptr; }, 20000)) << "paused";
    ASSERT_TRUE(testsupport::PathExists(partial + L".validator"));

    {
        ScopedHandle holder = HoldWithoutDeletion(partial);
        ASSERT_TRUE(holder);
        Click(RowControl(task, L"DeleteButton"));
        ASSERT_EQ(2, task->status.load());
        uiharness::PumpFor(200);
    }
    EXPECT_TRUE(testsupport::PathExists(partial)) << "held open, it could not go";
    EXPECT_TRUE(testsupport::PathExists(partial + L".validator"));
}

// The install request of an app reaches the main window before the tip that
// asks the user to look at the phone: an answer from the main program (no
// phone, say) never waits the tip's seconds behind it.
std::atomic<ULONGLONG> g_requestAt{0};
WNDPROC g_standInProc = nullptr;

LRESULT CALLBACK NoteRequest(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COPYDATA && g_requestAt == 0) g_requestAt = GetTickCount64();
    return CallWindowProcW(g_standInProc, hwnd, message, wParam, lParam);
}

BOOL CALLBACK FindOwnTip(HWND hwnd, LPARAM found) {
    DWORD process = 0;
    GetWindowThreadProcessId(hwnd, &process);
    wchar_t name[32] = {};
    GetClassNameW(hwnd, name, 32);
    if (process != GetCurrentProcessId() || wcscmp(name, L"CBallonTip") != 0 || !IsWindowVisible(hwnd)) return TRUE;
    *reinterpret_cast<HWND*>(found) = hwnd;
    return FALSE;
}

TEST_F(DownloaderWindowTest, AnAppsInstallRequestGoesBeforeTheTip) {
    MainWindowStandIn mainWindow;
    g_standInProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(mainWindow.Hwnd(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&NoteRequest)));
    Open();
    const std::wstring apk = dir_.File(L"app.apk");
    WriteFileBytes(apk, "PK");
    ListedTask* app = List()->AddTask(MakeRecord("2", "app-done", ToAnsi(apk), "1", "3"), true);
    ASSERT_NE(nullptr, app);
    uiharness::PumpFor(100);
    std::atomic<ULONGLONG> tipAt{0};
    std::atomic<bool> stop{false};
    std::thread watcher([&] {
        while (!stop && tipAt == 0) {
            HWND tip = nullptr;
            EnumWindows(&FindOwnTip, reinterpret_cast<LPARAM>(&tip));
            if (tip) tipAt = GetTickCount64();
            Sleep(10);
        }
    });
    Click(RowControl(app, L"InstallButton"));  // returns once the tip has closed
    stop = true;
    watcher.join();
    SetWindowLongPtrW(mainWindow.Hwnd(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_standInProc));
    ASSERT_EQ(1u, mainWindow.records.size());
    EXPECT_TRUE(HasInstallMarker(mainWindow.records[0]));
    ASSERT_NE(0u, g_requestAt.load());
    ASSERT_NE(0u, tipAt.load()) << "the tip was shown";
    EXPECT_LT(g_requestAt.load(), tipAt.load());
}

}  // namespace
