// The updater's rules that need no server: update classes, version names,
// modes, flavours, the report URL and the declined day.
#include <windows.h>

#include <gtest/gtest.h>

#include "TestPaths.h"
#include "UpdaterFixture.h"
#include "ZipWriter.h"
#include "core/DeviceFacts.h"
#include "core/Flavour.h"
#include "core/GuardedCall.h"
#include "core/InstallReport.h"
#include "core/PackageCheck.h"
#include "core/RefusedOffer.h"
#include "core/RefusalDay.h"
#include "core/RunMode.h"
#include "core/VersionFiles.h"
#include "core/VersionName.h"
#include "win32/FileUtil.h"
#include "win32/ScopedHandle.h"
#include "win32/TextConvert.h"

namespace {

TEST(UpdateClass, OfferedAgainstInstalled) {
    struct Case {
        const char* offered;
        int expected;
    };
    const Case cases[] = {{"3.0.0", 1}, {"2.4.0", 2}, {"2.3.5", 3}, {"2.3.6", 2}, {"2.3.4", -1},
                          {"2.2.9", -1}, {"1.9.9", -1}, {"2.3", -1},  {"2.4", 2},    {"10.0.0", 1},
                          {"3", 1},      {"2.3.5.0", 3}, {"2.3.4.9", -1}, {"3.0", 1}};
    const VersionNumber installed = ParseVersionName("2.3.4");
    for (const Case& c : cases) EXPECT_EQ(UpdateClass(installed, ParseVersionName(c.offered)), c.expected) << c.offered;
}

// Missing parts count as 0, parts after the third are not read: "3.0" and
// "2.1" are updates of 2.0.x, whatever the installed name's length.
TEST(UpdateClass, NamesWithFewerOrMoreNumbers) {
    struct Case {
        const char* installed;
        const char* offered;
        int expected;
    };
    const Case cases[] = {{"2.0.0", "3.0", 1},   {"2.0.0", "2.1", 2},   {"2.0", "2.0.1", 3},   {"2", "2.0.2", 2},
                          {"2.0.0.7", "2.1", 2}, {"2.0.1", "2.0", -1},  {"2.1", "2.1.0.5", -1}, {"2.0.0", "3", 1}};
    testsupport::ScratchDir scratch;
    const std::wstring curjson = scratch.File(L"curjson");
    for (const Case& c : cases) {
        testsupport::WriteFileBytes(curjson, updatertest::VersionJson(c.installed));
        EXPECT_EQ(UpdateClassAgainstInstalled(curjson, c.offered), c.expected) << c.installed << " -> " << c.offered;
    }
}

TEST(UpdateClass, NothingInstalledIsClassTwo) {
    testsupport::ScratchDir scratch;
    EXPECT_EQ(UpdateClassAgainstInstalled(scratch.File(L"curjson"), "0.0.1"), 2);
    EXPECT_EQ(UpdateClassAgainstInstalled(scratch.File(L"curjson"), "99.0.0"), 2);
    EXPECT_EQ(InstalledVersionName(scratch.File(L"curjson")), "0.0.0");
}

TEST(VersionName, OnlyDottedNumbersMayBecomeFolders) {
    const char* accepted[] = {"2.0.0", "10.20.30", "0.0.1", "123456789.1.1", "2.0", "3", "2.0.0.0", "1.2.3.4.5.6.7.8"};
    const char* refused[] = {"",      "..\\..\\x", "2.0.0\\..", "2.0.0 ", " 2.0.0", "2..0",           "a.b.c",
                             "2.0.0/", "C:\\2.0.0",  "2.0.-1",   "1234567890.0.0", "2.0.0\"x", "2.", ".2",
                             "1.2.3.4.5.6.7.8.9", "."};
    for (const char* name : accepted) EXPECT_TRUE(IsVersionName(name)) << name;
    for (const char* name : refused) EXPECT_FALSE(IsVersionName(name)) << name;
}

TEST(VersionFiles, MembersOfMalformedFilesAreNothing) {
    testsupport::ScratchDir scratch;
    const std::wstring file = scratch.File(L"newjson");
    struct Case {
        std::string content;
        bool readable;
    };
    const Case cases[] = {{"{\"versionName\":\"2.0.0\"}", true},
                          {"{\"versionName\":2}", false},
                          {"[\"versionName\"]", false},
                          {"{\"versionName\":\"2.0.0\"", false},
                          {"", false},
                          {std::string("{\"versionName\":\"") + std::string(300, '9') + "\"}", false}};
    for (const Case& c : cases) {
        testsupport::WriteFileBytes(file, c.content);
        EXPECT_EQ(ReadVersionMember(file, "versionName").has_value(), c.readable) << c.content;
    }
}

TEST(RunMode, OnlyTheArgumentLengthDecides) {
    EXPECT_EQ(ModeOfArguments(L""), RunMode::Check);
    EXPECT_EQ(ModeOfArguments(L" koviupdate"), RunMode::Check);
    EXPECT_EQ(ModeOfArguments(L"-updater framemode tempmode reserve"), RunMode::Apply);
    EXPECT_EQ(ModeOfArguments(L"abcdefghijkl"), RunMode::Apply);
}

TEST(RunMode, ApplyModeNeedsTheStagingFolderOfAnInstallation) {
    testsupport::ScratchDir scratch;
    const std::wstring installation = updatertest::MakeInstallationFolder(scratch);
    EXPECT_EQ(InstallationOfStagingFolder(installation + L"autoupdate\\temp\\2.0.0\\"), installation);
    EXPECT_EQ(InstallationOfStagingFolder(installation + L"autoupdate\\TEMP\\2.0.0\\"), installation);
    EXPECT_EQ(InstallationOfStagingFolder(installation), L"");
    EXPECT_EQ(InstallationOfStagingFolder(installation + L"autoupdate\\temp\\x\\"), L"");
    EXPECT_EQ(InstallationOfStagingFolder(installation + L"other\\temp\\2.0.0\\"), L"");
    EXPECT_EQ(InstallationOfStagingFolder(scratch.Path() + L"autoupdate\\temp\\2.0.0\\"), L"");  // no such installation
}

TEST(Flavour, OwnFileNameDecides) {
    EXPECT_EQ(FlavourOfFileName(L"Quellart.exe"), 1);
    EXPECT_EQ(FlavourOfFileName(L"quellart.exe"), 0);
    EXPECT_EQ(FlavourOfFileName(L"Sarvel_up.exe"), 0);
    const ProductFlavour suite = DescribeFlavour(1, 2);
    EXPECT_EQ(suite.packageUrlKey, "downloadUrl");
    EXPECT_EQ(suite.skinResourceId, 114);
    ASSERT_EQ(suite.checkUrls.size(), 1u);
    EXPECT_NE(suite.checkUrls[0].find("/index.php?c=feedback&a=getSoftwareUpdate"), std::string::npos);
    EXPECT_EQ(DescribeFlavour(0, 1).packageUrlKey, "downloadurl");
}

TEST(Flavour, WebapiIndexRotatesTheOtherProductsHosts) {
    const ProductFlavour first = DescribeFlavour(0, 1);
    const ProductFlavour second = DescribeFlavour(0, 2);
    ASSERT_EQ(first.checkUrls.size(), 2u);
    EXPECT_EQ(second.checkUrls[0], first.checkUrls[1]);
    EXPECT_EQ(second.checkUrls[1], first.checkUrls[0]);
    EXPECT_EQ(second.reportUrls[0], first.reportUrls[1]);
    EXPECT_EQ(DescribeFlavour(0, 7).checkUrls, first.checkUrls);
}

TEST(Flavour, KeepListCoversTheDownloadersDatabaseWhereItLives) {
    const auto keep = DescribeFlavour(1, 1).keepList;
    for (const wchar_t* item : {L"DownModule/Downloader.db", L"DownModule/downloads/Downloader.db",
                                L"data/BrushConfig.dat", L"autoupdate/curjson"})
        EXPECT_NE(std::find(keep.begin(), keep.end(), item), keep.end()) << item;
}

TEST(InstallReport, UrlEncoding) {
    EXPECT_EQ(UrlEncode("Windows 7 64-bit"), "Windows%207%2064-bit");
    EXPECT_EQ(UrlEncode("a_b.c~d"), "a_b.c~d");
    EXPECT_EQ(UrlEncode("x&y=z/\xB0\xA1"), "x%26y%3Dz%2F%B0%A1");
}

TEST(InstallReport, ExactUrl) {
    const std::string templ = "http://127.0.0.1:9/index.php?c=feedback&a=pcActionLog"
                              "&mac=%s&os=%s&type=4&state=1&version=%s&msg=%s&channel=%s";
    InstallReportValues values{"00-11-22-33-44-55", "Windows 7 64-bit", "1.0.0", "2.0.0", "web&x"};
    EXPECT_EQ(FillReportUrl(templ, values),
              "http://127.0.0.1:9/index.php?c=feedback&a=pcActionLog&mac=00-11-22-33-44-55"
              "&os=Windows%207%2064-bit&type=4&state=1&version=1.0.0&msg=UpTo2.0.0&channel=web%26x");
}

// Stand-ins for the device bridge's exports: how often the MAC was asked,
// and how many of the first calls raise before one returns.
int g_macCalls = 0;
int g_macCallsRaising = 0;
const char* g_macWritten = nullptr;

int __cdecl WindowsVersionStandIn(wchar_t* out) {
    wcscpy(out, L"Windows 7 64-bit");
    return 1;
}

int __cdecl DiskMacStandIn(char* out) {
    if (g_macCalls++ < g_macCallsRaising) {
        if (g_macCalls % 2) RaiseException(0xE0424144, EXCEPTION_NONCONTINUABLE, 0, nullptr);
        // An access violation: a page reserved, never committed.
        static void* const reserved = VirtualAlloc(nullptr, 4096, MEM_RESERVE, PAGE_NOACCESS);
        *static_cast<int* volatile>(reserved) = 1;
    }
    if (g_macWritten) strcpy(out, g_macWritten);
    return 1;
}

LONG WINAPI ProgramsOwnFilter(EXCEPTION_POINTERS*) { return EXCEPTION_CONTINUE_SEARCH; }

// The MAC comes from the first call that returns, whatever it wrote; only
// calls that raise are tried again, five at the most, and "-" says that
// every one raised.
TEST(DeviceFacts, TheFirstCallThatReturnsGivesTheMac) {
    const struct {
        const char* written;
        int raising;
        const char* mac;
        int calls;
    } cases[] = {{"00-11-22-33-44-55", 0, "00-11-22-33-44-55", 1},
                 {nullptr, 0, "", 1},  // nothing found: the report sends "mac="
                 {"00-11-22-33-44-55", 2, "00-11-22-33-44-55", 3},
                 {"00-11-22-33-44-55", 4, "00-11-22-33-44-55", 5},
                 {"00-11-22-33-44-55", 5, "-", 5},
                 {"00-11-22-33-44-55", 99, "-", 5}};
    const LPTOP_LEVEL_EXCEPTION_FILTER programsOwn = ProgramsOwnFilter;
    const LPTOP_LEVEL_EXCEPTION_FILTER before = SetUnhandledExceptionFilter(programsOwn);
    for (const auto& c : cases) {
        g_macCalls = 0;
        g_macCallsRaising = c.raising;
        g_macWritten = c.written;
        const DeviceFacts facts = AskExports(WindowsVersionStandIn, DiskMacStandIn);
        EXPECT_EQ(facts.mac, c.mac) << c.raising;
        EXPECT_EQ(g_macCalls, c.calls) << c.raising;
        EXPECT_EQ(facts.os, "Windows 7 64-bit");
    }
    // The program's own filter of unhandled exceptions is back in place.
    EXPECT_EQ(SetUnhandledExceptionFilter(before), programsOwn);
    EXPECT_TRUE(CallGuarded([] {}));
}

// wYear, wMonth, wDayOfWeek, wDay.
constexpr SYSTEMTIME kDecember10 = {2026, 12, 0, 10};
constexpr SYSTEMTIME kDecember11 = {2026, 12, 0, 11};
constexpr SYSTEMTIME kJanuary10 = {2027, 1, 0, 10};

TEST(RefusalDay, DeclinedDatesTable) {
    testsupport::ScratchDir scratch;
    const std::wstring file = scratch.File(L"config.ini");
    const SYSTEMTIME today = kDecember10;
    struct Case {
        const wchar_t* stored;  // null: no file
        bool declined;
    };
    const Case cases[] = {{nullptr, false},      {L"20261210", true}, {L"20261209", false},
                          {L"20261110", false},  {L"10", false},      {L"0", false},
                          {L"20251210", false}};
    for (const Case& c : cases) {
        RemoveFileEvenIfReadOnly(file);
        if (c.stored) WritePrivateProfileStringW(L"nextDay", L"day", c.stored, file.c_str());
        EXPECT_EQ(DeclinedOn(file, today), c.declined) << (c.stored ? c.stored : L"(none)");
    }
}

TEST(RefusalDay, ADeclineHoldsForThatDateOnly) {
    testsupport::ScratchDir scratch;
    const std::wstring file = scratch.File(L"config.ini");
    RecordDecline(file, kDecember10);
    EXPECT_TRUE(DeclinedOn(file, kDecember10));
    EXPECT_FALSE(DeclinedOn(file, kDecember11));
    EXPECT_FALSE(DeclinedOn(file, kJanuary10));  // the same day of another month
}

TEST(RefusedOffer, OnlyTheSameVersionAndPackageCountAsRefused) {
    testsupport::ScratchDir scratch;
    const UpdatePaths paths = UpdatePaths::ForInstallation(updatertest::MakeInstallationFolder(scratch));
    const PackageOffer refused{"2.1", "http://host/\xD6\xD0/Update.zip"};
    EXPECT_FALSE(IsRefusedOffer(paths, refused));
    RememberRefusedOffer(paths, refused);
    EXPECT_TRUE(IsRefusedOffer(paths, refused));
    EXPECT_FALSE(IsRefusedOffer(paths, {"2.1.1", refused.packageUrl}));
    EXPECT_FALSE(IsRefusedOffer(paths, {"2.1", "http://host/other.zip"}));
    // newjson holds UTF-8; the offer is read in the ANSI code page (GBK here).
    testsupport::WriteFileBytes(paths.newjson, updatertest::VersionJson("2.1", "http://host/\xE4\xB8\xAD/Update.zip"));
    EXPECT_TRUE(IsRefusedOffer(paths, CurrentOffer(paths, "downloadUrl")));
}

// Refused is for what the package holds, against the installation it would
// be unpacked into; Unreadable is for a file that cannot be read now.
TEST(PackageCheck, RefusesForWhatThePackageHoldsAndWaitsForWhatCannotBeReadNow) {
    testsupport::ScratchDir scratch;
    const std::wstring installation = updatertest::MakeInstallationFolder(scratch);
    updatertest::WriteFiles(installation, {{"skin/Torvanik/a.xml", "old skin"}, {"Torvanik.exe", "old main"}});
    const std::vector<std::wstring> keep = {L"data/BrushConfig.dat"};
    const std::wstring package = scratch.File(L"Update.zip");
    struct Case {
        std::string bytes;
        PackageVerdict verdict;
    };
    const Case cases[] = {
        {updatertest::PackageOf({{"a/b.txt", "x"}, {"Quellart.exe", "y"}, {"skin/Torvanik/a.xml", "z"}}),
         PackageVerdict::Acceptable},
        {updatertest::PackageOf({{"a/../../b.txt", "x"}}), PackageVerdict::Refused},
        {updatertest::PackageOf({{"C:/b.txt", "x"}}), PackageVerdict::Refused},
        {testsupport::BuildZip({{"a.txt", "x"}, {"A.TXT", "y"}}), PackageVerdict::Refused},  // one file on disk
        {updatertest::PackageOf({{"skin", "a file where the folder is"}}), PackageVerdict::Refused},
        {updatertest::PackageOf({{"SKIN/Torvanik", "a file where the folder is"}}), PackageVerdict::Refused},
        {updatertest::PackageOf({{"Torvanik.exe/a.txt", "below a file"}}), PackageVerdict::Refused},
        {updatertest::PackageOf({{"new", "x"}, {"new/a.txt", "y"}}), PackageVerdict::Refused},  // file and folder
        {updatertest::PackageOf({{"data/BrushConfig.dat", "kept"}, {"Quellart.exe", "y"}}), PackageVerdict::Acceptable},
        {"not a zip", PackageVerdict::Refused},
        {"", PackageVerdict::Refused}};
    for (const Case& c : cases) {
        testsupport::WriteFileBytes(package, c.bytes);
        EXPECT_EQ(CheckPackage(package, installation, keep), c.verdict) << c.bytes.substr(0, 40);
    }
    // A kept name is never unpacked, so it may be anything.
    CreateFolderTree(installation + L"data\\BrushConfig.dat");
    testsupport::WriteFileBytes(package, updatertest::PackageOf({{"data/BrushConfig.dat", "kept"}}));
    EXPECT_EQ(CheckPackage(package, installation, keep), PackageVerdict::Acceptable);

    EXPECT_EQ(CheckPackage(scratch.File(L"missing.zip"), installation, keep), PackageVerdict::Unreadable);
    // Held by another program that shares no reading.
    testsupport::WriteFileBytes(package, cases[0].bytes);
    ScopedHandle held(CreateFileW(package.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(held);
    EXPECT_EQ(CheckPackage(package, installation, keep), PackageVerdict::Unreadable);
}

// Windows resolves an entry's short 8.3 name as well as its long one: an item
// named so reaches that entry past the tests on names (a folder, the keep
// list, one file twice) and is refused.
TEST(PackageCheck, RefusesAnItemNamingAnEntryByItsShortName) {
    testsupport::ScratchDir scratch;
    const std::wstring installation = updatertest::MakeInstallationFolder(scratch);
    updatertest::WriteFiles(installation, {{"DownModule/downloads/Downloader.db", "the user's queue"},
                                           {"DownModule/Pellarine_u.exe", "downloader 1"},
                                           {"Readme-first.txt", "version 1"}});
    auto shortName = [&](const wchar_t* relative) {
        wchar_t path[MAX_PATH] = {};
        const DWORD length = GetShortPathNameW((installation + relative).c_str(), path, MAX_PATH);
        const std::wstring shortPath(path, length < MAX_PATH ? length : 0);
        return WideToUtf8(shortPath.substr(shortPath.find_last_of(L'\\') + 1));
    };
    const std::string downModule = shortName(L"DownModule");
    const std::string downloads = shortName(L"DownModule\\downloads");
    const std::string readme = shortName(L"Readme-first.txt");
    for (const std::string& name : {downModule, downloads, readme}) {
        ASSERT_FALSE(name.empty());
        ASSERT_NE(name.find('~'), std::string::npos) << name;
    }
    const std::vector<std::wstring> keep = DescribeFlavour(1, 1).keepList;
    const std::wstring package = scratch.File(L"Update.zip");
    const struct {
        std::string name;
        PackageVerdict verdict;
    } cases[] = {
        {downModule, PackageVerdict::Refused},                        // a file where the folder is
        {downModule + "/Pellarine_u.exe", PackageVerdict::Refused},   // beside "DownModule/Pellarine_u.exe"
        {"DownModule/" + downloads + "/Downloader.db", PackageVerdict::Refused},  // past the keep list
        {readme, PackageVerdict::Refused},
        {"DownModule/Pellarine_u.exe", PackageVerdict::Acceptable},
        {"DownModule/downloads/Downloader.db", PackageVerdict::Acceptable},  // kept, never unpacked
        {"NEWFOL~1/a.txt", PackageVerdict::Acceptable},  // no entry of that name: a new folder
    };
    for (const auto& c : cases) {
        testsupport::WriteFileBytes(package, updatertest::PackageOf({{"Quellart.exe", "new updater"}, {c.name, "x"}}));
        EXPECT_EQ(CheckPackage(package, installation, keep), c.verdict) << c.name;
    }
}

}  // namespace
