// The companion app's backup replies as the backup window and the frame
// read them, the counting of entries in backup files, the telling of a
// damaged one, and the companion app's start giving up.
#include <gtest/gtest.h>

#include <windows.h>

#include "PhoneData.h"
#include "TestPaths.h"
#include "backup/BackupFileKind.h"
#include "backup/BackupPulls.h"
#include "backup/BackupReply.h"
#include "messages/AppMessages.h"
#include "phonelink/PhoneLinkWorkers.h"
#include "settings/SettingsFile.h"

#include <filesystem>
#include <fstream>
#include <vector>

TEST(BackupReply, FileNameStampAndBitAreReadFromTheReply) {
    struct Case {
        const char* text;
        bool parsed;
        int bit;
        const char* phonePath;
        const char* stamp;
    } cases[] = {
        {"backup_1_/storage/emulated/0/doruvadedi/2015-12-08-10-00-00.vcf", true, 1,
         "/storage/emulated/0/doruvadedi/2015-12-08-10-00-00.vcf", "2015-12-08-10-00-00"},
        {"backup_4_/storage/emulated/0/doruvadedi/2015-12-08-10-00-00.vcl", true, 4,
         "/storage/emulated/0/doruvadedi/2015-12-08-10-00-00.vcl", "2015-12-08-10-00-00"},
        // Dots in folder names: the stamp ends at the file name's last dot.
        {"backup_2_/mnt/sd.card/my.files/doruvadedi/2015-12-08-10-00-00.xml", true, 2,
         "/mnt/sd.card/my.files/doruvadedi/2015-12-08-10-00-00.xml", "2015-12-08-10-00-00"},
        {"backup_1_/storage/emulated/0/doruvadedi/noextension", false, 0, "", ""},
        {"backup__/storage/emulated/0/doruvadedi/2015-12-08-10-00-00.vcf", false, 0, "", ""},
        {"backup_1/storage/emulated/0/doruvadedi/2015-12-08-10-00-00.vcf", false, 0, "", ""},
        {"restore_1_/ok", false, 0, "", ""},
        {"", false, 0, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        BackupReply reply;
        EXPECT_EQ(c.parsed, ParseBackupReply(c.text, reply));
        if (!c.parsed) continue;
        EXPECT_EQ(c.bit, reply.bit);
        EXPECT_EQ(c.phonePath, reply.phonePath);
        EXPECT_EQ(c.stamp, reply.stamp);
        EXPECT_EQ(std::string(c.stamp) + reply.phonePath.substr(reply.phonePath.size() - 4), reply.fileName);
    }
}

// The phone's texts name a folder and a file on this PC: anything but a plain
// stamp with the item's own extension is refused, its bit still read so the
// item can be told as failed.
TEST(BackupReply, NamesThatCouldLeaveTheBackupFolderAreRefused) {
    const struct {
        const char* text;
        int bit;
    } refused[] = {
        {"backup_1_/storage/emulated/0/doruvadedi/..\\..\\..\\..\\evil123.bat", 1},
        {"backup_1_/storage/emulated/0/doruvadedi/..\\..\\evil123.vcf", 1},
        {"backup_1_/storage/emulated/0/doruvadedi/C:evil.vcf", 1},
        {"backup_1_/storage/emulated/0/doruvadedi/...vcf", 1},
        {"backup_2_/storage/emulated/0/doruvadedi/CON.xml", 2},
        {"backup_2_/storage/emulated/0/doruvadedi/nul.xml", 2},
        {"backup_4_/storage/emulated/0/doruvadedi/COM1.vcl", 4},
        {"backup_4_/storage/emulated/0/doruvadedi/2015-12-08-10-00-00.bat", 4},
        {"backup_1_/storage/emulated/0/doruvadedi/2015-12-08-10-00-00.xml", 1},  // another item's extension
        {"backup_1_/storage/emulated/0/doruvadedi/2015 12 08.vcf", 1},
        {"backup_1_/storage/emulated/0/doruvadedi/2015-12-08-10-00-00-and-far-too-long.vcf", 1},
        {"backup_1_/storage/\"C:\\x\" \"/doruvadedi/2015-12-08-10-00-00.vcf", 1},
        {"backup_1_/storage/emulated/0/../../doruvadedi/2015-12-08-10-00-00.vcf", 1},
        {"backup_1_storage/emulated/0/doruvadedi/2015-12-08-10-00-00.vcf", 0},
        {"backup_8_/storage/emulated/0/doruvadedi/2015-12-08-10-00-00.apk", 8},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.text);
        BackupReply reply;
        EXPECT_FALSE(ParseBackupReply(c.text, reply));
        EXPECT_EQ(c.bit, BackupReplyBit(c.text));
    }
    // Short stamps of plain characters are names of the expected form: such
    // a reply is taken and the copy decides.
    BackupReply reply;
    EXPECT_TRUE(ParseBackupReply("backup_1_/storage/emulated/0/doruvadedi/short.VCF", reply));
    EXPECT_EQ("short", reply.stamp);
    EXPECT_TRUE(IsPlainPhonePath("/sdcard/doruvadedi/restore/"));
    EXPECT_FALSE(IsPlainPhonePath("sdcard/restore/"));
    EXPECT_FALSE(IsPlainPhonePath("/sdcard/../restore/"));
    EXPECT_FALSE(IsPlainPhonePath("/sdcard/x\" \"C:\\y"));
}

TEST(BackupReply, RestoreRepliesAndTheRestoreFolder) {
    EXPECT_EQ(1, ParseRestoreReplyBit("restore_1_/ok"));
    EXPECT_EQ(4, ParseRestoreReplyBit("restore_4_/differs"));
    EXPECT_EQ(0, ParseRestoreReplyBit("restore__/ok"));
    EXPECT_EQ(0, ParseRestoreReplyBit("restoreDir_/storage/emulated/0/doruvadedi/restore//"));
    EXPECT_EQ(0, ParseRestoreReplyBit("backup_1_/a.vcf"));
    std::string folder;
    EXPECT_TRUE(ParseRestoreDirReply("restoreDir_/storage/emulated/0/doruvadedi/restore//", folder));
    EXPECT_EQ("/storage/emulated/0/doruvadedi/restore/", folder);
    EXPECT_FALSE(ParseRestoreDirReply("restoreDir_", folder));
    EXPECT_FALSE(ParseRestoreDirReply("restore_1_/ok", folder));
}

TEST(BackupReply, EntriesAreCountedInWholeLines) {
    testsupport::ScratchDir dir;
    // Long message bodies make lines far longer than any fixed line buffer.
    const testpeers::PhoneData data = testpeers::MakePhoneData(345, 1234, 567);
    struct Case {
        int bit;
        const std::string* bytes;
        int expected;
    } cases[] = {{1, &data.vcf, 345}, {2, &data.xml, 1234}, {4, &data.vcl, 567}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bit);
        const std::wstring file = dir.File(L"backup" + std::to_wstring(c.bit));
        ASSERT_TRUE(testsupport::WriteFileBytes(file, *c.bytes));
        EXPECT_EQ(c.expected, CountBackupItems(file, c.bit));
    }
    EXPECT_EQ(0, CountBackupItems(dir.File(L"missing.vcf"), 1));
    EXPECT_EQ(L".vcf", std::wstring(BackupExtension(1)));
    EXPECT_EQ(L".xml", std::wstring(BackupExtension(2)));
    EXPECT_EQ(L".vcl", std::wstring(BackupExtension(4)));
    EXPECT_EQ(L"", std::wstring(BackupExtension(8)));
}

// A backup file is sound when it has its item's form from end to end; one
// empty, of another kind or cut short is damaged. The phone's own files are
// sound, also those of no records, and so is a large one.
TEST(BackupReply, ADamagedBackupFileIsToldFromASoundOne) {
    testsupport::ScratchDir dir;
    const testpeers::PhoneData data = testpeers::MakePhoneData(3000, 20000, 3000);
    const testpeers::PhoneData none = testpeers::MakePhoneData(1, 0, 0);
    const struct {
        const char* name;
        int bit;
        std::string bytes;
        bool sound;
    } cases[] = {
        {"the phone's contacts", 1, data.vcf, true},
        {"the phone's messages", 2, data.xml, true},
        {"the phone's call records", 4, data.vcl, true},
        {"no messages", 2, none.xml, true},
        {"no call records", 4, none.vcl, true},
        {"a byte-order mark and blank lines", 1, "\xEF\xBB\xBF\r\nbegin:vcard\r\nEND:VCARD\r\n\r\n", true},
        {"empty contacts", 1, "", false},
        {"empty messages", 2, "", false},
        {"empty call records", 4, "", false},
        {"blanks", 2, " \r\n\t", false},
        {"messages as contacts", 1, data.xml, false},
        {"contacts as messages", 2, data.vcf, false},
        {"call records as messages", 2, data.vcl, false},
        {"messages as call records", 4, data.xml, false},
        {"contacts cut short", 1, data.vcf.substr(0, data.vcf.size() / 2), false},
        {"messages cut short", 2, data.xml.substr(0, data.xml.size() - 12), false},
        {"call records cut short", 4, data.vcl.substr(0, data.vcl.size() - 5), false},
        {"another item", 8, data.vcf, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring file = dir.File(L"backup");
        ASSERT_TRUE(testsupport::WriteFileBytes(file, c.bytes));
        EXPECT_EQ(c.sound, BackupFileIntact(file, c.bit));
    }
    EXPECT_FALSE(BackupFileIntact(dir.File(L"missing.vcf"), 1));
}

// Without a device library nothing starts the companion app: after five
// tries the frame is told, and no link is asked for.
TEST(HelperApp, FiveFailedStartsTellTheFrame) {
    HWND frame = CreateWindowW(L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, frame);
    HelperAppJob job;
    job.frame = frame;
    job.programFolder = testsupport::ProgramFolder();
    job.retryPauseMs = 1;
    EXPECT_EQ(1, RunHelperApk(job));
    MSG msg;
    std::vector<UINT> posted;
    while (PeekMessageW(&msg, frame, 0, 0, PM_REMOVE)) posted.push_back(msg.message);
    EXPECT_EQ(std::vector<UINT>{appmsg::kHelperAppFailed}, posted);
    DestroyWindow(frame);
}

// Stands in for the device library's pull, looked up in this program: the
// contacts file is slow to come, the messages file comes at once and the
// call records never come.
extern "C" __declspec(dllexport) int __cdecl AdbPullFile(const wchar_t* commandLine) {
    const std::wstring line = commandLine;
    const size_t quote = line.rfind(L'"', line.size() - 2);
    const std::wstring local = line.substr(quote + 1, line.size() - quote - 2);
    if (line.find(L".vcl") != std::wstring::npos) return 0;
    if (line.find(L".vcf") != std::wstring::npos) Sleep(400);
    std::ofstream(std::filesystem::path(local), std::ios::binary) << "data";
    return 1;
}

// The copies of one backup run side by side, and the window takes them in
// the order they were asked for however they end; with no backup folder set
// they go to the default folder, made when first needed; a folder that
// cannot be made is told as such.
TEST(BackupPulls, EndedCopiesAreTakenInTheOrderAsked) {
    struct Case {
        const char* name;
        const wchar_t* folder;  // under the program folder; null: none set
        bool folderMade;
        bool expected[3];
    } cases[] = {
        {"the slow first copy holds back the later ones", L"backups", true, {true, true, false}},
        {"no backup folder set: the default one", nullptr, true, {true, true, false}},
        {"a folder that cannot be made", L"afile\\backups", false, {false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::ScratchDir program;
        CreateDirectoryW(program.File(L"data").c_str(), nullptr);
        ASSERT_TRUE(testsupport::WriteFileBytes(program.File(L"afile"), "a file, not a folder"));
        const std::wstring folder = c.folder ? program.File(c.folder) : SettingsFile::DefaultBackupFolder();
        if (c.folder)
            WritePrivateProfileStringW(L"BackupDir", L"BackupPath", folder.c_str(),
                                       program.File(L"data\\BrushConfig.dat").c_str());
        HWND window = CreateWindowW(L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
        ASSERT_NE(nullptr, window);
        std::vector<BackupPulls::Ended> taken;
        {
            BackupPulls pulls;
            pulls.Prepare(window, GetModuleHandleW(nullptr));
            const std::wstring programFolder = program.Path().substr(0, program.Path().size() - 1);
            for (const char* text : {"backup_1_/storage/emulated/0/doruvadedi/2015-03-07-09-05-02.vcf",
                                     "backup_2_/storage/emulated/0/doruvadedi/2015-03-07-09-05-02.xml",
                                     "backup_4_/storage/emulated/0/doruvadedi/2015-03-07-09-05-02.vcl"}) {
                BackupReply reply;
                ASSERT_TRUE(ParseBackupReply(text, reply));
                pulls.Start(window, GetModuleHandleW(nullptr), programFolder, reply);
            }
            const DWORD start = GetTickCount();
            MSG msg;
            while (taken.size() < 3 && GetTickCount() - start < 10000) {
                if (!PeekMessageW(&msg, window, appmsg::kBackupFileCopied, appmsg::kBackupFileCopied, PM_REMOVE)) {
                    Sleep(5);
                    continue;
                }
                for (BackupPulls::Ended& ended : pulls.TakeEnded()) taken.push_back(std::move(ended));
            }
        }
        DestroyWindow(window);
        ASSERT_EQ(3u, taken.size());
        const int bits[] = {1, 2, 4};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(bits[i], taken[i].reply.bit) << i;
            EXPECT_EQ(c.expected[i], taken[i].pulled) << i;
            EXPECT_EQ(c.folderMade, taken[i].folderMade) << i;
            EXPECT_EQ(folder, taken[i].backupFolder) << i;
            if (c.expected[i]) {
                EXPECT_EQ(folder + L"\\2015-03-07-09-05-02\\2015-03-07-09-05-02" + BackupExtension(bits[i]),
                          taken[i].localFile);
                EXPECT_TRUE(testsupport::PathExists(taken[i].localFile)) << i;
            }
        }
        if (!c.folder) std::filesystem::remove_all(folder + L"\\2015-03-07-09-05-02");
    }
}
