// What an app install printed: installed or not, and the line that says why
// it failed, read in the encoding adb writes.
#include "AppInstall.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each case passes a captured output and its exit flag to ReadInstallOutput. A "Success" line
// alone does not make an install when the exit was not clean; that text then becomes the reason.
TEST(AppInstallOutput, TheCauseOfAFailureIsTheReason) {
    const struct {
        const char* name;
        std::string output;
        bool cleanExit;
        bool installed;
        // Expected reason: empty when installed or when nothing was printed, otherwise one line of
        // the output without its "\r\n".
        std::wstring reason;
    } cases[] = {
        {"installed", "Performing Streamed Install\r\nSuccess\r\n", true, true, L""},
        {"success text but a failing status", "Success\r\n", false, false, L"Success"},
        {"the phone refuses", "Performing Streamed Install\r\nadb: failed to install a.apk: Failure [INSUFFICIENT_STORAGE]\r\n",
         false, false, L"INSUFFICIENT_STORAGE"},
        {"pulled during the push",
         u8"adb: error: failed to copy 'C:\\应用.apk' to '/data/local/tmp/应用.apk': couldn't read from device\r\n"
         u8"C:\\应用.apk: 0 files pushed, 0 skipped. 0.1 MB/s (301504 bytes in 4.196s)\r\n",
         false, false, L"adb: error: failed to copy 'C:\\应用.apk' to '/data/local/tmp/应用.apk': couldn't read from device"},
        {"no phone", "* daemon started successfully\r\nerror: no devices/emulators found\r\n", false, false,
         L"error: no devices/emulators found"},
        {"no APK", "adb: failed to stat C:\\a.apk: No such file or directory\r\n", false, false,
         L"adb: failed to stat C:\\a.apk: No such file or directory"},
        {"anything else: its last line", "something\r\nwent wrong here\r\n\r\n", false, false, L"went wrong here"},
        {"a tool that wrote the system's code page", "error: \xD2\xC6\xB6\xAF\xCA\xA7\xB0\xDC\r\n", false, false,
         L"error: 移动失败"},
        {"silence", "", false, false, L""},
    };
    for (const auto& c : cases) {
        // Tags any failure with the case's name, so the shared loop shows which case broke.
        SCOPED_TRACE(c.name);
        const AppInstallResult result = ReadInstallOutput(c.output, c.cleanExit);
        EXPECT_EQ(c.installed, result.installed);
        EXPECT_EQ(c.reason, result.reason);
    }
}

TEST(AppInstallOutput, ALongReasonIsCutAtAWholeCharacter) {
    std::string line = "adb: error: ";
    // Each 应 is three UTF-8 bytes, so the line holds 12 + 600 bytes, and a byte-wise cut could
    // split a character.
    for (int i = 0; i < 200; ++i) line += u8"应";
    const AppInstallResult result = ReadInstallOutput(line + "\r\n", false);
    // 160 wide characters: the 12-character prefix plus 148 whole ideographs.
    ASSERT_EQ(160u, result.reason.size());
    // The first 13 characters are the prefix and one decoded ideograph, which shows the UTF-8 was
    // read as such.
    EXPECT_EQ(L"adb: error: 应", result.reason.substr(0, 13));
    EXPECT_EQ(L'应', result.reason.back());
}

}  // namespace
