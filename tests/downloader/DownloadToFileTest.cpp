// DownloadToFile over loopback: fresh and resumed downloads, error pages,
// unwritable targets and the progress object's abort.
#include "download/DownloadToFile.h"

#include "EngineTestSupport.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <string>

using namespace enginetest;

namespace {

// Each test gets a fresh served file and a scratch folder from this fixture, and the downloader
// runs with the shortened timings.
class DownloadToFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        UseShortTimings();
        // The source is 2,097,157 bytes, which is 2 MiB plus 5.
        source_ = SourceBytes(2 * 1024 * 1024 + 5, 3);
        WriteFileBytes(dir_.File(L"source.bin"), source_);
        peer_.ServeFile("recovery.zip", dir_.File(L"source.bin"));
    }
    WebServicePeer peer_;
    ScratchDir dir_;
    std::string source_;
};

// The fourth argument is true here, so the download starts fresh; 0 is the success result.
TEST_F(DownloadToFileTest, FreshDownloadReplacesTheFileAndCreatesFolders) {
    const std::wstring target = dir_.File(L"a\\b\\recovery.zip");
    CreateDirectoryW(dir_.File(L"a").c_str(), nullptr);
    CreateDirectoryW(dir_.File(L"a\\b").c_str(), nullptr);
    // This stale content at the target must be replaced, not appended to.
    WriteFileBytes(target, "old content");
    EXPECT_EQ(0, DownloadToFile(Url(peer_, "recovery.zip").c_str(), ToAnsi(target).c_str(), true, nullptr));
    EXPECT_TRUE(ReadFileBytes(target) == source_);
    // The folders "new" and "deep" do not exist beforehand, so the download has to create the
    // whole path.
    EXPECT_EQ(0, DownloadToFile(Url(peer_, "recovery.zip").c_str(), ToAnsi(dir_.File(L"new\\deep\\r.zip")).c_str(),
                                true, nullptr));
    EXPECT_TRUE(ReadFileBytes(dir_.File(L"new\\deep\\r.zip")) == source_);
}

TEST_F(DownloadToFileTest, AppendResumesFromTheFileSize) {
    const std::wstring target = dir_.File(L"recovery.zip");
    // The target already holds the first 123,456 bytes of the source, and false asks to append.
    WriteFileBytes(target, source_.substr(0, 123456));
    EXPECT_EQ(0, DownloadToFile(Url(peer_, "recovery.zip").c_str(), ToAnsi(target).c_str(), false, nullptr));
    // The first GET (index 0) must ask only for the bytes after the partial file, so the range
    // starts at its size.
    EXPECT_EQ("bytes=123456-", RangeOfGet(peer_, "recovery.zip", 0));
    EXPECT_TRUE(ReadFileBytes(target) == source_);
    // Already complete: the server answers 416, which is success.
    EXPECT_EQ(0, DownloadToFile(Url(peer_, "recovery.zip").c_str(), ToAnsi(target).c_str(), false, nullptr));
    EXPECT_TRUE(ReadFileBytes(target) == source_);
}

// On a busy machine the 416 to a complete file can come seconds after the
// request; a server that answers within the transfer limits is no time-out.
TEST_F(DownloadToFileTest, ACompleteFileAnsweredLateIsStillWhole) {
    WebServicePeer::Reply late;
    late.contentType = "application/octet-stream";
    late.file = dir_.File(L"source.bin");
    // The headers are held back 1,500 ms, but the transfer stays within its limits.
    late.delayHeadMs = 1500;
    peer_.SetReply("recovery.zip", late);
    const std::wstring target = dir_.File(L"recovery.zip");
    WriteFileBytes(target, source_);
    EXPECT_EQ(0, DownloadToFile(Url(peer_, "recovery.zip").c_str(), ToAnsi(target).c_str(), false, nullptr));
    // The range starts at 2,097,157, the full size, so nothing is left for the server to send.
    EXPECT_EQ("bytes=" + std::to_string(source_.size()) + "-", RangeOfGet(peer_, "recovery.zip", 0));
    EXPECT_TRUE(ReadFileBytes(target) == source_);
}

TEST_F(DownloadToFileTest, ErrorPagesAndUnwritableTargetsFail) {
    const std::wstring target = dir_.File(L"missing.zip");
    // A missing path on the server gives result 22.
    EXPECT_EQ(22, DownloadToFile(Url(peer_, "missing.zip").c_str(), ToAnsi(target).c_str(), true, nullptr));
    EXPECT_EQ("", ReadFileBytes(target)) << "the error page is not stored";
    // The target path is now a folder, so the file cannot be written, which gives result 37.
    CreateDirectoryW(dir_.File(L"folder.zip").c_str(), nullptr);
    EXPECT_EQ(37, DownloadToFile(Url(peer_, "recovery.zip").c_str(), ToAnsi(dir_.File(L"folder.zip")).c_str(), true,
                                 nullptr));
}

TEST_F(DownloadToFileTest, ProgressObjectSeesTheTotalAndCanAbort) {
    struct Abort : IDownloadProgress {
        // A nonzero return asks to abort, so the first call with any bytes received ends the
        // download with result 42. The last positive total is kept so the test can compare it with
        // the source size.
        int OnDownloadProgress(double total, double now, double, double) override {
            if (total > 0) lastTotal = total;
            return now > 0 ? 1 : 0;
        }
        double lastTotal = 0;
    } abort;
    EXPECT_EQ(42, DownloadToFile(Url(peer_, "recovery.zip").c_str(), ToAnsi(dir_.File(L"r.zip")).c_str(), true,
                                 &abort));
    EXPECT_EQ(static_cast<double>(source_.size()), abort.lastTotal);
}

}  // namespace
