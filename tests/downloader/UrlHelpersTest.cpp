// URL probe over loopback, the extension of a URL, the file names made from
// outside text and which task holds them, and the conversions into fixed
// fields.
#include "engine/FileClaims.h"
#include "engine/SafeFileName.h"
#include "engine/UrlHelpers.h"

#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <thread>
#include <vector>

using namespace enginetest;

namespace {

TEST(UrlExtension, TakenFromTheLastComponentWithoutQuery) {
    const struct {
        const char* url;
        const char* extension;
    } cases[] = {
        {"http://h/dir/b.zip", ".zip"},
        {"http://h/dir/b.zip?x=1&y=.exe", ".zip"},
        {"http://h/dir/b.tar.gz#part", ".gz"},
        {"http://h/files.old/file", ""},
        {"http://h/path/file", ""},
        {"http://h/", ""},
        {"C:\\icons\\a.png", ".png"},
    };
    for (const auto& c : cases) {
        std::string name, extension;
        GetUrlExtension(c.url, name, extension);
        EXPECT_EQ(c.extension, extension) << c.url;
    }
    std::string name, extension;
    GetUrlExtension("http://h/" + std::string(300, 'n') + ".zip", name, extension);
    EXPECT_EQ("", extension) << "a name past its limit gives no extension";
}

TEST(TextConversion, FitsTheDestinationAndConvertsInPlace) {
    char field[12];
    EXPECT_EQ(6, Utf8ToAnsi("plain", field, sizeof field));
    EXPECT_STREQ("plain", field);

    // "刷机包" is 9 bytes of UTF-8 and 6 bytes of code page 936.
    char text[32] = "\xE5\x88\xB7\xE6\x9C\xBA\xE5\x8C\x85";
    EXPECT_EQ(7, Utf8ToAnsi(text, text, sizeof text));
    EXPECT_STREQ("\xCB\xA2\xBB\xFA\xB0\xFC", text);
    char back[32];
    EXPECT_EQ(10, AnsiToUtf8(text, back, sizeof back));
    EXPECT_STREQ("\xE5\x88\xB7\xE6\x9C\xBA\xE5\x8C\x85", back);

    char small[6];
    std::memset(small, 'x', sizeof small);
    Utf8ToAnsi("\xE5\x88\xB7\xE6\x9C\xBA\xE5\x8C\x85", small, 4);
    EXPECT_STREQ("\xCB\xA2", small) << "cut at a whole character";
    EXPECT_EQ('x', small[4]) << "nothing written past the destination";

    char utf8[5];
    AnsiToUtf8("\xCB\xA2\xBB\xFA", utf8, sizeof utf8);
    EXPECT_STREQ("\xE5\x88\xB7", utf8);
}

TEST(TextConversion, BraceMarksAGeneratedName) {
    EXPECT_TRUE(StartsWithBrace("{0A1B}"));
    EXPECT_FALSE(StartsWithBrace("http://x/{a}"));
    EXPECT_FALSE(StartsWithBrace(nullptr));
}

TEST(EffectiveUrl, FollowsRedirectsAndAcceptsErrorStatus) {
    UseShortTimings();
    WebServicePeer peer;
    WebServicePeer::Reply hop;
    hop.status = 301;
    hop.location = Url(peer, "b");
    peer.SetReply("a", hop);
    hop.status = 302;
    hop.location = Url(peer, "c/final.zip");
    peer.SetReply("b", hop);
    peer.SetJson("c/final.zip", "zip");

    std::string effective;
    ASSERT_TRUE(GetEffectiveUrl(Url(peer, "a"), effective));
    EXPECT_EQ(Url(peer, "c/final.zip"), effective);
    for (const auto& request : peer.Requests()) EXPECT_EQ("HEAD", request.method);

    ASSERT_TRUE(GetEffectiveUrl(Url(peer, "nothing-here"), effective)) << "a 404 still completes";
    EXPECT_EQ(Url(peer, "nothing-here"), effective);
    EXPECT_FALSE(GetEffectiveUrl("http://127.0.0.1:1/x", effective));
}

TEST(UrlProbe, ASetStopEndsAProbeOfAHostThatNeverAnswers) {
    WebServicePeer peer;
    WebServicePeer::Reply silent;
    silent.misbehaviour = WebServicePeer::Misbehaviour::Silent;
    peer.SetReply("dead", silent);
    std::atomic<bool> stop{false};
    std::atomic<bool> returned{false};
    bool result = true;
    std::thread probe([&] {
        std::string effective;
        result = GetEffectiveUrl(Url(peer, "dead"), effective, &stop);
        returned = true;
    });
    Sleep(500);
    EXPECT_FALSE(returned.load()) << "the host never answers";
    const DWORD stopped = GetTickCount();
    stop = true;
    EXPECT_TRUE(WaitUntil([&] { return returned.load(); }, 5000));
    probe.join();
    EXPECT_LT(GetTickCount() - stopped, 2500u);
    EXPECT_FALSE(result);
}

TEST(SafeFileName, OutsideTextBecomesOnePlainNameInsideTheFolder) {
    const struct {
        const char* stem;
        const char* extension;
        const char* expected;  // nullptr: refused
    } cases[] = {
        {"Kovi ROM 7.1", ".zip", "Kovi ROM 7.1.zip"},
        {"..\\..\\..\\Startup\\evil", ".bat", ".._.._.._Startup_evil.bat"},
        {"../../x", ".apk", ".._.._x.apk"},
        {"C:\\Windows\\x", ".exe", "C__Windows_x.exe"},
        {"a:stream", ".zip", "a_stream.zip"},
        {"file", ".zip:hidden", "file.zip_hidden"},
        {"who?*<>|\"", ".apk", "who______.apk"},
        {"tab\there", ".apk", "tab_here.apk"},
        {"CON", "", "_CON"},
        {"con", ".zip", "_con.zip"},
        {"NUL", ".txt", "_NUL.txt"},
        {"Aux", ".tar.gz", "_Aux.tar.gz"},
        {"PRN ", ".apk", "_PRN .apk"},
        {"COM1", ".zip", "_COM1.zip"},
        {"lpt9", ".apk", "_lpt9.apk"},
        {"COM10", ".zip", "COM10.zip"},
        {"CONSOLE", ".zip", "CONSOLE.zip"},
        {"name...", "", "name"},
        {"name. . ", "", "name"},
        {"name", ".", "name"},
        {"..", "", nullptr},
        {".", "", nullptr},
        {"", "", nullptr},
        {" . ", "", nullptr},
    };
    for (const auto& c : cases) {
        const std::optional<std::string> safe = SafeFileName(c.stem, c.extension);
        if (c.expected == nullptr) {
            EXPECT_FALSE(safe.has_value()) << c.stem << c.extension;
        } else {
            ASSERT_TRUE(safe.has_value()) << c.stem << c.extension;
            EXPECT_EQ(c.expected, *safe) << c.stem << c.extension;
            EXPECT_TRUE(IsPlainFileName(*safe)) << *safe;
        }
    }
    // Chinese names in the ANSI code page keep every byte, also trail bytes
    // that equal '\\' or '|' in a byte-wise reading.
    const std::string chinese = ToAnsi(L"刷机包 億 嘰 東");  // in GBK these end in 0x7C, 0x5C, 0x7C
    ASSERT_NE(std::string::npos, chinese.find('\\'));
    ASSERT_TRUE(SafeFileName(chinese, ".zip").has_value());
    EXPECT_EQ(chinese + ".zip", *SafeFileName(chinese, ".zip"));
}

TEST(SafeFileName, PathsOfATaskStayInItsFolderOrAreRefused) {
    const auto paths = FilePathsOf("D:\\down", "..\\evil", ".bat");
    ASSERT_TRUE(paths.has_value());
    EXPECT_EQ("D:\\down\\.._evil.bat", paths->target);
    EXPECT_EQ("D:\\down\\.._evil.bat.tmp", paths->partial);
    EXPECT_EQ("D:\\down\\.._evil.bat.skip", paths->skip);
    EXPECT_EQ("D:\\down\\.._evil.bat.tmp.validator", paths->validator);
    EXPECT_FALSE(FilePathsOf("D:\\down", "..", "").has_value());
    EXPECT_FALSE(FilePathsOf("D:\\down", std::string(250, 'n'), ".zip").has_value()) << "longer than 259";
}

// A second, third... file for one name keeps the visible extension: the
// number goes before the URL's extension, else before the name's own; a
// name that fits alone is shortened to make room for its number.
TEST(SafeFileName, NumberedNamesKeepTheirExtensionAndFit) {
    const std::string folder = "D:\\down";
    const std::string longStem(259 - folder.size() - 1 - 4 - std::strlen(".tmp.validator"), 'n');  // fits with ".zip"
    const std::string chineseStem = ToAnsi(std::wstring(117, L'刷'));  // 234 bytes
    const struct {
        std::string stem;
        const char* extension;
        int n;
        std::string expected;  // empty: refused
    } cases[] = {
        {"td", ".bin", 1, "td.bin"},
        {"td", ".bin", 2, "td (2).bin"},
        {"td.bin", "", 2, "td (2).bin"},       // the extension comes from the name
        {"td.bin.", "", 2, "td (2).bin"},      // its trailing dot dropped first
        {"td.bin", ".", 3, "td (3).bin"},
        {"pkg.zip", ".tmp", 2, "pkg.zip (2).tmp"},
        {"x", ".y.tmp", 2, "x (2).y.tmp"},
        {"game", "", 2, "game (2)"},
        {".hidden", "", 2, ".hidden (2)"},
        {"col:one", ".zip?a:b", 2, "col_one (2).zip_a_b"},
        {"CON", ".apk", 2, "_CON (2).apk"},
        {longStem, ".zip", 1, longStem + ".zip"},
        {longStem, ".zip", 2, longStem.substr(0, longStem.size() - 4) + " (2).zip"},
        {longStem, ".zip", 10, longStem.substr(0, longStem.size() - 5) + " (10).zip"},
        {longStem + "n", ".zip", 1, ""},  // too long on its own
        {chineseStem, "", 2, ToAnsi(std::wstring(116, L'刷')) + " (2)"},
        {"..", "", 2, ""},
    };
    for (const auto& c : cases) {
        const std::optional<std::string> name = NumberedFileName(folder, c.stem, c.extension, c.n);
        if (c.expected.empty()) {
            EXPECT_FALSE(name.has_value()) << c.stem << c.extension << " #" << c.n;
            continue;
        }
        ASSERT_TRUE(name.has_value()) << c.stem << c.extension << " #" << c.n;
        EXPECT_EQ(c.expected, *name) << c.stem << c.extension << " #" << c.n;
        EXPECT_TRUE(PathsOfFile(folder, *name).has_value()) << *name;
        EXPECT_TRUE(IsPlainFileName(*name)) << *name;
    }
}

// Tasks entered in list order: names that meet once made safe, or that
// spell another task's companion files, get their own names; a name alone
// keeps the one it always had.
TEST(FileClaims, TasksThatWouldMeetGetNamesOfTheirOwn) {
    const struct {
        const char* stem;
        const char* extension;
        const char* expected;  // the file name held; nullptr: refused
    } cases[] = {
        {"col:one", ".zip", "col_one.zip"},
        {"col/one", ".zip", "col_one (2).zip"},
        {"col_one", ".zip", "col_one (3).zip"},
        {"caseTEST", ".apk", "caseTEST.apk"},
        {"CASEtest", ".apk", "CASEtest (2).apk"},
        {"pkg", ".zip", "pkg.zip"},
        {"pkg.zip", ".tmp", "pkg.zip (2).tmp"},          // pkg.zip's partial file
        {"PKG.ZIP", ".skip", "PKG.ZIP (2).skip"},        // its skip marker
        {"pkg.zip.tmp", ".validator", "pkg.zip.tmp (2).validator"},
        {"x.y", "", "x.y"},
        {"x", ".y.tmp", "x (2).y.tmp"},                  // x.y's partial file
        {"MIUI 6.0.1", ".zip", "MIUI 6.0.1.zip"},
        {"MIUI 6.0.2", ".zip", "MIUI 6.0.2.zip"},
        {"..", "", nullptr},
    };
    FileClaims claims;
    std::vector<std::unique_ptr<enginetest::RecordingTask>> tasks;
    for (const auto& c : cases) {
        tasks.push_back(std::make_unique<enginetest::RecordingTask>("D:\\down", c.stem));
        claims.Enter(tasks.back().get(), "D:\\down", c.stem, c.extension);
    }
    for (size_t i = 0; i < tasks.size(); ++i) {
        const auto held = claims.Held(tasks[i].get());
        if (cases[i].expected == nullptr) {
            EXPECT_FALSE(held.has_value()) << cases[i].stem;
            EXPECT_FALSE(claims.Claim(tasks[i].get(), "D:\\down", cases[i].stem, cases[i].extension).has_value());
            continue;
        }
        ASSERT_TRUE(held.has_value()) << cases[i].stem;
        EXPECT_EQ(std::string("D:\\down\\") + cases[i].expected, held->target) << cases[i].stem;
        // The engine's claim after the probe, with the same extension, finds the same files.
        const auto claimed = claims.Claim(tasks[i].get(), "D:\\down", cases[i].stem, cases[i].extension);
        ASSERT_TRUE(claimed.has_value());
        EXPECT_EQ(held->target, claimed->target) << cases[i].stem;
    }

    // Another folder is another set of files; the same folder written
    // otherwise is not.
    enginetest::RecordingTask elsewhere("E:\\other", "col_one");
    claims.Enter(&elsewhere, "E:\\other", "col_one", ".zip");
    EXPECT_EQ("E:\\other\\col_one.zip", claims.Held(&elsewhere)->target);
    enginetest::RecordingTask sameFolder("d:\\DOWN\\", "col|one");
    claims.Enter(&sameFolder, "d:\\DOWN\\", "col|one", ".zip");
    EXPECT_EQ("d:\\DOWN\\\\col_one (4).zip", claims.Held(&sameFolder)->target);

    // A finished task holds the file its record names, and nobody else gets it.
    enginetest::RecordingTask done("D:\\down", "done");
    claims.Enter(&done, "D:\\down", "done", ".zip", "D:\\down\\ready.zip");
    EXPECT_EQ("D:\\down\\ready.zip", claims.Held(&done)->target);
    enginetest::RecordingTask ready("D:\\down", "ready");
    claims.Enter(&ready, "D:\\down", "ready", ".zip");
    EXPECT_EQ("D:\\down\\ready (2).zip", claims.Claim(&ready, "D:\\down", "ready", ".zip")->target);

    // A redirect to another extension claims anew; a task that leaves frees its files.
    EXPECT_EQ("D:\\down\\col_one.apk", claims.Claim(tasks[1].get(), "D:\\down", "col/one", ".apk")->target);
    claims.Leave(tasks[0].get());
    enginetest::RecordingTask later("D:\\down", "col?one");
    claims.Enter(&later, "D:\\down", "col?one", ".zip");
    EXPECT_EQ("D:\\down\\col_one.zip", claims.Held(&later)->target);
}

// A task deleted while its worker probes the URL: the worker's claim after
// the deletion gives it no name, so the same package asked for again gets
// the plain name, not "(2)".
TEST(FileClaims, ATaskThatLeftTakesNoNameBack) {
    FileClaims claims;
    enginetest::RecordingTask deleted("D:\\down", "td");
    claims.Enter(&deleted, "D:\\down", "td", "");
    claims.Leave(&deleted);
    EXPECT_FALSE(claims.Claim(&deleted, "D:\\down", "td", ".bin").has_value());
    EXPECT_FALSE(claims.Held(&deleted).has_value());
    enginetest::RecordingTask again("D:\\down", "td");
    claims.Enter(&again, "D:\\down", "td", "");
    EXPECT_EQ("D:\\down\\td.bin", claims.Claim(&again, "D:\\down", "td", ".bin")->target);
}

// At a restart finished tasks keep their files and unfinished ones the names
// their partial files wait under, whatever the list order; the others are
// named after them.
TEST(FileClaims, ARestartGivesEveryTaskTheNameItHad) {
    FileClaims claims;
    enginetest::RecordingTask unfinished("D:\\down", "X");  // earlier in the list than the finished "x"
    enginetest::RecordingTask finished("D:\\down", "x");
    enginetest::RecordingTask redirected("D:\\down", "game");  // URL without extension, redirected to .apk
    enginetest::RecordingTask other("D:\\down", "Game");
    enginetest::RecordingTask fresh("D:\\down", "GAME");
    std::vector<FileClaims::Entry> entries = {
        {&unfinished, "D:\\down", "X", ".bin", ""},
        {&redirected, "D:\\down", "game", "", ""},
        {&other, "D:\\down", "Game", ".apk", ""},
        {&fresh, "D:\\down", "GAME", ".apk", ""},
        {&finished, "D:\\down", "x", ".bin", "D:\\down\\x.bin"},
    };
    const std::vector<KeptName> kept = {
        {"game", "D:\\down", "game.apk", ".apk", 5000},
        {"Game", "D:\\down\\", "Game (2).apk", ".apk", 7000},
        {"Game", "D:\\down", "Game (3).apk", ".apk", 100},  // a smaller leftover of the same package
        {"nobody", "D:\\down", "GAME (4).apk", ".apk", 100},
    };
    claims.EnterAll(entries, kept);
    EXPECT_EQ("D:\\down\\x.bin", claims.Held(&finished)->target);
    EXPECT_EQ("D:\\down\\X (2).bin", claims.Held(&unfinished)->target);
    EXPECT_EQ("D:\\down\\game.apk", claims.Held(&redirected)->target);
    EXPECT_EQ("D:\\down\\Game (2).apk", claims.Held(&other)->target);
    EXPECT_EQ("D:\\down\\GAME (3).apk", claims.Held(&fresh)->target);
    // The probe's extension is the one the kept name was made with: the same files.
    EXPECT_EQ("D:\\down\\game.apk", claims.Claim(&redirected, "D:\\down", "game", ".apk")->target);
    EXPECT_EQ("D:\\down\\Game (2).apk", claims.Claim(&other, "D:\\down", "Game", ".apk")->target);
}

}  // namespace
