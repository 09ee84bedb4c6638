// The real Pellarine_u.exe under Wine against records and servers an
// attacker or a careless sender would send: names that try to leave the
// download folder or name a device, names that meet once made safe (also
// across a hard kill, also when a redirect gives one of them another
// extension), a finished package's file that an unfinished one's name meets
// at a restart, a user's file put at an unfinished package's name, packages
// that share one URL (with different Ids and without Ids, a hard kill
// between them), a file that changes on the server between the kill and the
// resume, and a close while a worker waits on a host that never answers.
#include "EngineTestSupport.h"
#include "MainWindowStandIn.h"
#include "ProgramCopy.h"
#include "UiHarness.h"

#include "database/DownloadDatabase.h"
#include "win32/FileUtil.h"
#include "win32/TextConvert.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <iterator>
#include <set>
#include <string>

using namespace enginetest;
using namespace downloadertest;

namespace {

namespace fs = std::filesystem;

// Every file under `root`, as paths relative to it (lower case).
std::set<std::wstring> FilesUnder(const std::wstring& root) {
    std::set<std::wstring> files;
    std::error_code error;
    for (fs::recursive_directory_iterator it(fs::path(root), error), end; !error && it != end; it.increment(error)) {
        if (!it->is_regular_file()) continue;
        std::wstring relative = fs::relative(it->path(), fs::path(root)).wstring();
        for (wchar_t& c : relative) c = towlower(c);
        files.insert(relative);
    }
    return files;
}

bool StartsWith(const std::wstring& text, const std::wstring& prefix) { return text.rfind(prefix, 0) == 0; }

struct Downloader {
    ScratchDir dir;
    std::wstring folder = dir.Path() + L"DownModule\\";
    std::string downloads = ToAnsi(folder) + "downloads\\";
    ScopedHandle process;
    HWND window = nullptr;

    bool Start() {
        process = StartDownloader(folder);
        window = WaitForDownloaderWindow(process);
        uiharness::PumpFor(300);  // the database is loaded at the window's start
        return window != nullptr;
    }
    void Kill() {
        TerminateProcess(process.Get(), 9);
        WaitForSingleObject(process.Get(), 10000);
    }
    std::vector<PackageRecord> Saved() const { return DownloadDatabase(folder.substr(0, folder.size() - 1)).LoadTasks(); }
};

// The program copied into a scratch folder, the stand-in main window it
// reports to and the server it downloads from.
class DownloaderHostileRecords : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(CopyDownloaderProgram(downloader.folder)); }

    MainWindowStandIn mainWindow;
    Downloader downloader;
    WebServicePeer peer;
};

// The bytes of `file`, served whole.
WebServicePeer::Reply FileReply(const std::wstring& file) {
    WebServicePeer::Reply reply;
    reply.contentType = "application/octet-stream";
    reply.file = file;
    return reply;
}

const PackageRecord* SavedRow(const std::vector<PackageRecord>& rows, const char* name) {
    for (const PackageRecord& row : rows)
        if (Ansi(name) == row.Name) return &row;
    return nullptr;
}

TEST_F(DownloaderHostileRecords, NamesNeverLeaveTheDownloadFolder) {
    const std::string bytes = SourceBytes(64 * 1024, 5);
    WriteFileBytes(downloader.dir.File(L"source.bin"), bytes);
    // Two names that meet and are as long as a name may be here: the second
    // is cut to make room for its number.
    const size_t longest = 259 - (downloader.downloads.size() - 1) - 1 - std::strlen(".tmp.validator") - 4;
    const std::string longFirst = std::string(longest - 1, 'n') + "a";
    const std::string longSecond = std::string(longest - 1, 'n') + "A";
    const std::string longFirstFile = longFirst + ".zip";
    const std::string longSecondFile = std::string(longest - 4, 'n') + " (2).zip";
    const struct {
        const char* name;
        const char* path;      // on the peer; its extension becomes the file's
        const char* expected;  // the file in the download folder; nullptr: refused
    } cases[] = {
        {"..\\..\\escaped", "a.bat", ".._.._escaped.bat"},
        {"../../escaped", "b.bat", ".._.._escaped (2).bat"},  // the same safe name: a file of its own
        {"C:\\escaped", "c.apk", "C__escaped.apk"},
        {"stream:evil", "d.apk", "stream_evil.apk"},
        {"CON", "e.apk", "_CON.apk"},
        {"nul", "f.zip", "_nul.zip"},
        {"COM3", "g.apk", "_COM3.apk"},
        {"lpt1.txt", "h.apk", "_lpt1.txt.apk"},
        {"AUX ", "i", "_AUX"},
        {"trailing. . ", "j", "trailing"},
        {"..", "k", nullptr},
        {"刷机包 億嘰", "l.zip", "刷机包 億嘰.zip"},
        {"pkg", "m.zip", "pkg.zip"},
        {"pkg.zip", "n.tmp", "pkg.zip (2).tmp"},     // not the partial file of pkg.zip
        {"PKG.ZIP", "o.skip", "PKG.ZIP (2).skip"},   // nor its skip marker
        {"td.bin", "q", "td.bin"},
        {"td.bin.", "r", "td (2).bin"},              // the number before the name's own extension
        {longFirst.c_str(), "s.zip", longFirstFile.c_str()},
        {longSecond.c_str(), "t.zip", longSecondFile.c_str()},
    };
    for (const auto& c : cases) peer.ServeFile(c.path, downloader.dir.File(L"source.bin"));
    const std::set<std::wstring> before = FilesUnder(downloader.dir.Path());

    ASSERT_TRUE(downloader.Start());
    ProcessGuard guard{downloader.process};
    int id = 400;
    for (const auto& c : cases)
        ASSERT_TRUE(SendRecord(downloader.window,
                               MakeRecord(std::to_string(id++).c_str(), c.name, Url(peer, c.path), "1")));
    ASSERT_TRUE(uiharness::PumpUntil(
        [&] {
            for (const auto& c : cases)
                if (mainWindow.Report(c.name, c.expected ? "3" : "4") == nullptr) return false;
            return true;
        },
        60000));
    for (const auto& c : cases) {
        if (c.expected == nullptr) {
            EXPECT_EQ(0, mainWindow.ReportCount(c.name, "3")) << c.name << " is refused, not done";
            continue;
        }
        const PackageRecord* report = mainWindow.Report(c.name, "3");
        EXPECT_EQ(downloader.downloads + Ansi(c.expected), std::string(report->ObjectUrl)) << c.name;
        EXPECT_TRUE(ReadFileBytes(AnsiToWide(report->ObjectUrl)) == bytes) << c.name;
    }
    // Nothing was written anywhere but the program's own places.
    for (const std::wstring& file : FilesUnder(downloader.dir.Path())) {
        if (before.count(file) != 0) continue;
        const bool allowed = StartsWith(file, L"downmodule\\downloads\\") || StartsWith(file, L"downmodule\\icons\\") ||
                             StartsWith(file, L"downmodule\\logs\\") || StartsWith(file, L"downmodule\\downloader.db");
        EXPECT_TRUE(allowed) << ToAnsi(file);
    }
    for (const std::wstring& file : FilesUnder(AnsiToWide(downloader.downloads)))
        EXPECT_EQ(std::wstring::npos, file.find(L'\\')) << ToAnsi(file) << ": one plain name, no folder";
    // The refused name says so in the log.
    const std::string log = ReadFileBytes(downloader.folder + L"logs\\myeasylog.log");
    const size_t refused = log.find("下载出错，文件名被拒绝：");
    ASSERT_NE(std::string::npos, refused) << log;
    EXPECT_NE(std::string::npos, log.find("文件名： " + downloader.downloads + "..", refused)) << log;
}

// Names that become one file name once made safe ("col:one", "col/one",
// "col_one") or that differ only in case ("caseTEST", "CASEtest") each keep
// their own file, also when the downloader is killed mid-transfer and
// started again: every package resumes its own partial file.
TEST_F(DownloaderHostileRecords, NamesThatMeetKeepTheirOwnFilesAcrossAKill) {
    const size_t size = 4 * 1024 * 1024;
    const size_t kHeld = 2 * 1024 * 1024;
    const struct {
        const char* name;
        const char* path;
        const char* partial;  // where its bytes wait while it runs
    } cases[] = {
        {"col:one", "p1.zip", "col_one.zip.tmp"},
        {"col/one", "p2.zip", "col_one (2).zip.tmp"},
        {"col_one", "p3.zip", "col_one (3).zip.tmp"},
        {"caseTEST", "p4.zip", "caseTEST.zip.tmp"},
        {"CASEtest", "p5.zip", "CASEtest (2).zip.tmp"},
    };
    std::vector<std::string> sources;
    std::vector<WebServicePeer::Reply> wholes;
    for (unsigned i = 0; i < std::size(cases); ++i) {
        sources.push_back(SourceBytes(size, 40 + i));
        const std::wstring source = downloader.dir.File(L"p" + std::to_wstring(i) + L".bin");
        WriteFileBytes(source, sources.back());
        wholes.push_back(FileReply(source));
        WebServicePeer::Reply hanging = wholes.back();
        hanging.holdAfterBytes = kHeld;  // hangs there, so the kill lands mid-transfer
        peer.SetReply(cases[i].path, hanging);
    }
    auto record = [&](unsigned i) {
        return MakeRecord(std::to_string(700 + i).c_str(), cases[i].name, Url(peer, cases[i].path), "1");
    };

    ASSERT_TRUE(downloader.Start());
    ProcessGuard guard{downloader.process};
    for (unsigned i = 0; i < std::size(cases); ++i) ASSERT_TRUE(SendRecord(downloader.window, record(i)));
    ASSERT_TRUE(uiharness::PumpUntil(
        [&] {
            for (const auto& c : cases)
                if (ReadFileBytes(AnsiToWide(downloader.downloads + c.partial)).size() < kHeld) return false;
            return true;
        },
        30000))
        << "every package got going in a partial file of its own";
    downloader.Kill();

    for (unsigned i = 0; i < std::size(cases); ++i) peer.SetReply(cases[i].path, wholes[i]);
    ASSERT_TRUE(downloader.Start());
    // Restored paused; asking again resumes them, in another order than before.
    for (unsigned i = std::size(cases); i-- > 0;) ASSERT_TRUE(SendRecord(downloader.window, record(i)));
    ASSERT_TRUE(uiharness::PumpUntil(
        [&] {
            for (const auto& c : cases)
                if (mainWindow.Report(c.name, "3") == nullptr) return false;
            return true;
        },
        60000));
    std::set<std::string> files;
    for (unsigned i = 0; i < std::size(cases); ++i) {
        const PackageRecord* report = mainWindow.Report(cases[i].name, "3");
        std::string partial = cases[i].partial;
        EXPECT_EQ(downloader.downloads + partial.substr(0, partial.size() - 4), std::string(report->ObjectUrl))
            << cases[i].name;
        EXPECT_TRUE(ReadFileBytes(AnsiToWide(report->ObjectUrl)) == sources[i]) << cases[i].name << ": its own bytes";
        files.insert(report->ObjectUrl);
        EXPECT_EQ("bytes=" + std::to_string(kHeld) + "-", RangeOfGet(peer, cases[i].path, 1))
            << cases[i].name << " resumed its own partial file";
    }
    EXPECT_EQ(std::size(cases), files.size());
}

// A package whose URL has no extension and is redirected to an ".apk",
// beside another whose name meets it: across a kill each keeps the name it
// had and resumes its own partial file, whichever came first in the list.
TEST_F(DownloaderHostileRecords, ARedirectToAnotherExtensionKeepsEveryNameAcrossAKill) {
    const size_t size = 4 * 1024 * 1024;
    const size_t kHeld = 2 * 1024 * 1024;
    const struct {
        const char* name;
        const char* url;   // asked for
        const char* path;  // where the bytes come from
        const char* file;  // the package's file
    } cases[] = {
        {"game", "get?id=7", "files/game.apk", "game.apk"},
        {"Game", "p1.apk", "p1.apk", "Game (2).apk"},
    };
    WebServicePeer::Reply hop;
    hop.status = 302;
    hop.location = Url(peer, "files/game.apk");
    peer.SetReply("get?id=7", hop);
    std::vector<std::string> sources;
    std::vector<WebServicePeer::Reply> wholes;
    for (unsigned i = 0; i < std::size(cases); ++i) {
        sources.push_back(SourceBytes(size, 80 + i));
        const std::wstring source = downloader.dir.File(L"r" + std::to_wstring(i) + L".bin");
        WriteFileBytes(source, sources.back());
        wholes.push_back(FileReply(source));
        WebServicePeer::Reply hanging = wholes.back();
        hanging.holdAfterBytes = kHeld;  // hangs there, so the kill lands mid-transfer
        peer.SetReply(cases[i].path, hanging);
    }
    auto record = [&](unsigned i) {
        return MakeRecord(std::to_string(760 + i).c_str(), cases[i].name, Url(peer, cases[i].url), "1");
    };
    auto partialOf = [&](unsigned i) { return AnsiToWide(downloader.downloads + cases[i].file + ".tmp"); };

    ASSERT_TRUE(downloader.Start());
    ProcessGuard guard{downloader.process};
    // The redirected package first: its name turns into "game.apk" only
    // once its URL is probed, so the later "Game" takes "Game (2).apk".
    for (unsigned i = 0; i < std::size(cases); ++i) {
        ASSERT_TRUE(SendRecord(downloader.window, record(i)));
        ASSERT_TRUE(uiharness::PumpUntil([&] { return ReadFileBytes(partialOf(i)).size() >= kHeld; }, 30000))
            << cases[i].name << " got going in " << cases[i].file;
    }
    downloader.Kill();

    for (unsigned i = 0; i < std::size(cases); ++i) peer.SetReply(cases[i].path, wholes[i]);
    ASSERT_TRUE(downloader.Start());
    for (unsigned i = std::size(cases); i-- > 0;) ASSERT_TRUE(SendRecord(downloader.window, record(i)));
    ASSERT_TRUE(uiharness::PumpUntil(
        [&] { return mainWindow.Report("game", "3") != nullptr && mainWindow.Report("Game", "3") != nullptr; },
        60000));
    for (unsigned i = 0; i < std::size(cases); ++i) {
        const PackageRecord* report = mainWindow.Report(cases[i].name, "3");
        EXPECT_EQ(downloader.downloads + cases[i].file, std::string(report->ObjectUrl)) << cases[i].name;
        EXPECT_TRUE(ReadFileBytes(AnsiToWide(report->ObjectUrl)) == sources[i]) << cases[i].name << ": its own bytes";
        EXPECT_EQ("bytes=" + std::to_string(kHeld) + "-", RangeOfGet(peer, cases[i].path, 1))
            << cases[i].name << " resumed its own partial file, nothing lost";
    }
}

// At a restart a finished package keeps its file before unfinished ones are
// named, whatever the order of the database's rows: an unfinished package
// whose name meets it (and whose size is the same, so the size cannot tell
// the files apart) is fetched into a file of its own, never done with the
// finished package's bytes.
TEST_F(DownloaderHostileRecords, AFinishedPackageKeepsItsFileAtARestart) {
    const size_t size = 300000;
    const std::string finishedBytes = SourceBytes(size, 61);
    const std::string unfinishedBytes = SourceBytes(size, 62);
    WriteFileBytes(downloader.dir.File(L"unfinished.bin"), unfinishedBytes);
    peer.ServeFile("X/pkg.bin", downloader.dir.File(L"unfinished.bin"));
    CreateFolderTree(AnsiToWide(downloader.downloads));
    WriteFileBytes(AnsiToWide(downloader.downloads + "x.bin"), finishedBytes);

    PackageRecord unfinished = MakeRecord("801", "X", Url(peer, "X/pkg.bin"), "1", "1");
    CopyToFixedBuffer(std::to_string(size), unfinished.Size, sizeof unfinished.Size);
    PackageRecord finished = MakeRecord("802", "x", downloader.downloads + "x.bin", "1", "3");
    CopyToFixedBuffer("0.29M", finished.Size, sizeof finished.Size);
    {
        DownloadDatabase db(downloader.folder.substr(0, downloader.folder.size() - 1));
        db.LoadTasks();  // creates the table
        ASSERT_TRUE(db.SaveTask(unfinished));  // the unfinished package's row comes first
        ASSERT_TRUE(db.SaveTask(finished));
    }

    ASSERT_TRUE(downloader.Start());
    ProcessGuard guard{downloader.process};
    unfinished.Err[0] = '\0';
    ASSERT_TRUE(SendRecord(downloader.window, unfinished));  // resumes it
    ASSERT_TRUE(uiharness::PumpUntil([&] { return mainWindow.Report("X", "3") != nullptr; }, 60000));
    EXPECT_EQ(1, GetCount(peer, "X/pkg.bin")) << "fetched, not done with the other package's file";
    EXPECT_EQ(downloader.downloads + "X (2).bin", std::string(mainWindow.Report("X", "3")->ObjectUrl));
    EXPECT_TRUE(ReadFileBytes(AnsiToWide(downloader.downloads + "X (2).bin")) == unfinishedBytes);
    EXPECT_TRUE(ReadFileBytes(AnsiToWide(downloader.downloads + "x.bin")) == finishedBytes);
    const std::vector<PackageRecord> saved = downloader.Saved();
    const PackageRecord* finishedRow = SavedRow(saved, "x");
    ASSERT_NE(nullptr, finishedRow);
    EXPECT_EQ(downloader.downloads + "x.bin", std::string(finishedRow->ObjectUrl));
}

// A package with a size and no Hash is killed mid-download, and a file of
// that size with other bytes is then put at its name (a user's own). At the
// restart its partial file shows it unfinished: it resumes its own bytes
// under the next free name, the user's file stays as it is, and nothing of
// the download is left behind.
TEST_F(DownloaderHostileRecords, AUsersFileOfThePackagesSizeIsNotItsUnfinishedDownload) {
    const size_t size = 4 * 1024 * 1024;
    const size_t kHeld = 2 * 1024 * 1024;
    const std::string source = SourceBytes(size, 91);
    const std::string users = SourceBytes(size, 92);
    WriteFileBytes(downloader.dir.File(L"camera.bin"), source);
    const WebServicePeer::Reply whole = FileReply(downloader.dir.File(L"camera.bin"));
    WebServicePeer::Reply hanging = whole;
    hanging.holdAfterBytes = kHeld;  // hangs there, so the kill lands mid-transfer
    peer.SetReply("camera.apk", hanging);
    PackageRecord record = MakeRecord("901", "相机", Url(peer, "camera.apk"), "1");
    CopyToFixedBuffer(std::to_string(size), record.Size, sizeof record.Size);
    const std::string target = downloader.downloads + Ansi("相机.apk");
    const std::string second = downloader.downloads + Ansi("相机 (2).apk");

    ASSERT_TRUE(downloader.Start());
    ProcessGuard guard{downloader.process};
    ASSERT_TRUE(SendRecord(downloader.window, record));
    ASSERT_TRUE(
        uiharness::PumpUntil([&] { return ReadFileBytes(AnsiToWide(target + ".tmp")).size() >= kHeld; }, 30000));
    downloader.Kill();
    WriteFileBytes(AnsiToWide(target), users);

    peer.SetReply("camera.apk", whole);
    ASSERT_TRUE(downloader.Start());
    ASSERT_TRUE(SendRecord(downloader.window, record));  // resumes it
    ASSERT_TRUE(uiharness::PumpUntil([&] { return mainWindow.Report("相机", "3") != nullptr; }, 60000));
    EXPECT_EQ(second, std::string(mainWindow.Report("相机", "3")->ObjectUrl));
    EXPECT_TRUE(ReadFileBytes(AnsiToWide(second)) == source) << "its own bytes";
    EXPECT_EQ("bytes=" + std::to_string(kHeld) + "-", RangeOfGet(peer, "camera.apk", 1)) << "resumed, nothing lost";
    EXPECT_TRUE(ReadFileBytes(AnsiToWide(target)) == users) << "the user's file is untouched";
    std::set<std::wstring> expected;
    for (const std::string& file : {target, second}) {
        std::wstring name = AnsiToWide(file.substr(downloader.downloads.size()));
        for (wchar_t& c : name) c = towlower(c);
        expected.insert(name);
    }
    EXPECT_EQ(expected, FilesUnder(AnsiToWide(downloader.downloads))) << "no partial file or validator left";
    const std::vector<PackageRecord> saved = downloader.Saved();
    const PackageRecord* row = SavedRow(saved, "相机");
    ASSERT_NE(nullptr, row);
    EXPECT_STREQ("3", row->Err);
    EXPECT_EQ(second, std::string(row->ObjectUrl));
}

TEST_F(DownloaderHostileRecords, PackagesOfOneUrlStayApartAcrossAKillAndAChangedFile) {
    const size_t size = 6 * 1024 * 1024;
    const std::string first = SourceBytes(size, 11);
    const std::string second = SourceBytes(size, 12);
    WriteFileBytes(downloader.dir.File(L"v1.bin"), first);
    WriteFileBytes(downloader.dir.File(L"v2.bin"), second);
    WebServicePeer::Reply hanging = FileReply(downloader.dir.File(L"v1.bin"));
    hanging.etag = "\"v1\"";
    hanging.holdAfterBytes = 2 * 1024 * 1024;  // hangs there, so the kill lands mid-transfer
    peer.SetReply("shared.zip", hanging);
    const std::string url = Url(peer, "shared.zip");
    // No Hash anywhere: only the server's validator can tell the files apart.
    const PackageRecord rom = MakeRecord("301", "ROM A", url, "0");
    const PackageRecord app = MakeRecord("302", "App B", url, "1");
    const PackageRecord portC = MakeRecord("", "Port C", url, "2");
    const PackageRecord portD = MakeRecord("", "Port D", url, "2");

    ASSERT_TRUE(downloader.Start());
    ProcessGuard guard{downloader.process};
    ASSERT_TRUE(SendRecord(downloader.window, rom));
    const std::wstring romPartial = AnsiToWide(downloader.downloads + "ROM A.zip.tmp");
    ASSERT_TRUE(uiharness::PumpUntil([&] { return ReadFileBytes(romPartial).size() >= 1024 * 1024; }, 30000));
    downloader.Kill();
    ASSERT_LT(ReadFileBytes(romPartial).size(), size);

    // The file changes on the server while the downloader is gone.
    WebServicePeer::Reply changed = FileReply(downloader.dir.File(L"v2.bin"));
    changed.etag = "\"v2\"";
    peer.SetReply("shared.zip", changed);

    ASSERT_TRUE(downloader.Start());
    for (const PackageRecord* record : {&app, &portC, &portD}) ASSERT_TRUE(SendRecord(downloader.window, *record));
    ASSERT_TRUE(uiharness::PumpUntil(
        [&] {
            return mainWindow.Report("App B", "3") && mainWindow.Report("Port C", "3") && mainWindow.Report("Port D", "3");
        },
        60000));
    EXPECT_EQ(nullptr, mainWindow.Report("ROM A", "3")) << "the interrupted ROM is not taken over by the app";
    // The same package asked for twice stays one task.
    ASSERT_TRUE(SendRecord(downloader.window, portC));
    uiharness::PumpFor(500);
    EXPECT_EQ(1, mainWindow.ReportCount("Port C", "3"));

    std::vector<PackageRecord> saved = downloader.Saved();
    EXPECT_EQ(4u, saved.size());
    const PackageRecord* romRow = SavedRow(saved, "ROM A");
    ASSERT_NE(nullptr, romRow);
    EXPECT_STREQ("1", romRow->Err) << "restored paused";
    EXPECT_EQ(url, std::string(romRow->ObjectUrl));
    EXPECT_STREQ("0", romRow->Type);
    for (const char* name : {"App B", "Port C", "Port D"}) {
        const PackageRecord* row = SavedRow(saved, name);
        ASSERT_NE(nullptr, row) << name;
        EXPECT_STREQ("3", row->Err) << name;
        EXPECT_TRUE(ReadFileBytes(AnsiToWide(row->ObjectUrl)) == second) << name;
    }

    // The ROM resumes: the kept bytes belong to the old file, so it starts again.
    ASSERT_TRUE(SendRecord(downloader.window, rom));
    ASSERT_TRUE(uiharness::PumpUntil([&] { return mainWindow.Report("ROM A", "3") != nullptr; }, 60000));
    EXPECT_TRUE(ReadFileBytes(AnsiToWide(downloader.downloads + "ROM A.zip")) == second)
        << "not the old file's start stitched to the new file's end";
    bool askedIfSame = false;
    for (const auto& request : peer.Requests())
        askedIfSame |= request.method == "GET" && request.headers.count("if-range") != 0 &&
                       request.headers.at("if-range") == "\"v1\"";
    EXPECT_TRUE(askedIfSame) << "the resume names the validator of the bytes it kept";
    saved = downloader.Saved();
    EXPECT_EQ(4u, saved.size());
    for (const PackageRecord& row : saved) EXPECT_STREQ("3", row.Err) << row.Name;
}

TEST_F(DownloaderHostileRecords, CloseReturnsWhileAWorkerWaitsOnADeadHost) {
    WebServicePeer::Reply silent;
    silent.misbehaviour = WebServicePeer::Misbehaviour::Silent;
    peer.SetReply("dead.zip", silent);
    ASSERT_TRUE(downloader.Start());
    ProcessGuard guard{downloader.process};
    ASSERT_TRUE(SendRecord(downloader.window, MakeRecord("501", "dead", Url(peer, "dead.zip"), "1")));
    ASSERT_TRUE(uiharness::PumpUntil([&] { return !peer.Requests().empty(); }, 60000)) << "the probe is under way";
    uiharness::PumpFor(500);

    // As the main program closes it: a synchronous WM_CLOSE.
    const DWORD start = GetTickCount();
    DWORD_PTR result = 0;
    EXPECT_TRUE(SendMessageTimeoutW(downloader.window, WM_CLOSE, 0, 0, SMTO_NORMAL, 30000, &result));
    EXPECT_LT(GetTickCount() - start, 5000u) << "the close returned";
    EXPECT_TRUE(uiharness::PumpUntil([&] { return Exited(downloader.process); }, 10000));
    EXPECT_LT(GetTickCount() - start, 8000u) << "the program ended";
}

}  // namespace
