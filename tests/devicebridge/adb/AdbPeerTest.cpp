// The adb client against the stand-in adb server: server start, phone
// states, shell, sync round trips, install and the framebuffer BMP.
#include "AdbTestPeers.h"

#include "adb/AdbClient.h"
#include "adb/AdbCommandLine.h"
#include "adb/AdbShell.h"
#include "adb/sysdeps_win32.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

bool Contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

std::wstring InQuotes(const std::wstring& path) { return L"\"" + path + L"\""; }

// The peer is built with false, and the assert below requires that no adb server is running yet,
// so the client itself must start one.
TEST(AdbServerStart, ClientStartsTheServerFromTheProgramFolderWhereverItStands) {
    AdbServerPeer peer(false);
    ASSERT_FALSE(AdbServerPeer::Running());
    testsupport::ScratchDir elsewhere;
    std::string output;
    {
        // Moves the current folder to an unrelated scratch folder for this one command only, so
        // the server can be found only through the program's own folder; the block's end restores
        // the previous folder.
        testsupport::ScopedCurrentFolder inElsewhere(elsewhere.Path());
        output = RunClientCommand(L"devices");
    }
    EXPECT_EQ(output, "HEMLAR0001\tdevice\n");
    EXPECT_TRUE(AdbServerPeer::Running());
    // Exactly one request shows that the start-up did not replay or duplicate the devices query.
    EXPECT_EQ(peer.Requests(), std::vector<std::string>{"host:devices"});

    RunClientCommand(L"kill-server");
    // Polls for up to 100 × 20 ms = 2 s, because kill-server can return before the server process
    // has gone.
    for (int i = 0; i < 100 && AdbServerPeer::Running(); ++i) Sleep(20);
    EXPECT_FALSE(AdbServerPeer::Running());
}

// Each case sets the peer's state and checks both the device list and how a shell command fails or
// succeeds in that state.
TEST(AdbPhoneStates, DeviceListAndShellFollowTheScenario) {
    AdbServerPeer peer;
    const struct {
        const char* state;
        std::string devices;
        std::string shell;
    } cases[] = {
        {"device", "HEMLAR0001\tdevice\n", "MI 3\n"},
        {"recovery", "HEMLAR0001\trecovery\n", "MI 3\n"},
        {"offline", "HEMLAR0001\toffline\n", "device offline"},
        {"unauthorized", "HEMLAR0001\tunauthorized\n", "device unauthorized."},
        {"none", "", "no devices/emulators found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        peer.SetScenario(std::string("state=") + c.state + "\nserial=HEMLAR0001\nprop.ro.product.model=MI 3\n");
        EXPECT_EQ(RunClientCommand(L"devices"), c.devices);
        std::string shell = RunClientCommand(L"shell getprop ro.product.model");
        // Only the first c.shell.size() bytes are compared, so extra text after the expected
        // message does not fail the case; for "device unauthorized." that is its first 20 bytes.
        EXPECT_EQ(shell.substr(0, c.shell.size()), c.shell);
    }
    peer.SetScenario("state=device\nserial=HEMLAR0001\n");
    // A serial that the peer does not report is refused by name, even though a device is attached.
    EXPECT_EQ(RunClientCommand(L"-s OTHER shell getprop x"), "device 'OTHER' not found");
}

TEST(AdbShell, RepliesRootAndForwardsReachTheOutput) {
    AdbServerPeer peer;
    // Inside a scenario value, the two-character sequence backslash-n stands for a line break; the
    // test expects the peer to turn it into a real newline, as the shell ps result shows.
    peer.SetScenario(
        "state=device\nserial=HEMLAR0001\nshell.ps=USER PID NAME\\nroot 1 /init\\nu0_a1 99 com.hemlar.app\\n\n"
        "root=restarting adbd as root\\n\n");
    EXPECT_EQ(RunClientCommand(L"shell ps"), "USER PID NAME\nroot 1 /init\nu0_a1 99 com.hemlar.app\n");
    EXPECT_EQ(RunClientCommand(L"root"), "restarting adbd as root\n");
    // The quoted argument reaches the phone with its quotes (see the shell: request below), and
    // the phone's echo joins the words.
    EXPECT_EQ(RunClientCommand(L"shell echo \"a b\" c"), "a b c\n");
    // A server-side failure replaces what earlier commands appended.
    std::string output;
    AdbRunCommandLine(L"shell echo one", output);
    peer.SetScenario("state=offline\n");
    // Both calls share one output string: the first appends "one" text, and then the offline
    // failure overwrites it instead of being appended.
    AdbRunCommandLine(L"shell echo two", output);
    EXPECT_EQ(output, "device offline");

    peer.SetScenario("state=device\nserial=HEMLAR0001\n");
    EXPECT_EQ(RunClientCommand(L"forward tcp:10086 tcp:10086"), "");
    // Refused because the forward made on the previous line still holds tcp:10086.
    EXPECT_EQ(RunClientCommand(L"forward --no-rebind tcp:10086 tcp:1"), "cannot rebind existing socket");
    EXPECT_EQ(RunClientCommand(L"forward --remove tcp:10086"), "");
    // The first remove took the listener away, so the repeated remove finds nothing.
    EXPECT_EQ(RunClientCommand(L"forward --remove tcp:10086"), "listener 'tcp:10086' not found");
    std::vector<std::string> requests = peer.Requests();
    EXPECT_TRUE(Contains(requests, "host:forward:tcp:10086;tcp:10086"));
    EXPECT_TRUE(Contains(requests, "shell:echo \"a b\" c"));
}

TEST(AdbSync, FilesWithNamesOutsideTheAnsiCodePageRoundTrip) {
    AdbServerPeer peer;
    testsupport::ScratchDir dir;
    const std::wstring names[] = {L"plain.txt", L"\x4E2D\x6587.txt", L"\xD55C\xAE00 file.txt"};
    // Proves the third name really has no ANSI form: the conversion put in a '?'. This forces the
    // push and pull to go through wide or UTF-8 paths.
    ASSERT_NE(testsupport::ToAnsi(names[2]).find('?'), std::string::npos) << "name must not fit the ANSI code page";
    std::string content(200000, '\0');
    // Uses 200000 bytes that take every byte value, including NULs, so any text-mode translation
    // or truncation shows up as a mismatch.
    for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 31 + 7);
    for (const std::wstring& name : names) {
        SCOPED_TRACE(Utf8(name));
        std::wstring local = dir.File(name);
        ASSERT_TRUE(testsupport::WriteFileBytes(local, content));
        EXPECT_EQ(RunClientCommand(L"push " + InQuotes(local) + L" " + InQuotes(L"/sdcard/" + name)), "");
        EXPECT_EQ(ReadFileBytes(peer.PhoneFile(L"/sdcard/" + name)), content);
        // The phone path goes on the wire as UTF-8, not in the ANSI code page.
        EXPECT_TRUE(Contains(peer.Requests(), "sync STAT /sdcard/" + Utf8(name)));

        std::wstring back = dir.File(L"back-" + name);
        EXPECT_EQ(RunClientCommand(L"pull " + InQuotes(L"/sdcard/" + name) + L" " + InQuotes(back)), "");
        EXPECT_EQ(ReadFileBytes(back), content);
    }
    // The RECV check is made once, on the Chinese name, after all the round trips.
    EXPECT_TRUE(Contains(peer.Requests(), "sync RECV /sdcard/" + Utf8(names[1])));
}

// A push reads the file straight into blocks of 4 DATA chunks (256 KiB), one
// socket call each: sizes at and around the chunk and block edges, and one
// of several blocks, must all arrive whole and in order.
TEST(AdbSync, PushesOfSizesAroundTheChunkAndBlockEdgesArriveWhole) {
    AdbServerPeer peer;
    testsupport::ScratchDir dir;
    constexpr size_t kChunk = 64 * 1024, kBlock = 4 * kChunk;
    // Worked edges: 0 (empty file), 1, exactly one chunk, one chunk plus a byte, one byte short of
    // a block, exactly one block, one past it, two blocks, and 2 × 262144 + 65536 + 3 = 589827
    // bytes for a tail that is neither a chunk nor a block.
    const size_t sizes[] = {0, 1, kChunk, kChunk + 1, kBlock - 1, kBlock, kBlock + 1, 2 * kBlock, 2 * kBlock + kChunk + 3};
    for (size_t size : sizes) {
        SCOPED_TRACE(size);
        std::string content(size, '\0');
        for (size_t i = 0; i < size; ++i) content[i] = static_cast<char>((i * 2654435761u) >> 13);
        // The same local and phone names are reused for every size, so each push must replace the
        // whole previous phone file rather than leave a longer tail.
        const std::wstring local = dir.File(L"sized.bin");
        ASSERT_TRUE(testsupport::WriteFileBytes(local, content));
        EXPECT_EQ(RunClientCommand(L"push " + InQuotes(local) + L" /sdcard/sized.bin"), "");
        // Comparing with == inside EXPECT_TRUE means a failure does not print megabytes of
        // content.
        EXPECT_TRUE(ReadFileBytes(peer.PhoneFile(L"/sdcard/sized.bin")) == content);
    }
}

TEST(AdbSync, PushIntoAFolderAndPullIntoAFolderUseTheBaseName) {
    AdbServerPeer peer;
    testsupport::ScratchDir dir;
    std::wstring local = dir.File(L"a.txt");
    ASSERT_TRUE(testsupport::WriteFileBytes(local, "alpha"));
    EXPECT_EQ(RunClientCommand(L"push " + InQuotes(local) + L" /sdcard/"), "");
    // The base name is appended to the folder as given, so "/sdcard/" plus "/a.txt" yields the
    // doubled slash in the SEND request.
    EXPECT_TRUE(Contains(peer.Requests(), "sync SEND /sdcard//a.txt,33206"));
    EXPECT_EQ(ReadFileBytes(peer.PhoneFile(L"/sdcard/a.txt")), "alpha");

    fs::create_directories(dir.File(L"into"));
    // The target is an existing local folder, so the pulled file lands inside it as into\a.txt.
    EXPECT_EQ(RunClientCommand(L"pull /sdcard/a.txt " + InQuotes(dir.File(L"into"))), "");
    EXPECT_EQ(ReadFileBytes(dir.File(L"into\\a.txt")), "alpha");
}

TEST(AdbSync, FolderTreesRoundTripWithoutMovingTheCurrentFolder) {
    AdbServerPeer peer;
    testsupport::ScratchDir dir;
    // Covers a file at the top, a non-ANSI name, an empty file, and a 150000-byte file, each one
    // or more folders deep.
    const std::pair<std::wstring, std::string> files[] = {
        {L"tree\\top.txt", "top"},
        {L"tree\\sub\\\x4E2D.txt", "chinese"},
        {L"tree\\sub\\deeper\\empty.bin", ""},
        {L"tree\\sub\\deeper\\big.bin", std::string(150000, 'b')},
    };
    for (const auto& [name, data] : files) {
        fs::create_directories(fs::path(dir.File(name)).parent_path());
        ASSERT_TRUE(testsupport::WriteFileBytes(dir.File(name), data));
    }
    wchar_t before[MAX_PATH], after[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, before);
    // The before and after reads of the current folder around this push show that walking the tree
    // does not leave the process in another folder.
    EXPECT_EQ(RunClientCommand(L"push " + InQuotes(dir.File(L"tree")) + L" /sdcard/backup"), "");
    GetCurrentDirectoryW(MAX_PATH, after);
    EXPECT_STREQ(before, after);
    for (const auto& [name, data] : files)
        EXPECT_EQ(ReadFileBytes(peer.PhoneFile(L"/sdcard/backup/" + name.substr(5))), data) << Utf8(name);

    // copy does not exist yet, so the pull must create it and every subfolder; fs::exists is
    // checked first so that a missing file is reported as such.
    EXPECT_EQ(RunClientCommand(L"pull /sdcard/backup " + InQuotes(dir.File(L"copy"))), "");
    for (const auto& [name, data] : files) {
        std::wstring copy = dir.File(L"copy\\" + name.substr(5));
        EXPECT_TRUE(fs::exists(copy)) << Utf8(name);
        EXPECT_EQ(ReadFileBytes(copy), data) << Utf8(name);
    }
}

// What the client writes to the standard error stream while it lives.
class CapturedStderr {
public:
    // The flush sends text already buffered for the old stderr there. The original descriptor 2 is
    // kept in saved_, and the file is then dup2'd onto 2; the file's own descriptor is closed
    // because 2 now holds it.
    explicit CapturedStderr(std::wstring file) : file_(std::move(file)) {
        fflush(stderr);
        saved_ = _dup(2);
        const int fd = _wopen(file_.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE);
        _dup2(fd, 2);
        _close(fd);
    }
    ~CapturedStderr() { Restore(); }
    // Everything written so far, one line each; the stream is restored.
    std::vector<std::string> Lines() {
        // Restore comes first so that the flush completes the file before it is read. Since saved_
        // is then -1, the later destructor's call does nothing.
        Restore();
        std::vector<std::string> lines;
        std::istringstream in(ReadFileBytes(file_));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

private:
    void Restore() {
        if (saved_ < 0) return;
        fflush(stderr);
        _dup2(saved_, 2);
        _close(saved_);
        saved_ = -1;
    }
    std::wstring file_;
    int saved_ = -1;
};

// Every file under `folder`, relative to it.
std::vector<std::wstring> FilesUnder(const std::wstring& folder) {
    std::vector<std::wstring> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) files.push_back(fs::relative(entry.path(), folder).wstring());
    std::sort(files.begin(), files.end());
    return files;
}

// A value of the adb peer's scenario: backslashes and tabs escaped.
std::string ScenarioValue(const std::string& text) {
    std::string value;
    // Example: the listed name ..\..\escaped1.bat becomes ..\\..\\escaped1.bat, and a real tab
    // becomes backslash-t, so the scenario's own escape reading gives the original name back.
    for (char c : text) value += c == '\\' ? "\\\\" : c == '\t' ? "\\t" : std::string(1, c);
    return value;
}

// A phone lists names in a folder that no Windows folder could hold as such:
// a pull writes only the plain ones, inside the target, and tells each other
// one on the error stream as skipped; the pull itself still works.
TEST(AdbSync, AFolderPullWritesOnlyNamesThatArePlainOnThisPc) {
    AdbServerPeer peer;
    testsupport::ScratchDir dir;
    const struct {
        const char* stored;  // the phone's file
        const char* listed;  // the name the phone lists it by
    } hostile[] = {
        {"e1.bat", "..\\..\\escaped1.bat"},
        {"e2.bat", "C:escaped2.bat"},
        {"e3.bat", "a/../../../escaped3.bat"},
        {"e4.txt", "nul.txt"},
        {"e5.txt", "COM1"},
        {"e6.txt", "..."},
        {"e7.txt", "tab\there.txt"},
        {"e8.txt", "stream.txt:hidden"},
        {"e9.txt", "dropped dot."},
        {"edir", "..\\escapeddir"},  // a folder: skipped whole
    };
    // edir is a real phone folder holding escaped4.bat, so a pull that did not skip it would write
    // a file through its hostile listed name.
    for (const wchar_t* folder : {L"/sdcard/held/sub", L"/sdcard/held/edir"})
        fs::create_directories(peer.PhoneFile(folder));
    std::string scenario = "state=device\nserial=HEMLAR0001\n";
    for (const auto& entry : hostile) {
        // Maps each stored phone file to the hostile name under which the phone lists it.
        scenario += std::string("listname.") + entry.stored + "=" + ScenarioValue(entry.listed) + "\n";
        const std::wstring stored = L"/sdcard/held/" + std::wstring(entry.stored, entry.stored + strlen(entry.stored));
        ASSERT_TRUE(testsupport::WriteFileBytes(
            peer.PhoneFile(std::string(entry.stored) == "edir" ? stored + L"/escaped4.bat" : stored), "phone bytes"));
    }
    peer.SetScenario(scenario);
    ASSERT_TRUE(testsupport::WriteFileBytes(peer.PhoneFile(L"/sdcard/held/good.txt"), "good"));
    ASSERT_TRUE(testsupport::WriteFileBytes(peer.PhoneFile(L"/sdcard/held/sub/inner.txt"), "inner"));
    ASSERT_TRUE(testsupport::WriteFileBytes(peer.PhoneFile(L"/sdcard/held/\x4E2D.txt"), "chinese"));

    // The target sits two folders deep and does not exist. FilesUnder(a) below then shows that
    // nothing landed in a or a\b outside copy.
    const std::wstring target = dir.File(L"a\\b\\copy");
    CapturedStderr errors(dir.File(L"stderr.txt"));
    EXPECT_EQ(RunClientCommand(L"pull /sdcard/held " + InQuotes(target)), "");
    const std::vector<std::string> lines = errors.Lines();

    // The expected order is the sorted order of wide characters: 'g' < 's' < U+4E2D.
    EXPECT_EQ((std::vector<std::wstring>{L"b\\copy\\good.txt", L"b\\copy\\sub\\inner.txt", L"b\\copy\\\x4E2D.txt"}),
              FilesUnder(dir.File(L"a")));
    EXPECT_EQ(ReadFileBytes(target + L"\\good.txt"), "good");
    EXPECT_EQ(ReadFileBytes(target + L"\\\x4E2D.txt"), "chinese");
    wchar_t current[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, current);
    // Each escaped name is looked for in the three places a hostile name could reach: the current
    // folder, the root of C:, and the scratch folder.
    for (const wchar_t* name : {L"escaped1.bat", L"escaped2.bat", L"escaped3.bat", L"escaped4.bat", L"escapeddir"}) {
        EXPECT_FALSE(testsupport::PathExists(std::wstring(current) + L"\\" + name)) << Utf8(name);
        EXPECT_FALSE(testsupport::PathExists(std::wstring(L"C:\\") + name)) << Utf8(name);
        EXPECT_FALSE(testsupport::PathExists(dir.File(name))) << Utf8(name);
    }
    for (const auto& entry : hostile)
        EXPECT_TRUE(Contains(lines, std::string("skipping '/sdcard/held/") + entry.listed +
                                        "': not a plain file name on this PC"))
            << entry.listed;
    // The three plain files are counted as pulled. All ten hostile entries count as skipped, the
    // edir folder as one.
    EXPECT_TRUE(Contains(lines, "3 files pulled. 10 files skipped.")) << ::testing::PrintToString(lines);
}

TEST(AdbSync, FailuresNeitherLoseLocalFilesNorReportSuccess) {
    AdbServerPeer peer;
    testsupport::ScratchDir dir;
    std::wstring existing = dir.File(L"existing.txt");
    ASSERT_TRUE(testsupport::WriteFileBytes(existing, "precious"));
    // The pull of a missing phone file must neither overwrite nor truncate the existing local
    // file, nor leave its .adbpart temporary behind.
    RunClientCommand(L"pull /sdcard/missing.txt " + InQuotes(existing));
    EXPECT_EQ(ReadFileBytes(existing), "precious");
    EXPECT_FALSE(fs::exists(existing + L".adbpart"));

    // A local file that cannot be read is not sent as an empty file.
    HANDLE locked = CreateFileW(existing.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(locked, INVALID_HANDLE_VALUE);
    std::string output = RunClientCommand(L"push " + InQuotes(existing) + L" /sdcard/existing.txt");
    CloseHandle(locked);
    EXPECT_NE(output.find("cannot open"), std::string::npos) << output;
    EXPECT_FALSE(fs::exists(peer.PhoneFile(L"/sdcard/existing.txt")));

    // The server's refusal of a SEND is the whole output.
    peer.SetScenario("state=device\nserial=HEMLAR0001\nsend.fail=secure storage is read-only\n");
    // The exact equality shows that nothing else is added before or after the server's message.
    EXPECT_EQ(RunClientCommand(L"push " + InQuotes(existing) + L" /sdcard/existing.txt"), "secure storage is read-only");
}

TEST(AdbInstall, PushesRunsThePackageManagerAndRemovesThePhoneCopy) {
    AdbServerPeer peer;
    testsupport::ScratchDir dir;
    std::wstring apk = dir.File(L"app.apk");
    ASSERT_TRUE(testsupport::WriteFileBytes(apk, "PK fake apk"));
    EXPECT_EQ(RunClientCommand(L"install -r " + InQuotes(apk)), "Success\n");
    std::vector<std::string> requests = peer.Requests();
    auto pm = std::find(requests.begin(), requests.end(), "shell:pm install -r /data/local/tmp/app.apk");
    auto rm = std::find(requests.begin(), requests.end(), "shell:rm /data/local/tmp/app.apk");
    // The rm request must come after pm install; comparing iterators into the one vector compares
    // their positions in the request log.
    EXPECT_TRUE(pm != requests.end() && rm != requests.end() && pm < rm);
    EXPECT_FALSE(fs::exists(peer.PhoneFile(L"/data/local/tmp/app.apk")));

    peer.SetScenario("state=device\nserial=HEMLAR0001\npm.install=Failure [INSTALL_FAILED_ALREADY_EXISTS]\n");
    EXPECT_EQ(RunClientCommand(L"install " + InQuotes(apk)), "Failure [INSTALL_FAILED_ALREADY_EXISTS]\n");
    EXPECT_EQ(RunClientCommand(L"install " + InQuotes(dir.File(L"missing.apk"))), "can't find to install\n");
    // A folder is passed instead of a file, and this message is the result.
    EXPECT_EQ(RunClientCommand(L"install " + InQuotes(dir.Path().substr(0, dir.Path().size() - 1))), "can't install  because it's not a file\n");

    // Clears the log so that the uninstall check below sees only requests from this command.
    peer.ClearRequests();
    peer.SetScenario("state=device\nshell.pm uninstall com.example.app=Success\\n\n");
    EXPECT_EQ(RunClientCommand(L"uninstall com.example.app"), "Success\n");
    EXPECT_TRUE(Contains(peer.Requests(), "shell:pm uninstall com.example.app"));
}

TEST(AdbFramebuffer, SnapshotsBecomeUprightOrTurnedBmps) {
    AdbServerPeer peer;
    testsupport::ScratchDir dir;
    const struct {
        const char* layout;
        bool turned;
        uint32_t width, height, rowBytes;
    } cases[] = {
        {"16 480 800", false, 480, 800, 1440},
        {"16 481 3", false, 481, 3, 1444},
        {"1 32 5 4", false, 5, 4, 16},
        {"1 32 5 4", true, 5, 4, 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.layout) + (c.turned ? " turned" : ""));
        peer.SetScenario(std::string("state=device\nframebuffer=") + c.layout + "\n");
        std::wstring bmp = dir.File(L"shot.bmp");
        RunClientCommand(std::wstring(L"shortcut ") + (c.turned ? L"-r " : L"") + InQuotes(bmp));
        std::string file = ReadFileBytes(bmp);
        // The file is the 54-byte BMP header plus height padded rows; for example, 54 + 1444 × 3 =
        // 4386 bytes.
        ASSERT_EQ(file.size(), 54u + c.rowBytes * c.height);
        EXPECT_EQ(file.substr(0, 2), "BM");
        auto at = [&](size_t offset) {
            return static_cast<unsigned char>(file[offset]) | (static_cast<unsigned char>(file[offset + 1]) << 8);
        };
        // At BMP header offsets 18, 22 and 28 sit the width, the height and the bits per pixel;
        // at() reads only their low 16 bits.
        EXPECT_EQ(at(18), c.width);
        EXPECT_EQ(at(22), c.height);
        EXPECT_EQ(at(28), 24u);
        bool sixteen = c.layout[0] == '1' && c.layout[1] == '6';
        // Check every pixel against the peer's pattern (red x, green y, blue x + y).
        for (uint32_t r = 0; r < c.height; ++r) {
            // Upright BMP rows are stored bottom-up, so file row r holds source row height-1-r. A
            // turned shot holds row r and mirrors the columns, which is the upright picture turned
            // by half a turn.
            uint32_t y = c.turned ? r : c.height - 1 - r;
            for (uint32_t col = 0; col < c.width; ++col) {
                uint32_t x = c.turned ? c.width - 1 - col : col;
                const unsigned char* p = reinterpret_cast<const unsigned char*>(&file[54 + r * c.rowBytes + col * 3]);
                // The 16-bit layouts keep 5 bits of blue and red and 6 of green, scaled to 8 bits
                // by shifting left 3 or 2. For example, x + y = 33 gives (33 & 31) << 3 = 8.
                unsigned blue = sixteen ? ((x + y) & 31) << 3 : (x + y) & 255;
                unsigned green = sixteen ? (y & 63) << 2 : y & 255;
                unsigned red = sixteen ? (x & 31) << 3 : x & 255;
                ASSERT_EQ(p[0], blue) << x << "," << y;
                ASSERT_EQ(p[1], green) << x << "," << y;
                ASSERT_EQ(p[2], red) << x << "," << y;
            }
            // Padding bytes beyond width × 3 in each row must be zero.
            for (uint32_t pad = c.width * 3; pad < c.rowBytes; ++pad) ASSERT_EQ(file[54 + r * c.rowBytes + pad], 0);
        }
        DeleteFileW(bmp.c_str());
    }
}

TEST(AdbFramebuffer, PureRedSixteenBitPixel) {
    FramebufferImage image;
    // A hand-built 1×1 image whose red field sits in bits 11..15 and green in bits 5..10.
    image.version = 16, image.bpp = 16, image.width = 1, image.height = 1, image.size = 2;
    image.redOffset = 11, image.redLength = 5, image.greenOffset = 5, image.greenLength = 6, image.blueLength = 5;
    // Little-endian bytes 00 F8 make the pixel 0xF800: all five red bits are set, green and blue
    // are zero.
    image.pixels = {0x00, 0xF8};
    testsupport::ScratchDir dir;
    ASSERT_TRUE(WriteBmp(image, dir.File(L"red.bmp")));
    std::string file = ReadFileBytes(dir.File(L"red.bmp"));
    // 54 header bytes, plus one 3-byte pixel padded to 4 bytes, gives 58.
    ASSERT_EQ(file.size(), 58u);
    // The pixel is stored as blue, green, red, then a pad byte; red's 31 shifted left 3 is 0xF8.
    EXPECT_EQ(file.substr(54, 4), std::string("\0\0\xF8\0", 4));
}

TEST(AdbShellEscape, TildeDotAtLineStartEndsTheSession) {
    const struct {
        const char* input;
        bool ends;
    } cases[] = {{"abc\n~.", true}, {"abc\r~.", true}, {"abc~.", false}, {"\n~x.", false}, {"\n~~.", true}, {"\n.", false}};
    for (const auto& c : cases) {
        ShellEscapeScanner scanner;
        bool ended = false;
        // Feeding stops at the first true, so characters after the escape are never fed.
        for (const char* p = c.input; *p && !ended; ++p) ended = scanner.Feed(*p);
        EXPECT_EQ(ended, c.ends) << c.input;
    }
}

// Set while an interactive shell runs in this program, which plays the host
// that loaded the client: an exit from inside the client would end it, and
// this hook turns such an exit into a failure.
std::atomic<bool> g_shellRunning{false};
// atexit offers no way to remove a handler, so the flag limits this check to the time the shell
// runs; once it is cleared, the test's own exit passes through.
void FailIfTheHostEndsDuringTheShell() {
    if (!g_shellRunning) return;
    fprintf(stderr, "the shell's escape ended the host program\n");
    // _exit ends the process at once without running other exit handlers, and the nonzero code
    // makes the run fail.
    _exit(3);
}

TEST(AdbShellEscape, EndsTheSessionAndTheHostGoesOn) {
    ScriptedServer server("OKAYOKAY");  // the phone takes the shell, then stays silent
    int input[2];
    ASSERT_EQ(_pipe(input, 256, _O_BINARY), 0);
    const int savedInput = _dup(0);
    // The pipe's read end replaces standard input so that the shell reads the keystrokes the test
    // writes. The old descriptor is kept in savedInput and put back after the join.
    ASSERT_EQ(_dup2(input[0], 0), 0);
    atexit(FailIfTheHostEndsDuringTheShell);
    g_shellRunning = true;

    std::string output;
    int result = -1;
    std::thread shell([&] { result = AdbInteractiveShell(AdbTarget{}, output); });
    // A newline and then "~." is the escape at the start of a line, which must end the session
    // without the server saying anything more.
    ASSERT_EQ(_write(input[1], "\n~.", 3), 3);
    shell.join();
    g_shellRunning = false;
    _dup2(savedInput, 0);
    for (int fd : {savedInput, input[0], input[1]}) _close(fd);

    EXPECT_EQ(result, 0);
    // Only the transport request and the shell request went out; the typed escape itself was never
    // forwarded to the phone.
    EXPECT_EQ(server.Received(), AdbRequestFrame("host:transport-any") + AdbRequestFrame("shell:"));
    // The client still works after the session ended.
    int fd = LoopbackConnect(kAdbServerPort);
    EXPECT_GE(fd, 0);
    HandleClose(fd);
}

}  // namespace
