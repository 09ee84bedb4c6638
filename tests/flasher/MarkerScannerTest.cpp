// The marker table of the flashing scripts: which chunk of output moves the
// flash to which step, what is raised, and what percentage text is read;
// and which output shows that a step still makes progress.
#include "FlashSteps.h"
#include "MarkerScanner.h"
#include "PhoneGoneLines.h"
#include "StepProgress.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

struct Case {
    const char* name;
    int start;
    std::vector<std::string> chunks;
    int step;          // the step after the last chunk
    int raises;        // how many chunks raised the step
    std::string percentage;  // the last percentage text, if any
};

class MarkerTable : public ::testing::TestWithParam<Case> {};

TEST_P(MarkerTable, MovesAndRaises) {
    const Case& c = GetParam();
    MarkerScanner scanner(c.start);
    int raises = 0;
    std::string percentage;
    for (const std::string& chunk : c.chunks) {
        const MarkerScanner::Result result = scanner.Feed(chunk);
        if (result.raise) ++raises;
        if (result.percentage) percentage = result.percentageText;
    }
    EXPECT_EQ(c.step, scanner.Current());
    EXPECT_EQ(c.raises, raises);
    EXPECT_EQ(c.percentage, percentage);
}

INSTANTIATE_TEST_SUITE_P(
    Chunks, MarkerTable,
    ::testing::Values(
        Case{"TwoMarkersInOneChunkGoToTheHigher", 1, {"brush-bat-begin---\r\nbrush-bat+push-zip-done+++\r\n"}, 10, 1, ""},
        Case{"LowerMarkerIsIgnored", 6, {"rec-bat-end===\r\n"}, 6, 0, ""},
        Case{"SameMarkerTwiceRaisesOnce", 1, {"rec-bat-begin---\n", "rec-bat-begin---\n"}, 2, 1, ""},
        Case{"DoublePercentMovesToPushingSilently", 5, {"100%%\n"}, 9, 0, "100%%\n"},
        Case{"PercentChunksWhilePushing", 5, {"%%", "Pushing   45.50%\n", "Pushing   99.00%\n"}, 9, 0, "  99.00%\n"},
        Case{"PercentNearTheStartStartsAtTheChunk", 9, {"7%\n"}, 9, 0, "7%\n"},
        Case{"ZipMissingFails", 6, {"brush-bat+zip-missing+++\n"}, 16, 1, ""},
        Case{"LupMissingFails", 6, {"brush-bat+lup-missing+++\n"}, 15, 1, ""},
        Case{"RecoveryMissingFails", 1, {"cloud+recovery-missing+++\n"}, 17, 1, ""},
        Case{"Success", 13, {"brush-bat-end===\n"}, 14, 1, ""},
        Case{"MarkerSplitAcrossChunks", 5, {std::string(4090, 'x') + "brush-bat", "+push-lup-done+++\n"}, 8, 1, ""},
        Case{"SplitDoublePercent", 5, {"copying 5%", "%\n"}, 9, 0, "%\n"},
        Case{"NoMarkerNoMove", 3, {"just some output\n"}, 3, 0, ""}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(FlashSteps, PresentationFollowsTheStep) {
    EXPECT_EQ(L"准备体验", flashsteps::Title(13));
    EXPECT_EQ(L"images/FlashingGif-6-relive.gif", flashsteps::Animation(13));
    EXPECT_EQ(L"正在清理", flashsteps::Title(90));
    EXPECT_EQ(L"images/FlashingGif-5-wipe.gif", flashsteps::Animation(80));
    EXPECT_EQ(L"正在刷机", flashsteps::Title(9));
    EXPECT_EQ(L"准备刷机", flashsteps::Title(3));
    EXPECT_EQ(L"等待设备", flashsteps::Title(1));
    EXPECT_DOUBLE_EQ(0.98, flashsteps::TargetFraction(12));
    EXPECT_DOUBLE_EQ(1.0, flashsteps::TargetFraction(15));
    EXPECT_DOUBLE_EQ(0.86, flashsteps::TargetFraction(5));
    EXPECT_DOUBLE_EQ(0.33, flashsteps::TargetFraction(0));
}

TEST(FlashSteps, ResultTexts) {
    EXPECT_EQ(L"恭喜，设备已完成刷机！", flashsteps::ResultText(13));
    EXPECT_EQ(L"恭喜，设备已完成刷机！", flashsteps::ResultText(14));
    EXPECT_EQ(L"请先ROOT！", flashsteps::ResultText(80));
    EXPECT_EQ(L"刷机方案下载失败，请稍后重试！", flashsteps::ResultText(90));
    EXPECT_EQ(L"", flashsteps::ResultText(50));
}

// Each way a flash can fail says what went wrong: no failure borrows the
// download failure's text, and every one ends the run with the error look.
TEST(FlashSteps, EachFailureHasItsOwnText) {
    struct Failure {
        int step;
        const wchar_t* text;
    };
    const Failure failures[] = {
        {15, L"ROM包已损坏"},
        {16, L"请检查ROM包路径"},
        {17, L"没有刷机方案，请在首页提交申请"},
        {flashsteps::kRootNeeded, L"请先ROOT！"},
        {flashsteps::kScriptsMissing, L"刷机方案下载失败，请稍后重试！"},
        {flashsteps::kBridgeMissing, L"缺少刷机组件，请重新安装本软件后重试！"},
        {flashsteps::kRecoveryUnreached, L"手机未能进入刷机环境，请重新连接手机后重试！"},
        {flashsteps::kScriptNotStarted, L"刷机脚本无法启动，请重新安装本软件后重试！"},
        {flashsteps::kScriptsUnfinished, L"刷机脚本意外结束，刷机未完成，请重试！"},
        {flashsteps::kPushFailed, L"ROM包推送失败，请重新连接手机后重试！"},
        {flashsteps::kRecoveryDamaged, L"本地刷机方案已损坏，请删除后重试！"},
        {flashsteps::kPhoneLost, L"与手机的连接已断开，刷机未完成，请重新连接手机后重试！"},
        {flashsteps::kPhoneNotReady, L"手机未处于正常开机状态，请重启手机后重新连接再刷机！"},
        {flashsteps::kRecoveryStalled, L"手机长时间未进入刷机模式，刷机未完成，请重启手机后重试！"},
        {flashsteps::kPushStalled, L"ROM包长时间推送不动，刷机未完成，请重启手机并检查数据线后重试！"},
        {flashsteps::kInstallStalled, L"手机长时间未完成刷入，刷机未完成，请重启手机后重试！"},
    };
    std::vector<std::wstring> seen;
    for (const Failure& failure : failures) {
        SCOPED_TRACE(failure.step);
        EXPECT_EQ(failure.text, flashsteps::ResultText(failure.step));
        EXPECT_TRUE(flashsteps::IsFailure(failure.step));
        EXPECT_EQ(L"正在清理", flashsteps::Title(failure.step));
        EXPECT_EQ(L"images/FlashingGif-5-wipe.gif", flashsteps::Animation(failure.step));
        EXPECT_EQ(seen.end(), std::find(seen.begin(), seen.end(), failure.text));
        seen.push_back(failure.text);
    }
}

// A step progresses with output it has not printed before: a new line, a
// new percentage, new text of a line not yet ended. A loop that prints the
// same lines again (a wait on "adb get-state" while the phone stays in its
// system) makes none, however much it prints and however its lines are
// split across reads.
TEST(StepProgress, OnlyNewOutputIsProgress) {
    const struct Case {
        const char* name;
        std::vector<std::string> chunks;  // fed one a second
        std::vector<bool> moved;          // what each chunk showed
    } cases[] = {
        {"markers in order", {"rec-bat-begin---\r\n", "rec-bat+fast-find-fastbootdevices+++\r\n"}, {true, true}},
        {"a loop on get-state", {"device\r\n", "device\r\n", "device\r\ndevice\r\n", "\r\n"}, {true, false, false, false}},
        {"a loop of several lines", {"waiting for recovery\r\ndevice\r\n", "waiting for recovery\r\n", "device\r\n"},
         {true, false, false}},
        {"a loop whose lines come in two reads, the text and its line end",
         {"waiting for recovery", "\r\n", "waiting for recovery", "\r\n", "waiting for recovery", "\r\n"},
         {true, true, false, false, false, false}},
        {"a loop whose lines come in three reads", {"device\r\n", "dev", "ice", "\r\n", "de", "vice\r\n"},
         {true, false, false, false, false, false}},
        {"the same line with other blanks", {"device\r\n", "  device \r\n"}, {true, false}},
        {"push percentages", {"%%\r\nPushing    1.50%\r\n", "Pushing    3.00%\r\n", "Pushing    3.00%\r\n"},
         {true, true, false}},
        {"percentages rewritten in place", {"[  1%] /sdcard/update.zip\r", "[  2%] /sdcard/update.zip\r", "[  2%] /sdcard/update.zip\r"},
         {true, true, false}},
        {"a line split across reads", {"minz", "ip\r\n", "minzip\r\n"}, {true, true, false}},
        {"a line that grows", {"wiping.", ".", ".", "\r\n", "wiping...\r\n"}, {true, true, true, true, false}},
        {"a line that grows by blanks only", {"wiping.", "  ", "\t"}, {true, false, false}},
        {"a line that grows into one printed before", {"Formatting /data...\r\n", "Formatting", " /data", "..."},
         {true, false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StepProgress progress;
        progress.Begin(1000);
        ULONGLONG now = 1000, lastMove = 1000;
        for (size_t i = 0; i < c.chunks.size(); ++i) {
            now += 1000;
            EXPECT_EQ(c.moved[i], progress.Feed(c.chunks[i], now)) << i;
            if (c.moved[i]) lastMove = now;
            EXPECT_EQ(now - lastMove, progress.SinceProgress(now)) << i;
        }
        EXPECT_EQ(now - 1000, progress.SinceBegin(now));
    }
}

// A new step forgets the last one's lines; a hold (the phone away,
// rebooting) restarts the clock without output.
TEST(StepProgress, ANewStepStartsAfreshAndAHoldRestartsTheClock) {
    StepProgress progress;
    progress.Begin(0);
    EXPECT_TRUE(progress.Feed("device\r\n", 10));
    EXPECT_FALSE(progress.Feed("device\r\n", 20));
    EXPECT_EQ(90u, progress.SinceProgress(100));
    progress.Hold(100);
    EXPECT_EQ(50u, progress.SinceProgress(150));
    EXPECT_EQ(150u, progress.SinceBegin(150));
    progress.Begin(200);
    EXPECT_EQ(0u, progress.SinceBegin(200));
    EXPECT_TRUE(progress.Feed("device\r\n", 210));
}

// What the output shows under way: a report in progress only once it has
// been seen moving. Percentages count once the lines the output ends with
// are lines of one report (each holds a percentage, all the same text apart
// from their figures) whose figures changed, the last percentage short of
// 100 (a line not yet ended counts as the last); labels of different texts
// are messages. A line not yet ended counts while it grows in later
// reads with text not printed before. Text printed in one go, with or
// without its line end, is a finished message (a prompt, a stage label, an
// installer's single report, an echo, a checksum, a tool's summary, a
// marker, a 100%) and shows nothing of the tool that follows, however much
// was printed before it; blank lines change nothing, and a new step starts
// with nothing under way. Where a read splits a line changes nothing but
// the growing of a line not yet ended.
TEST(StepProgress, ShowsAReportInProgressOnlyOnceSeenMoving) {
    using Underway = StepProgress::Underway;
    const struct Case {
        const char* name;
        std::vector<std::string> chunks;
        Underway shown;  // after the last chunk
    } cases[] = {
        {"nothing yet", {}, Underway::kNothing},
        {"one push percentage", {"%%\r\nPushing   12.50%\r\n"}, Underway::kNothing},
        {"two push percentages", {"%%\r\nPushing    6.25%\r\nPushing   12.50%\r\n"}, Underway::kPercentage},
        {"two push percentages in two reads", {"%%\r\nPushing    6.25%\r\n", "Pushing   12.50%\r\n"},
         Underway::kPercentage},
        {"the same percentage twice", {"Pushing   12.50%\r\n", "Pushing   12.50%\r\n"}, Underway::kNothing},
        {"percentages that moved, then the last again",
         {"[ 11%] /sdcard/update.zip\r", "[ 12%] /sdcard/update.zip\r", "[ 12%] /sdcard/update.zip\r"},
         Underway::kPercentage},
        {"percentages rewritten in place", {"[  1%] /sdcard/update.zip\r", "[ 12%] /sdcard/update.zip\r"},
         Underway::kPercentage},
        {"a percentage split across reads", {"%%\r\n[  1%] /sdcard/update.zip\r\n[ 1", "2%] /sdcard/update.zip\r\n"},
         Underway::kPercentage},
        {"the last percentage not yet ended", {"[ 11%] /sdcard/update.zip\r\n", "[ 12%] /sdcard/update.zip"},
         Underway::kPercentage},
        {"percentages, then blank lines", {"Pushing   10.00%\r\nPushing   12.50%\r\n", "\r\n\r\n"},
         Underway::kPercentage},
        {"percentages with another line between", {"Pushing   10.00%\r\nVerifying\r\nPushing   12.50%\r\n"},
         Underway::kNothing},
        {"a push at its end", {"Pushing   50.00%\r\nPushing  100.00%\r\n"}, Underway::kNothing},
        {"a push at its end, not yet ended", {"Pushing   50.00%\r\n", "Pushing  100.00%"}, Underway::kNothing},
        {"percentages, then the tool's summary",
         {"[ 10%] /tmp/recovery.fstab\r\n[ 40%] /tmp/recovery.fstab\r\n",
          "/tmp/recovery.fstab: 1 file pushed. 0.1 MB/s (512 bytes in 0.005s)\r\n"},
         Underway::kNothing},
        {"percentages, then a marker", {"Pushing   5.00%\r\nPushing  10.00%\r\n", "brush-bat+push-zip-done+++\r\n"},
         Underway::kNothing},
        {"a stage label printed once", {"[50%] Flashing the system...\r\n"},
         Underway::kNothing},
        {"a stage label in two reads, its text and its line end",
         {"[50%] Flashing the system...", "\r\n"}, Underway::kNothing},
        {"an installer's single percentage", {"Installing update... 45%\r\n"}, Underway::kNothing},
        {"an installer's single percentage, not yet ended", {"Installing update... 45%"}, Underway::kNothing},
        {"a prompt without its line end", {"Flashing, please wait... "},
         Underway::kNothing},
        {"a prompt after earlier lines", {"brush-bat+push-lup-done+++\r\nInstalling... "}, Underway::kNothing},
        {"an echo, then a checksum", {"Checking the ROM on the phone\r\n",
                                      "3f1c9a0d5e7b2468ace13579bdf02468  /sdcard/update.zip\r\n"},
         Underway::kNothing},
        {"a df line", {"Filesystem 1K-blocks Used Available Use% Mounted on\r\n",
                       "/dev/fuse 26214400 10485760 15728640 40% /sdcard\r\n"},
         Underway::kNothing},
        {"a looping line's text before its line end", {"waiting for recovery\r\n", "waiting for recovery"},
         Underway::kNothing},
        {"a looping line's text in two reads before its line end", {"waiting for recovery\r\n", "waiting", " for recovery"},
         Underway::kNothing},
        {"a line that grows", {"Formatting /data", "..."}, Underway::kGrowingLine},
        {"a line that grows, then stops", {"Formatting /data", ".", ".", ""}, Underway::kGrowingLine},
        {"a line that grows by blanks only", {"Formatting /data", "   "}, Underway::kNothing},
        {"a line that grows, after percentages", {"Pushing  10.00%\r\nPushing  20.00%\r\nVerifying", "..."},
         Underway::kGrowingLine},
        {"text in one go, after percentages", {"Pushing  10.00%\r\nPushing  20.00%\r\nVerifying"}, Underway::kNothing},
        {"a grown line, ended", {"Formatting /data", "...done\r\n"}, Underway::kNothing},
        // One report seen moving: the same text apart from its figures,
        // however its lines fall into reads; messages of different texts
        // are no report, however many and however they are read.
        {"two stage labels in one read", {"[30%] 推送完成\r\n[50%] 正在刷入系统...\r\n"}, Underway::kNothing},
        {"two stage labels in two reads", {"[30%] 推送完成\r\n", "[50%] 正在刷入系统...\r\n"}, Underway::kNothing},
        {"three stage labels, the last not yet ended",
         {"[10%] 检查ROM包\r\n[30%] 推送完成\r\n", "[50%] 正在刷入系统..."}, Underway::kNothing},
        {"a stage label, then an installer's single percentage",
         {"[50%] 正在刷入系统...\r\n", "Installing update... 45%\r\n"}, Underway::kNothing},
        {"a stage label and an installer's single percentage in one read",
         {"[50%] 正在刷入系统...\r\nInstalling update... 45%\r\n"}, Underway::kNothing},
        {"the same stage label twice", {"[50%] 正在刷入系统...\r\n[50%] 正在刷入系统...\r\n"}, Underway::kNothing},
        {"a push's percentages, then an installer's single percentage",
         {"Pushing   10.00%\r\nPushing   20.00%\r\n", "Installing update... 45%\r\n"}, Underway::kNothing},
        {"a stage label, then an installer's percentages moving",
         {"[50%] 正在刷入系统...\r\n", "Installing update... 10%\r\n", "Installing update... 20%\r\n"},
         Underway::kPercentage},
        {"an installer's percentages moving in one read",
         {"Installing update... 10%\r\nInstalling update... 20%\r\n"}, Underway::kPercentage},
        {"adb's updates between carriage returns, padded to a width",
         {"[  9%] /sdcard/update.zip\r[ 10%] /sdcard/update.zip\r"}, Underway::kPercentage},
        {"adb's count of bytes moving", {"Transferring: 1048576/8388608 (12%)\r", "Transferring: 2097152/8388608 (25%)\r"},
         Underway::kPercentage},
        {"adb's count of bytes moving within one percent",
         {"Transferring: 1048576/838860800 (0%)\rTransferring: 2097152/838860800 (0%)\r"}, Underway::kPercentage},
        {"adb's count of bytes, once", {"Transferring: 1048576/8388608 (12%)\r"}, Underway::kNothing},
        {"adb's count of bytes at its end",
         {"Transferring: 4194304/8388608 (50%)\rTransferring: 8388608/8388608 (100%)\r"}, Underway::kNothing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StepProgress progress;
        progress.Begin(0);
        ULONGLONG now = 0;
        for (const std::string& chunk : c.chunks) progress.Feed(chunk, now += 10);
        EXPECT_EQ(c.shown, progress.Shows());
        progress.Begin(now + 10);
        EXPECT_EQ(Underway::kNothing, progress.Shows());
    }
}

// A meter is a report whose figures move at a meter's pace: adb's updates,
// its counts of bytes and an installer's percentages, a few a second. Lines
// that come seldom are messages, whatever figures they carry: a script's
// stage labels worded alike a minute apart, its own slow "进度" lines, adb's
// updates half a minute apart. The same lines at a meter's pace are a meter,
// and a meter that stops stays one (its silence then ends the step); one
// that slows down to a message's pace is messages again.
TEST(StepProgress, AMeterIsAReportThatMovesAtAMetersPace) {
    using Underway = StepProgress::Underway;
    struct Read {
        ULONGLONG after;  // ms after the read before
        std::string text;
    };
    const std::string label1 = "[30%] 第1步完成\r\n", label2 = "[50%] 第2步完成\r\n", label3 = "[70%] 第3步完成\r\n";
    const struct Case {
        const char* name;
        std::vector<Read> reads;
        Underway shown;  // after the last read
    } cases[] = {
        {"labels worded alike a minute apart", {{0, label1}, {60000, label2}, {60000, label3}}, Underway::kNothing},
        {"labels worded alike just past a meter's pace",
         {{0, label1}, {kMeterPaceMs + 1, label2}, {kMeterPaceMs + 1, label3}}, Underway::kNothing},
        {"labels worded alike a minute apart, the last not yet ended",
         {{0, label1}, {60000, label2}, {60000, "[70%] 第3步完成"}}, Underway::kNothing},
        {"a script's own progress lines a minute apart",
         {{0, "刷机进度：30%\r\n"}, {60000, "刷机进度：50%\r\n"}}, Underway::kNothing},
        {"the same labels at a meter's pace", {{0, label1}, {1000, label2}, {1000, label3}}, Underway::kPercentage},
        {"the same progress lines at a meter's pace",
         {{0, "刷机进度：30%\r\n"}, {500, "刷机进度：31%\r\n"}, {500, "刷机进度：32%\r\n"}}, Underway::kPercentage},
        {"a label repeated, then the next a minute after its first showing",
         {{0, label1}, {59000, label1}, {1000, label2}}, Underway::kNothing},
        {"adb's updates, then they stop",
         {{0, "[ 44%] /sdcard/update.zip\r"}, {300, "[ 45%] /sdcard/update.zip\r"}, {300, "[ 46%] /sdcard/update.zip\r"},
          {600000, ""}},
         Underway::kPercentage},
        {"adb's updates, the last again a minute later",
         {{0, "[ 44%] /sdcard/update.zip\r"}, {300, "[ 45%] /sdcard/update.zip\r"}, {60000, "[ 45%] /sdcard/update.zip\r"}},
         Underway::kPercentage},
        {"adb's updates that slow to one a minute",
         {{0, "[ 44%] /sdcard/update.zip\r"}, {300, "[ 45%] /sdcard/update.zip\r"}, {60000, "[ 46%] /sdcard/update.zip\r"}},
         Underway::kNothing},
        {"adb's updates half a minute apart",
         {{0, "[ 44%] /sdcard/update.zip\r"}, {30000, "[ 45%] /sdcard/update.zip\r"}}, Underway::kNothing},
        {"adb's counts of bytes, a few a second",
         {{0, "Transferring: 1048576/8388608 (12%)\r"}, {250, "Transferring: 2097152/8388608 (25%)\r"}},
         Underway::kPercentage},
        {"an installer's percentages, the last not yet ended and a second later",
         {{0, "Installing update... 10%\r\n"}, {1000, "Installing update... 20%"}}, Underway::kPercentage},
        {"an installer's percentage a minute after the one before, not yet ended",
         {{0, "Installing update... 10%\r\n"}, {60000, "Installing update... 20%"}}, Underway::kNothing},
        {"a label, then a meter at its pace", {{0, label1}, {60000, "Installing update... 10%\r\n"},
                                                {500, "Installing update... 11%\r\n"}},
         Underway::kPercentage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StepProgress progress;
        progress.Begin(0);
        ULONGLONG now = 0;
        for (const Read& read : c.reads) progress.Feed(read.text, now += read.after);
        EXPECT_EQ(c.shown, progress.Shows());
    }
}

// A line as a report reads: the percentage it reports (its first figure
// that a percent sign follows), and its text without its figures, the same
// for every update of one report. A figure inside a word or a name is text.
TEST(StepProgress, AReportLine) {
    const struct Case {
        const char* line;
        double percent;  // negative: none
        const char* text;
        const char* figures;
    } cases[] = {
        {"Pushing   12.50%", 12.5, "Pushing #%", "12.50 "},
        {"[  1%] /sdcard/update.zip", 1, "[ #%] /sdcard/update.zip", "1 "},
        {"[ 10%] /sdcard/update.zip", 10, "[ #%] /sdcard/update.zip", "10 "},
        {"[100%] /sdcard/update.zip", 100, "[#%] /sdcard/update.zip", "100 "},
        {"Installing update... 45%", 45, "Installing update... #%", "45 "},
        {"Transferring: 1048576/8388608 (12%)", 12, "Transferring: #/8388608 (#%)", "1048576 12 "},
        {"[50%] 正在刷入系统...", 50, "[#%] 正在刷入系统...", "50 "},
        {"/dev/block/dm-0 26214400 10485760 15728640 40% /sdcard", 40, "/dev/block/dm-0 # # # #% /sdcard",
         "26214400 10485760 15728640 40 "},
        {"/dev/fuse 25G 10G 15G 40% /sdcard", 40, "/dev/fuse #G #G #G #% /sdcard", "25 10 15 40 "},
        {"mmcblk0p28: 40%", 40, "mmcblk0p28: #%", "40 "},
        {"0cc175b9c0f1b6a831c399e269772661  /sdcard/update.zip", -1,
         "#cc175b9c0f1b6a831c399e269772661 /sdcard/update.zip", "0 "},
        {"1170 KB/s (16777216 bytes in 14.000s)", -1, "# KB/s (# bytes in #s)", "1170 16777216 14.000 "},
        {"%%", -1, "%%", ""},
        {"minzip", -1, "minzip", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const ReportLine report = ReadReportLine(c.line);
        EXPECT_DOUBLE_EQ(c.percent, report.percent);
        EXPECT_EQ(c.text, report.text);
        EXPECT_EQ(c.figures, report.figures);
    }
}

// adb's own lines that say its call failed for want of the phone, at the
// start of a line where adb prints them, and lines that do not.
TEST(PhoneGoneLines, AdbsWordThatThePhoneIsGone) {
    for (const char* line : {"error: closed", "error: no devices/emulators found", "adb: error: no devices/emulators found",
                             "error: device 'E2E0001' not found", "error: device offline",
                             "adb: error: failed to get feature set: device 'E2E0001' not found",
                             "adb: error: failed to get feature set: device offline"})
        EXPECT_TRUE(SaysPhoneGone(line)) << line;
    for (const char* line : {"E2E0001\toffline", "List of devices attached", "rec-bat+wipe-done+++", "device",
                             "* daemon not running; starting now at tcp:5037", "Success", "error: device still authorizing",
                             // the same words where adb does not print them
                             "E:device '/dev/block/bootdevice/by-name/userdata' not found",
                             "C:\\Rirorivuvi>echo a device offline here means a loose cable",
                             "a device offline here means a loose cable", "I:error: closed"})
        EXPECT_FALSE(SaysPhoneGone(line)) << line;
    PhoneGoneLines gone;
    gone.Feed("wiping\r\nerror: clo");
    EXPECT_TRUE(!gone.Seen());
    gone.Feed("sed\r\n");
    EXPECT_TRUE(gone.Seen());
    gone.Reset();
    EXPECT_FALSE(gone.Seen());
    gone.Feed("error: device '");
    gone.Feed("E2E0001' not found\r\n");
    EXPECT_TRUE(gone.Seen());
}

// adb's line counts where adb's output begins: at the start of a line, or
// after earlier text of its line (a batch file's prompt, printed with `<nul
// set /p`, with or without a closing blank), when adb's whole message runs
// to the line's end. The prompt (cmd's) and adb's line (adb's) may reach the
// flash in two reads or in one, split anywhere: the verdict is the same.
// The same words where adb does not print them, after a prompt too, do not
// count: a recovery's log line, an echoed batch line, adb's words inside
// other text. A recovery's tagged line is the recovery's to its end; landed
// on a prompt, its text cannot be told from adb's line after a prompt that
// ends in the tag's letters, and the line is only doubtful (the phone's
// state decides). A prompt ending in other such letters (" A:") hides
// nothing.
TEST(PhoneGoneLines, AdbsLineCountsWhereAdbsOutputBegins) {
    const struct Case {
        const char* name;
        std::vector<std::string> reads;
        bool seen;
        bool doubtful = false;
    } cases[] = {
        {"a prompt, then adb's line in its own read", {"Wiping data... ", "error: closed\r\n"}, true},
        {"a prompt and adb's line in one read", {"Wiping data... error: closed\r\n"}, true},
        {"a prompt and adb's line split inside adb's words", {"Wiping data... err", "or: closed\r\n"}, true},
        {"a prompt, adb's line, and its line end in a later read", {"Wiping data... ", "error: closed", "\r\n"}, true},
        {"a prompt without a closing blank, then adb's line", {"Wiping data...", "error: closed\r\n"}, true},
        {"a prompt, then no device", {"Wiping data... ", "error: no devices/emulators found\r\n"}, true},
        {"a prompt and the named device not found, in one read",
         {"Wiping data... error: device 'E2E0001' not found\r\n"}, true},
        {"a prompt and the feature set's failure, in one read",
         {"Wiping data... adb: error: failed to get feature set: device offline\r\n"}, true},
        {"two prompts, then adb's line", {"Wiping data... ", "Wiping cache... ", "error: closed\r\n"}, true},
        {"a prompt, then a recovery's line", {"Wiping data... ", "E:device '/dev/block/bootdevice/by-name/userdata' not found\r\n"},
         false},
        {"a prompt and a recovery's line in one read",
         {"Wiping data... E:device '/dev/block/bootdevice/by-name/userdata' not found\r\n"}, false},
        {"a prompt, then a recovery's line holding adb's words", {"Wiping data... ", "I:error: closed\r\n"}, false, true},
        {"a prompt, then an echoed batch line",
         {"Wiping data... ", "C:\\Rirorivuvi>if \"%state%\"==\"device offline\" goto replug\r\n"}, false},
        {"an echo holding the words", {"C:\\Rirorivuvi>echo a device offline here means a loose cable\r\n"}, false},
        {"adb's words with more after them, after a prompt", {"Wiping data... error: device offline, retrying\r\n"},
         false},
        {"adb's words with more after them, in reads of their own",
         {"Wiping data... ", "error: device offline", ", retrying\r\n"}, false},
        {"adb's line after the prompt's line ended", {"Wiping data... ", "\r\n", "Success\r\n"}, false},
        // A prompt without a closing blank: adb's whole message at the
        // line's end counts wherever it begins, however the reads fall.
        {"a prompt without a closing blank and adb's line in one read", {"Wiping data...error: closed\r\n"}, true},
        {"a prompt without a closing blank and adb's line split inside adb's words",
         {"Wiping data...err", "or: closed\r\n"}, true},
        {"a prompt ending in a word and no device, in one read",
         {"Wiping data:error: no devices/emulators found\r\n"}, true},
        {"a prompt without a closing blank and the feature set's failure, in one read",
         {"Wiping data...adb: error: failed to get feature set: device offline\r\n"}, true},
        {"a prompt without a closing blank and the named device not found, in one read",
         {"Wiping data...error: device 'E2E0001' not found\r\n"}, true},
        {"a prompt without a closing blank and a recovery's line holding adb's words, in one read",
         {"Wiping data...I:error: closed\r\n"}, false, true},
        {"a prompt and a recovery's line holding adb's words, in one read",
         {"Wiping data... I:error: closed\r\n"}, false, true},
        {"a prompt, then a recovery's tag and its text in reads of their own",
         {"Wiping data... ", "I:", "error: closed\r\n"}, false, true},
        {"a prompt without a closing blank and adb's words with more after them, in one read",
         {"Wiping data...error: closed, retrying\r\n"}, false},
        // A recovery's tagged line, wherever it lands; a prompt's own letters.
        {"a recovery's tagged line ending in adb's words", {"E:mount failed: error: closed\r\n"}, false},
        {"a recovery's warning ending in adb's words", {"W:failed to open device: error: closed\r\n"}, false},
        {"a prompt ending in a letter and a recovery's line, in one read",
         {"Wiping data, please waitI:error: closed\r\n"}, false, true},
        {"a prompt and a recovery's tagged line ending in adb's words, in one read",
         {"Wiping data... E:mount failed: error: closed\r\n"}, false, true},
        {"a prompt ending in the tag's letters, then adb's line", {"Flashing slot I:", "error: closed\r\n"}, false, true},
        {"a prompt ending in \" A:\", then adb's line", {"Flashing slot A:", "error: closed\r\n"}, true},
        {"a prompt ending in \" A:\" and adb's line, in one read", {"Flashing slot A:error: closed\r\n"}, true},
        {"a prompt ending in \" A:\", then no device", {"Flashing slot A:", "error: no devices/emulators found\r\n"},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PhoneGoneLines gone;
        for (const std::string& read : c.reads) gone.Feed(read);
        EXPECT_EQ(c.seen, gone.Seen());
        EXPECT_EQ(c.doubtful, gone.TakeDoubt());
        EXPECT_FALSE(gone.TakeDoubt());
    }
}

// How much of a chunk comes before the first marker of a row at or above
// the one asked for, also when that marker began in the last chunk.
TEST(MarkerScanner, BytesBeforeAMarker) {
    MarkerScanner scanner(11);
    const std::string chunk = "error: closed\r\nrec-bat+wipe-done+++\r\nerror: closed\r\n";
    EXPECT_EQ(15u, scanner.BytesBefore(chunk, 12));
    const std::string lower = "error: closed\r\nminzip\r\n";
    EXPECT_EQ(lower.size(), scanner.BytesBefore(lower, 12));
    EXPECT_EQ(0u, scanner.BytesBefore("brush-bat-end===\r\n", 12));
    scanner.Feed("ok\r\nrec-bat+wipe");
    EXPECT_EQ(0u, scanner.BytesBefore("-done+++\r\nerror: closed\r\n", 12));
}

// The ceiling of a step that moves the ROM: its size at the floor rate.
TEST(StepProgress, WorkAtTheFloorRate) {
    EXPECT_EQ(6144000u, WorkAtFloorMs(3LL << 30, 512 * 1024));  // 3 GiB: 102 minutes
    EXPECT_EQ(2000u, WorkAtFloorMs(1 << 20, 512 * 1024));
    EXPECT_EQ(0u, WorkAtFloorMs(0, 512 * 1024));
    EXPECT_EQ(0u, WorkAtFloorMs(-1, 512 * 1024));
    EXPECT_EQ(5000u, WorkAtFloorMs(5, 0));  // no rate: a byte a second
}

}  // namespace
