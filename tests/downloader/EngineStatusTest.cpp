// The download engine against the web-service peer over loopback: which
// status each server behaviour and each state of the folder leads to, and
// which bytes end up on disk.
#include "EngineTestSupport.h"
#include "TestPaths.h"
#include "engine/FileClaims.h"
#include "engine/KeptNames.h"
#include "engine/ResumeRecord.h"
#include "win32/FileUtil.h"
#include "win32/ScopedHandle.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <vector>

using namespace enginetest;

namespace {

constexpr size_t kSourceSize = 3 * 1024 * 1024 + 123;

struct StatusCase {
    const char* what;
    // Prepares the peer and the folder; returns the URL path to download.
    std::function<std::string(WebServicePeer&, const ScratchDir&, RecordingTask&)> setUp;
    int expectedStatus;
    bool expectFileEqualsSource;      // the target holds exactly the source bytes
    int expectedGets;                 // -1: not checked
    const char* expectedSecondRange;  // Range header of the second GET, or nullptr
};

std::string Serve(WebServicePeer& peer, const ScratchDir& dir, const std::string& path,
                  WebServicePeer::Reply reply = {}) {
    WriteFileBytes(dir.File(L"source.bin"), SourceBytes(kSourceSize));
    reply.contentType = "application/octet-stream";
    reply.file = dir.File(L"source.bin");
    peer.SetReply(path, reply);
    return path;
}

std::wstring Target(const ScratchDir& dir) { return dir.File(L"out\\package.bin"); }

// True once no one else holds `path` open (a transfer shares its partial
// file for reading only).
bool ExclusivelyOpenable(const std::wstring& path) {
    ScopedHandle file(CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    return static_cast<bool>(file);
}

// Writes the validator a run for the package `owner` leaves beside
// "package.bin.tmp": the whole is kSourceSize bytes, the name made with ".bin".
bool SaveValidator(const ScratchDir& dir, const char* owner) {
    ResumeRecord record;
    record.total = static_cast<int64_t>(kSourceSize);
    record.SetOwner(owner);
    record.extension = ".bin";
    return record.Save(Target(dir) + L".tmp.validator");
}

// A task of the package "package" in "out" (of `expectedSize` bytes as its
// record knows them), holding the name its claims give it for `extension`.
struct ClaimedPackage {
    ClaimedPackage(const ScratchDir& dir, const std::string& url, const std::string& extension,
                   int64_t expectedSize = -1)
        : folder(ToAnsi(dir.File(L"out"))), task(folder) {
        task.url = url;
        task.expectedSize = expectedSize;
        task.claims = &claims;
        claims.Enter(&task, folder, "package", extension);
    }
    std::string folder;
    FileClaims claims;
    RecordingTask task;
};

// Serves the bytes of `file` at "package.bin" as `reply` says.
void ServePackageFrom(WebServicePeer& peer, WebServicePeer::Reply reply, const std::wstring& file) {
    reply.contentType = "application/octet-stream";
    reply.file = file;
    peer.SetReply("package.bin", reply);
}

// Runs the task alone on a pool of its own: its final status.
int RunAlone(RecordingTask& task) {
    DownloadPool pool(1, true);
    pool.Hand(&task);
    return WaitForEnd(task, 60000);
}

// Serves the source without Content-Length (the close ends the body), cut
// after `dropAfter` bytes in its first `dropTimes` GETs (-1: never); the
// task knows the size from its record when `sizeKnown`.
std::function<std::string(WebServicePeer&, const ScratchDir&, RecordingTask&)> BodyWithoutLength(
    bool sizeKnown, long long dropAfter = -1, int dropTimes = 1) {
    return [=](WebServicePeer& peer, const ScratchDir& dir, RecordingTask& task) {
        if (sizeKnown) task.expectedSize = kSourceSize;
        WebServicePeer::Reply reply;
        reply.sendLength = false;
        reply.dropAfterBytes = dropAfter;  // then an orderly close, which ends a body without length
        reply.dropTimes = dropTimes;
        return Serve(peer, dir, "package.bin", reply);
    };
}

// A table of cases run with the engine's short pauses.
template <class Case>
class ShortTimingsTable : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override { UseShortTimings(); }
};

// A case's test name: its description with every other character as '_'.
template <class Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
    std::string name;
    for (const char* p = info.param.what; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

using EngineStatusTest = ShortTimingsTable<StatusCase>;

TEST_P(EngineStatusTest, EndsInExpectedStatus) {
    const StatusCase& c = GetParam();
    WebServicePeer peer;
    ScratchDir dir;
    CreateFolderTree(dir.File(L"out"));
    RecordingTask task(ToAnsi(dir.File(L"out")));
    const std::string path = c.setUp(peer, dir, task);
    task.url = path.rfind("http", 0) == 0 ? path : Url(peer, path);

    {
        DownloadPool pool(1, true);
        pool.Hand(&task);
        EXPECT_EQ(c.expectedStatus, WaitForEnd(task, 60000)) << c.what;
    }
    // A failed first request leaves no empty partial file behind.
    if (FileExists(Target(dir) + L".tmp")) {
        EXPECT_FALSE(ReadFileBytes(Target(dir) + L".tmp").empty()) << c.what;
    }
    if (c.expectedStatus == 3) {
        EXPECT_EQ(1, task.doneReports.load()) << c.what;
    } else {
        EXPECT_EQ(1, task.failedReports.load()) << c.what;
        EXPECT_FALSE(FileExists(Target(dir))) << c.what << ": nothing may be moved into place";
    }
    if (c.expectFileEqualsSource) {
        EXPECT_TRUE(ReadFileBytes(Target(dir)) == SourceBytes(kSourceSize)) << c.what;
    }
    if (c.expectedGets >= 0) {
        EXPECT_EQ(c.expectedGets, GetCount(peer, "package.bin")) << c.what;
    }
    if (c.expectedSecondRange) {
        EXPECT_EQ(c.expectedSecondRange, RangeOfGet(peer, "package.bin", 1)) << c.what;
    }
}

const StatusCase kCases[] = {
    {"plain download", [](auto& peer, auto& dir, auto&) { return Serve(peer, dir, "package.bin"); }, 3, true, 1,
     nullptr},
    {"skip marker present",
     [](auto& peer, auto& dir, auto&) {
         WriteFileBytes(Target(dir) + L".skip", "");
         return Serve(peer, dir, "package.bin");
     },
     3, false, 0, nullptr},
    {"connection dropped, then resumed with a range",
     [](auto& peer, auto& dir, auto&) {
         WebServicePeer::Reply reply;
         reply.dropAfterBytes = 1000000;
         return Serve(peer, dir, "package.bin", reply);
     },
     3, true, 2, "bytes=1000000-"},
    {"Content-Length larger than the body is never done",
     [](auto& peer, auto& dir, auto&) {
         WebServicePeer::Reply reply;
         reply.lieExtraLength = 5000;
         return Serve(peer, dir, "package.bin", reply);
     },
     4, false, 3, nullptr},
    {"a 206 shorter than its range is never done",
     [](auto& peer, auto& dir, auto&) {
         WriteFileBytes(Target(dir) + L".tmp", SourceBytes(kSourceSize).substr(0, 1000000));
         WebServicePeer::Reply reply;
         reply.dropAfterBytes = 1000;  // then a clean close ending the body, far short of its range
         reply.dropTimes = 100;
         reply.sendLength = false;
         return Serve(peer, dir, "package.bin", reply);
     },
     4, false, 3, "bytes=1001000-"},
    {"a body without length cut short is resumed up to the record's size", BodyWithoutLength(true, 1000000, 1), 3,
     true, 2, "bytes=1000000-"},
    {"a body without length always cut short of the record's size is never done",
     BodyWithoutLength(true, 1000000, 100), 4, false, 3, "bytes=1000000-"},
    {"a body without length of the record's size is done", BodyWithoutLength(true), 3, true, 1, nullptr},
    {"a body without length and no size known is done as it ends", BodyWithoutLength(false), 3, true, 1, nullptr},
    {"server ignores Range: the partial file starts over",
     [](auto& peer, auto& dir, auto&) {
         WriteFileBytes(Target(dir) + L".tmp", std::string(5000, 'x'));
         WebServicePeer::Reply reply;
         reply.honourRanges = false;
         return Serve(peer, dir, "package.bin", reply);
     },
     3, true, 2, ""},
    {"partial file of another package starts over",
     [](auto& peer, auto& dir, auto&) {
         WriteFileBytes(Target(dir) + L".tmp", SourceBytes(kSourceSize, 7).substr(0, 5000));
         SaveValidator(dir, "another package");
         return Serve(peer, dir, "package.bin");
     },
     3, true, 1, nullptr},
    {"partial file longer than the resource starts over",
     [](auto& peer, auto& dir, auto&) {
         WriteFileBytes(Target(dir) + L".tmp", std::string(kSourceSize + 10, 'x'));
         return Serve(peer, dir, "package.bin");
     },
     3, true, 2, ""},
    {"MD5 from the record matches", [](auto& peer, auto& dir, auto& task) {
         task.expectedMd5 = Md5Hex(SourceBytes(kSourceSize));
         return Serve(peer, dir, "package.bin");
     },
     3, true, 1, nullptr},
    {"MD5 from the record differs", [](auto& peer, auto& dir, auto& task) {
         task.expectedMd5 = Md5Hex("something else");
         return Serve(peer, dir, "package.bin");
     },
     4, false, 3, ""},
    {"404 page", [](auto& peer, auto& dir, auto&) { return std::string("package.bin"); }, 4, false, 3, nullptr},
    {"500 page",
     [](auto& peer, auto& dir, auto&) {
         WebServicePeer::Reply reply;
         reply.status = 500;
         reply.body = "<html>oops</html>";
         peer.SetReply("package.bin", reply);
         return std::string("package.bin");
     },
     4, false, 3, nullptr},
    {"server stalls after the headers",
     [](auto& peer, auto& dir, auto&) {
         WebServicePeer::Reply reply;
         reply.stallAfterHeadersMs = 60000;
         CurlTransferLimits().lowSpeedSeconds = 5;  // each attempt gives the silent body up after 5 s
         return Serve(peer, dir, "package.bin", reply);
     },
     4, false, 3, nullptr},
    {"unreachable server",
     [](auto&, auto&, auto&) { return std::string("http://127.0.0.1:1/package.bin"); }, 4, false, -1, nullptr},
    {"empty URL", [](auto&, auto&, auto&) { return std::string("http://"); }, 4, false, 0, nullptr},
};

INSTANTIATE_TEST_SUITE_P(Cases, EngineStatusTest, ::testing::ValuesIn(kCases), CaseName<StatusCase>);

// A download cut off (here by the pool's shutdown, as by a kill) whose file
// changes on the server before the resume: the resume asks with If-Range and
// a changed file starts again from 0; an unchanged one is resumed.
struct ChangeCase {
    const char* what;
    WebServicePeer::Reply before;
    WebServicePeer::Reply after;
    size_t sizeAfter;
    bool changed;
    const char* ifRange;  // the If-Range header of the resume
};

WebServicePeer::Reply Validators(const char* etag, const char* lastModified, bool honourIfRange = true) {
    WebServicePeer::Reply reply;
    reply.etag = etag;
    reply.lastModified = lastModified;
    reply.honourIfRange = honourIfRange;
    return reply;
}

const char kMonday[] = "Mon, 07 Dec 2026 10:00:00 GMT";
const char kTuesday[] = "Tue, 08 Dec 2026 10:00:00 GMT";

const ChangeCase kChangeCases[] = {
    {"ETag changed", Validators("\"v1\"", ""), Validators("\"v2\"", ""), kSourceSize, true, "\"v1\""},
    {"Last-Modified changed", Validators("", kMonday), Validators("", kTuesday), kSourceSize, true, kMonday},
    {"server ignores If-Range but names the new ETag", Validators("\"v1\"", "", false),
     Validators("\"v2\"", "", false), kSourceSize, true, "\"v1\""},
    {"no validator, another size", Validators("", ""), Validators("", ""), kSourceSize + 4096, true, ""},
    {"ETag unchanged", Validators("\"v1\"", kMonday), Validators("\"v1\"", kMonday), kSourceSize, false, "\"v1\""},
    {"weak ETag: Last-Modified is asked for", Validators("W/\"v1\"", kMonday), Validators("W/\"v1\"", kMonday),
     kSourceSize, false, kMonday},
};

using EngineChangedFile = ShortTimingsTable<ChangeCase>;

TEST_P(EngineChangedFile, IsFetchedAgainNotStitched) {
    const ChangeCase& c = GetParam();
    WebServicePeer peer;
    ScratchDir dir;
    CreateFolderTree(dir.File(L"out"));
    const std::string first = SourceBytes(kSourceSize, 1);
    const std::string second = c.changed ? SourceBytes(c.sizeAfter, 2) : first;
    WriteFileBytes(dir.File(L"v1.bin"), first);
    WriteFileBytes(dir.File(L"v2.bin"), second);
    // The first run's line hangs after 2 MiB, so the shutdown cuts it there
    // however late a busy machine lets it come; only the shutdown ends it.
    WebServicePeer::Reply before = c.before;
    before.holdAfterBytes = 2 * 1024 * 1024;
    ServePackageFrom(peer, before, dir.File(L"v1.bin"));
    CurlTransferLimits().lowSpeedSeconds = 120;

    RecordingTask cut(ToAnsi(dir.File(L"out")));
    cut.url = Url(peer, "package.bin");
    {
        DownloadPool pool(1, true);
        pool.Hand(&cut);
        ASSERT_TRUE(WaitUntil([&] { return ReadFileBytes(Target(dir) + L".tmp").size() >= 1024 * 1024; }, 60000));
    }
    // The cut run may wind down after the pool gave up waiting for it: its
    // last bytes are on disk once it has let go of the partial file.
    ASSERT_TRUE(WaitUntil([&] { return ExclusivelyOpenable(Target(dir) + L".tmp"); }, 60000));
    const size_t kept = ReadFileBytes(Target(dir) + L".tmp").size();
    ASSERT_LT(kept, kSourceSize);

    ServePackageFrom(peer, c.after, dir.File(L"v2.bin"));
    RecordingTask resumed(ToAnsi(dir.File(L"out")));
    resumed.url = Url(peer, "package.bin");
    ASSERT_EQ(3, RunAlone(resumed)) << c.what;
    EXPECT_TRUE(ReadFileBytes(Target(dir)) == second) << c.what << ": the file on the server now";
    EXPECT_FALSE(FileExists(Target(dir) + L".tmp.validator")) << c.what;
    std::vector<WebServicePeer::Request> gets;
    for (const auto& request : peer.Requests())
        if (request.method == "GET") gets.push_back(request);
    ASSERT_GE(gets.size(), 2u);
    EXPECT_EQ("bytes=" + std::to_string(kept) + "-", gets[1].headers["range"]) << c.what;
    EXPECT_EQ(c.ifRange, gets[1].headers["if-range"]) << c.what;
    EXPECT_EQ(c.changed ? 3u : 2u, gets.size()) << c.what;
    if (c.changed) {
        EXPECT_EQ(0u, gets[2].headers.count("range")) << c.what << ": started again from 0";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, EngineChangedFile, ::testing::ValuesIn(kChangeCases), CaseName<ChangeCase>);

// A partial file that was already whole when its run ended (between the
// last byte and the move) and a server whose file then changed at the same
// size: the resume gets no body (416, or an empty 206), and its validator
// alone tells the files apart.
struct WholePartialCase {
    const char* what;
    WebServicePeer::Reply after;  // the server's file now (the same size)
    bool changed;
};

WebServicePeer::Reply RangeAtEndReply(const char* etag, const char* lastModified, bool emptyPartial) {
    WebServicePeer::Reply reply = Validators(etag, lastModified, false);  // the range is answered as it is
    reply.emptyPartialAtEnd = emptyPartial;
    return reply;
}

WebServicePeer::Reply HonouredIfRange(const char* etag, const char* lastModified) {
    return Validators(etag, lastModified, true);  // another file: the whole of it with 200
}

const WholePartialCase kWholePartialCases[] = {
    {"200 with the whole file, another ETag", HonouredIfRange("\"v2\"", ""), true},
    {"200 with the whole file, another Last-Modified", HonouredIfRange("", kTuesday), true},
    {"416 of the same file, If-Range honoured", HonouredIfRange("\"v1\"", kMonday), false},
    {"416 with another ETag", RangeAtEndReply("\"v2\"", "", false), true},
    {"416 with another Last-Modified", RangeAtEndReply("", kTuesday, false), true},
    {"empty 206 with another ETag", RangeAtEndReply("\"v2\"", "", true), true},
    {"empty 206 with another Last-Modified", RangeAtEndReply("", kTuesday, true), true},
    {"416 of the same file", RangeAtEndReply("\"v1\"", kMonday, false), false},
    {"empty 206 of the same file", RangeAtEndReply("\"v1\"", kMonday, true), false},
};

using EngineWholePartial = ShortTimingsTable<WholePartialCase>;

TEST_P(EngineWholePartial, IsDoneOnlyWhileTheServersFileIsTheSame) {
    const WholePartialCase& c = GetParam();
    WebServicePeer peer;
    ScratchDir dir;
    CreateFolderTree(dir.File(L"out"));
    const std::string first = SourceBytes(kSourceSize, 1);
    const std::string now = c.changed ? SourceBytes(kSourceSize, 2) : first;
    // What a run that ended after the last byte leaves: the whole file as
    // the partial file, and what it was fetched under.
    WriteFileBytes(Target(dir) + L".tmp", first);
    ResumeRecord kept;
    kept.total = static_cast<int64_t>(kSourceSize);
    kept.etag = "\"v1\"";
    kept.lastModified = kMonday;
    ASSERT_TRUE(kept.Save(Target(dir) + L".tmp.validator"));
    WriteFileBytes(dir.File(L"now.bin"), now);
    ServePackageFrom(peer, c.after, dir.File(L"now.bin"));

    RecordingTask task(ToAnsi(dir.File(L"out")));
    task.url = Url(peer, "package.bin");
    ASSERT_EQ(3, RunAlone(task)) << c.what;
    EXPECT_TRUE(ReadFileBytes(Target(dir)) == now) << c.what << ": the file on the server now";
    EXPECT_EQ(c.changed ? 2 : 1, GetCount(peer, "package.bin")) << c.what;
    EXPECT_EQ("bytes=" + std::to_string(kSourceSize) + "-", RangeOfGet(peer, "package.bin", 0)) << c.what;
    if (c.changed) {
        EXPECT_EQ("", RangeOfGet(peer, "package.bin", 1)) << c.what << ": started again from 0";
    }
    EXPECT_FALSE(FileExists(Target(dir) + L".tmp")) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, EngineWholePartial, ::testing::ValuesIn(kWholePartialCases),
                         CaseName<WholePartialCase>);

// A file already at the package's name that no task holds: a user's own,
// or a deleted package's. It is the package only when it has the package's
// MD5 or, without one, the size its record names; otherwise it stays as it
// is and the package comes down into "package (2).bin".
struct PresentFileCase {
    const char* what;
    const char* present;  // what lies at "package.bin": "source", "other", "other, same size" or "folder"
    const char* md5;      // the task's MD5: "source", "other" or "" (none)
    bool sizeKnown;       // the task knows the package's size
    bool isThePackage;    // done with that file, no request
};

const PresentFileCase kPresentFileCases[] = {
    {"no Hash, the record's size", "source", "", true, true},
    {"no Hash, another size", "other", "", true, false},
    {"no Hash and no size", "source", "", false, false},
    {"the Hash", "source", "source", false, true},
    {"the Hash and the size", "source", "source", true, true},
    {"another Hash", "other", "source", false, false},
    {"another Hash, the same size", "other, same size", "source", true, false},
    {"a folder of that name", "folder", "", true, false},
};

class EnginePresentFile : public ShortTimingsTable<PresentFileCase> {};

TEST_P(EnginePresentFile, IsThePackageOnlyWhenItMatches) {
    const PresentFileCase& c = GetParam();
    const std::string source = SourceBytes(kSourceSize);
    const std::string other = std::string(c.present) == "other" ? std::string(300000, 'u') : SourceBytes(kSourceSize, 3);
    // Both roads: the list's, which names files through its claims, and a task of its own.
    for (bool withClaims : {true, false}) {
        const std::string road = withClaims ? " (claims)" : " (alone)";
        WebServicePeer peer;
        ScratchDir dir;
        CreateFolderTree(dir.File(L"out"));
        const std::string folder = ToAnsi(dir.File(L"out"));
        const bool folderThere = std::string(c.present) == "folder";
        const std::string before = std::string(c.present) == "source" ? source : other;
        if (folderThere)
            CreateFolderTree(Target(dir));
        else
            WriteFileBytes(Target(dir), before);
        RecordingTask task(folder);
        if (std::string(c.md5) == "source") task.expectedMd5 = Md5Hex(source);
        if (std::string(c.md5) == "other") task.expectedMd5 = Md5Hex(other);
        if (c.sizeKnown) task.expectedSize = static_cast<int64_t>(kSourceSize);
        task.url = Url(peer, Serve(peer, dir, "package.bin"));
        FileClaims claims;
        if (withClaims) {
            task.claims = &claims;
            claims.Enter(&task, folder, "package", ".bin");
        }
        ASSERT_EQ(3, RunAlone(task)) << c.what << road;
        EXPECT_EQ(c.isThePackage ? 0 : 1, GetCount(peer, "package.bin")) << c.what << road;
        if (folderThere) {
            EXPECT_TRUE(FolderExists(Target(dir))) << c.what << road;
        } else {
            EXPECT_TRUE(ReadFileBytes(Target(dir)) == before) << c.what << road << ": the file there is untouched";
        }
        const std::wstring second = dir.File(L"out\\package (2).bin");
        if (c.isThePackage) {
            EXPECT_FALSE(FileExists(second)) << c.what << road;
        } else {
            EXPECT_TRUE(ReadFileBytes(second) == source) << c.what << road << ": the package under the next name";
            if (withClaims) {
                EXPECT_EQ(ToAnsi(second), claims.Held(&task)->target) << c.what << road;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, EnginePresentFile, ::testing::ValuesIn(kPresentFileCases),
                         CaseName<PresentFileCase>);

// A file put at the package's name while the package downloads (a user's
// own) is not replaced by the finished download: the package moves into
// the next free name.
TEST(EngineFileClaims, AFileThatCameDuringTheDownloadIsNotReplaced) {
    UseShortTimings();
    WebServicePeer peer;
    ScratchDir dir;
    CreateFolderTree(dir.File(L"out"));
    const std::string folder = ToAnsi(dir.File(L"out"));
    WebServicePeer::Reply slow;
    slow.pausePerBlockMs = 100;
    RecordingTask task(folder);
    task.url = Url(peer, Serve(peer, dir, "package.bin", slow));
    FileClaims claims;
    task.claims = &claims;
    claims.Enter(&task, folder, "package", ".bin");
    DownloadPool pool(1, true);
    pool.Hand(&task);
    ASSERT_TRUE(WaitUntil([&] { return ReadFileBytes(Target(dir) + L".tmp").size() >= 256 * 1024; }, 30000));
    WriteFileBytes(Target(dir), "the user's own file");
    ASSERT_EQ(3, WaitForEnd(task, 60000));
    EXPECT_EQ("the user's own file", ReadFileBytes(Target(dir)));
    const std::wstring second = dir.File(L"out\\package (2).bin");
    EXPECT_TRUE(ReadFileBytes(second) == SourceBytes(kSourceSize));
    EXPECT_EQ(ToAnsi(second), claims.Held(&task)->target);
    EXPECT_FALSE(FileExists(Target(dir) + L".tmp"));
    EXPECT_FALSE(FileExists(Target(dir) + L".tmp.validator"));
}

// The package's own partial file and validator wait under its name (a run
// cut off by a kill) and a file lies at that name too (a user's own): the
// package has not finished, so that file is not its download, even when it
// has the record's size or the package's bytes. The partial file and its
// validator move with the package to the next free name and resume there;
// the files at the other names stay as they are.
struct OwnPartialCase {
    const char* what;
    const char* present;    // at "package.bin": "same size", "other size" or "the package's bytes"
    bool withHash;          // the task names the package's MD5
    bool nextPlaceTaken;    // a file of no package lies at "package (2).bin.tmp"
    const wchar_t* file;    // where the package ends
};

const OwnPartialCase kOwnPartialCases[] = {
    {"no Hash, a file of the record's size", "same size", false, false, L"package (2).bin"},
    {"no Hash, a file of another size", "other size", false, false, L"package (2).bin"},
    {"another Hash, a file of the same size", "same size", true, false, L"package (2).bin"},
    {"a copy of the package itself", "the package's bytes", true, false, L"package (2).bin"},
    {"the next name's partial file is taken", "same size", false, true, L"package (3).bin"},
};

class EngineOwnPartial : public ShortTimingsTable<OwnPartialCase> {};

TEST_P(EngineOwnPartial, MovesWithThePackageAndResumes) {
    const OwnPartialCase& c = GetParam();
    const std::string source = SourceBytes(kSourceSize);
    const std::string present = std::string(c.present) == "other size"            ? std::string(300000, 'u')
                                : std::string(c.present) == "the package's bytes" ? source
                                                                                  : SourceBytes(kSourceSize, 3);
    const size_t kept = 700000;
    for (bool withClaims : {true, false}) {
        const std::string road = withClaims ? " (claims)" : " (alone)";
        WebServicePeer peer;
        ScratchDir dir;
        CreateFolderTree(dir.File(L"out"));
        const std::string folder = ToAnsi(dir.File(L"out"));
        WriteFileBytes(Target(dir) + L".tmp", source.substr(0, kept));
        ASSERT_TRUE(SaveValidator(dir, "package"));
        WriteFileBytes(Target(dir), present);
        const std::wstring taken = dir.File(L"out\\package (2).bin.tmp");
        if (c.nextPlaceTaken) WriteFileBytes(taken, "a user's notes");

        RecordingTask task(folder);
        task.expectedSize = static_cast<int64_t>(kSourceSize);
        if (c.withHash) task.expectedMd5 = Md5Hex(source);
        task.url = Url(peer, Serve(peer, dir, "package.bin"));
        FileClaims claims;
        if (withClaims) {
            // As at a restart: the package takes the name its partial file waits under.
            task.claims = &claims;
            claims.EnterAll({{&task, folder, "package", ".bin", ""}}, FindKeptNames(folder));
            ASSERT_EQ(ToAnsi(Target(dir)), claims.Held(&task)->target) << c.what << road;
        }
        ASSERT_EQ(3, RunAlone(task)) << c.what << road;
        const std::wstring file = dir.File(L"out\\") + c.file;
        EXPECT_TRUE(ReadFileBytes(file) == source) << c.what << road << ": the package under the next free name";
        EXPECT_EQ(1, GetCount(peer, "package.bin")) << c.what << road;
        EXPECT_EQ("bytes=" + std::to_string(kept) + "-", RangeOfGet(peer, "package.bin", 0))
            << c.what << road << ": its own bytes resumed";
        EXPECT_TRUE(ReadFileBytes(Target(dir)) == present) << c.what << road << ": the file there is untouched";
        if (c.nextPlaceTaken) {
            EXPECT_EQ("a user's notes", ReadFileBytes(taken)) << c.what << road;
        }
        for (const std::wstring& name : {Target(dir), file}) {
            EXPECT_FALSE(FileExists(name + L".tmp")) << c.what << road << ": nothing left behind";
            EXPECT_FALSE(FileExists(name + L".tmp.validator")) << c.what << road << ": nothing left behind";
        }
        if (withClaims) {
            EXPECT_EQ(ToAnsi(file), claims.Held(&task)->target) << c.what << road;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, EngineOwnPartial, ::testing::ValuesIn(kOwnPartialCases), CaseName<OwnPartialCase>);

// Without its partial file the package is not known to be unfinished: a run
// that ended between the final move and its "done", which leaves the
// validator at most, is done with the file of the record's size at its name.
TEST(EngineOwnPartialGone, AFileOfTheRecordsSizeIsThePackage) {
    UseShortTimings();
    WebServicePeer peer;
    ScratchDir dir;
    CreateFolderTree(dir.File(L"out"));
    WriteFileBytes(Target(dir), SourceBytes(kSourceSize));
    ASSERT_TRUE(SaveValidator(dir, "package"));
    ClaimedPackage package(dir, Url(peer, Serve(peer, dir, "package.bin")), ".bin",
                           static_cast<int64_t>(kSourceSize));
    ASSERT_EQ(3, RunAlone(package.task));
    EXPECT_EQ(0, GetCount(peer, "package.bin"));
    EXPECT_EQ(ToAnsi(Target(dir)), package.claims.Held(&package.task)->target);
    EXPECT_FALSE(FileExists(dir.File(L"out\\package (2).bin")));
}

// A package whose URL now gives another extension starts again from 0 under
// the new name. Its old partial file and validator are removed when the
// validator names the package; otherwise they are left as they are (they
// may be a user's files). A partial file another program holds open cannot
// be removed, and then its validator stays beside it.
struct OldPartialCase {
    const char* what;
    const char* owner;  // the package the validator names; nullptr: no validator
    bool heldOpen;      // another program holds the partial file, sharing no deletion
    bool removed;
};

const OldPartialCase kOldPartialCases[] = {
    {"its own validator", "package", false, true},
    {"no validator", nullptr, false, false},
    {"another package's validator", "another package", false, false},
    {"its own validator, the partial file held open", "package", true, false},
};

class EngineOldPartial : public ShortTimingsTable<OldPartialCase> {};

TEST_P(EngineOldPartial, IsRemovedOnlyWhenItIsThePackages) {
    const OldPartialCase& c = GetParam();
    WebServicePeer peer;
    ScratchDir dir;
    CreateFolderTree(dir.File(L"out"));
    const std::string oldBytes = SourceBytes(kSourceSize, 5).substr(0, 700000);
    WriteFileBytes(Target(dir) + L".tmp", oldBytes);
    if (c.owner != nullptr) {
        ASSERT_TRUE(SaveValidator(dir, c.owner));
    }
    ScopedHandle holder;
    if (c.heldOpen) {
        holder = HoldWithoutDeletion(Target(dir) + L".tmp");
        ASSERT_TRUE(holder) << c.what;
    }
    // It holds the name it had before its URL changed.
    ClaimedPackage package(dir, Url(peer, Serve(peer, dir, "package.zip")), ".bin");
    ASSERT_EQ(3, RunAlone(package.task)) << c.what;
    holder.Close();
    EXPECT_TRUE(ReadFileBytes(dir.File(L"out\\package.zip")) == SourceBytes(kSourceSize)) << c.what;
    EXPECT_EQ("", RangeOfGet(peer, "package.zip", 0)) << c.what << ": from 0";
    EXPECT_EQ(!c.removed, FileExists(Target(dir) + L".tmp")) << c.what;
    if (!c.removed) {
        EXPECT_TRUE(ReadFileBytes(Target(dir) + L".tmp") == oldBytes) << c.what;
    }
    EXPECT_EQ(c.owner != nullptr && !c.removed, FileExists(Target(dir) + L".tmp.validator")) << c.what;
    EXPECT_FALSE(FileExists(dir.File(L"out\\package.zip.tmp.validator"))) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, EngineOldPartial, ::testing::ValuesIn(kOldPartialCases), CaseName<OldPartialCase>);

// The bytes a package left behind, held open by another program while the
// package moved on, stay with their validator; a later package at that name
// whose record knows only the size resumes them only while the server's file
// is the same one, and is never done with bytes of two files.
TEST(EngineHeldPartial, ALaterPackageAtItsNameNeverStitchesTwoFiles) {
    UseShortTimings();
    WebServicePeer peer;
    ScratchDir dir;
    CreateFolderTree(dir.File(L"out"));
    WriteFileBytes(Target(dir) + L".tmp", SourceBytes(kSourceSize, 5).substr(0, 700000));
    ResumeRecord first;
    first.total = static_cast<int64_t>(kSourceSize);
    first.etag = "\"v1\"";
    first.SetOwner("package");
    first.extension = ".bin";
    ASSERT_TRUE(first.Save(Target(dir) + L".tmp.validator"));
    {
        ScopedHandle holder = HoldWithoutDeletion(Target(dir) + L".tmp");
        ASSERT_TRUE(holder);
        ClaimedPackage moved(dir, Url(peer, Serve(peer, dir, "package.zip")), ".bin");
        ASSERT_EQ(3, RunAlone(moved.task));
        ASSERT_TRUE(FileExists(Target(dir) + L".tmp")) << "the held partial file could not go";
    }

    // The server's file at that name is another one now, of the same size.
    const std::string now = SourceBytes(kSourceSize, 2);
    WriteFileBytes(dir.File(L"now.bin"), now);
    ServePackageFrom(peer, Validators("\"v2\"", ""), dir.File(L"now.bin"));
    ClaimedPackage later(dir, Url(peer, "package.bin"), ".bin", static_cast<int64_t>(kSourceSize));
    ASSERT_EQ(3, RunAlone(later.task));
    EXPECT_TRUE(ReadFileBytes(Target(dir)) == now) << "the server's file alone, not the old bytes before it";
    ASSERT_GE(GetCount(peer, "package.bin"), 1);
    std::string ifRange;
    for (auto request : peer.Requests())
        if (request.method == "GET" && request.path == "package.bin") {
            ifRange = request.headers["if-range"];
            break;
        }
    EXPECT_EQ("\"v1\"", ifRange) << "the resume names the validator of the bytes it kept";
}

TEST(EngineResume, PartialFileIsResumedFromItsSize) {
    UseShortTimings();
    WebServicePeer peer;
    ScratchDir dir;
    CreateFolderTree(dir.File(L"out"));
    const std::string source = SourceBytes(kSourceSize);
    WriteFileBytes(dir.File(L"source.bin"), source);
    peer.ServeFile("package.bin", dir.File(L"source.bin"));
    WriteFileBytes(Target(dir) + L".tmp", source.substr(0, 700000));

    RecordingTask task(ToAnsi(dir.File(L"out")));
    task.url = Url(peer, "package.bin");
    DownloadPool pool(1, true);
    pool.Hand(&task);
    ASSERT_EQ(3, WaitForEnd(task, 30000));
    EXPECT_EQ("bytes=700000-", RangeOfGet(peer, "package.bin", 0));
    EXPECT_EQ(700000, task.resumeOffset.load());
    EXPECT_EQ(static_cast<double>(kSourceSize), task.total.load()) << "total counts the bytes already on disk";
    EXPECT_TRUE(ReadFileBytes(Target(dir)) == source);
    EXPECT_FALSE(FileExists(Target(dir) + L".tmp"));
}

// Packages whose names meet once made safe, or spell another package's
// partial file, skip marker or validator, run side by side: each ends with
// its own bytes in its own file.
TEST(EngineFileClaims, PackagesWhoseNamesMeetKeepTheirOwnFiles) {
    UseShortTimings();
    WebServicePeer peer;
    ScratchDir dir;
    const std::string folder = ToAnsi(dir.File(L"out"));
    const struct {
        const char* name;
        const char* path;  // on the peer; its extension becomes the file's
        const wchar_t* file;
    } cases[] = {
        {"col:one", "a.zip", L"col_one.zip"},
        {"col/one", "b.zip", L"col_one (2).zip"},
        {"col_one", "c.zip", L"col_one (3).zip"},
        {"caseTEST", "d.zip", L"caseTEST.zip"},
        {"CASEtest", "e.zip", L"CASEtest (2).zip"},
        {"pkg", "f.zip", L"pkg.zip"},
        {"pkg.zip", "g.tmp", L"pkg.zip (2).tmp"},
        {"PKG.ZIP", "h.skip", L"PKG.ZIP (2).skip"},
        {"pkg.zip.tmp", "i.validator", L"pkg.zip.tmp (2).validator"},
    };
    FileClaims claims;
    std::vector<std::unique_ptr<RecordingTask>> tasks;
    for (unsigned i = 0; i < std::size(cases); ++i) {
        const std::wstring source = dir.File(L"source" + std::to_wstring(i) + L".bin");
        WriteFileBytes(source, SourceBytes(200 * 1024, 20 + i));
        WebServicePeer::Reply reply;
        reply.contentType = "application/octet-stream";
        reply.file = source;
        reply.pausePerBlockMs = 50;  // every transfer is still running while the others start
        peer.SetReply(cases[i].path, reply);
        tasks.push_back(std::make_unique<RecordingTask>(folder, cases[i].name));
        tasks.back()->url = Url(peer, cases[i].path);
        tasks.back()->claims = &claims;
        claims.Enter(tasks.back().get(), folder, cases[i].name, std::string(std::strrchr(cases[i].path, '.')));
    }
    {
        DownloadPool pool(static_cast<int>(std::size(cases)), true);
        for (auto& task : tasks) pool.Hand(task.get());
        for (unsigned i = 0; i < std::size(cases); ++i)
            EXPECT_EQ(3, WaitForEnd(*tasks[i], 60000)) << cases[i].name;
    }
    for (unsigned i = 0; i < std::size(cases); ++i) {
        EXPECT_TRUE(ReadFileBytes(dir.File(L"out\\") + cases[i].file) == SourceBytes(200 * 1024, 20 + i))
            << cases[i].name << ": its own bytes in its own file";
        EXPECT_EQ(1, GetCount(peer, cases[i].path)) << cases[i].name;
    }
    std::vector<std::wstring> files;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(dir.File(L"out\\*").c_str(), &found);
    ASSERT_NE(INVALID_HANDLE_VALUE, search);
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) files.push_back(found.cFileName);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    EXPECT_EQ(std::size(cases), files.size()) << "one finished file per package, nothing left beside them";
}

TEST(EngineRedirects, FinalUrlAndItsExtensionAreTaken) {
    UseShortTimings();
    WebServicePeer peer;
    ScratchDir dir;
    WriteFileBytes(dir.File(L"source.bin"), "apk bytes");
    peer.ServeFile("files/real.apk", dir.File(L"source.bin"));
    WebServicePeer::Reply hop;
    hop.status = 302;
    hop.location = Url(peer, "files/real.apk");
    peer.SetReply("hop2", hop);
    hop.location = Url(peer, "hop2");
    peer.SetReply("get?id=7", hop);

    RecordingTask task(ToAnsi(dir.File(L"out")), "game");
    task.url = Url(peer, "get?id=7");
    DownloadPool pool(1, true);
    pool.Hand(&task);
    ASSERT_EQ(3, WaitForEnd(task, 30000));
    EXPECT_EQ(Url(peer, "files/real.apk"), task.url);
    EXPECT_STREQ(".apk", task.extension);
    EXPECT_EQ("apk bytes", ReadFileBytes(dir.File(L"out\\game.apk")));
}

TEST(EngineRedirects, EndlessRedirectLoopFails) {
    UseShortTimings();
    WebServicePeer peer;
    ScratchDir dir;
    WebServicePeer::Reply loop;
    loop.status = 302;
    loop.location = Url(peer, "loop");
    peer.SetReply("loop", loop);
    RecordingTask task(ToAnsi(dir.File(L"out")));
    task.url = Url(peer, "loop");
    DownloadPool pool(1, true);
    pool.Hand(&task);
    EXPECT_EQ(4, WaitForEnd(task, 60000));
}

}  // namespace

namespace {

// A file of `size` bytes, sparse up to `tailOffset`, then `tail`.
bool WriteSparse(const std::wstring& path, long long size, long long tailOffset, const std::string& tail) {
    ScopedHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    if (!file) return false;
    LARGE_INTEGER at;
    at.QuadPart = size;
    if (!SetFilePointerEx(file.Get(), at, nullptr, FILE_BEGIN) || !SetEndOfFile(file.Get())) return false;
    at.QuadPart = tailOffset;
    DWORD written = 0;
    return tail.empty() || (SetFilePointerEx(file.Get(), at, nullptr, FILE_BEGIN) &&
                            WriteFile(file.Get(), tail.data(), static_cast<DWORD>(tail.size()), &written, nullptr));
}

TEST(EngineResume, PartialFilePastTwoGibibytesResumes) {
    UseShortTimings();
    WebServicePeer peer;
    ScratchDir dir;
    CreateFolderTree(dir.File(L"out"));
    const long long resumeAt = (2LL << 30) + 4096;
    const std::string tail = SourceBytes(1 << 20, 9);
    ASSERT_TRUE(WriteSparse(dir.File(L"source.bin"), resumeAt + static_cast<long long>(tail.size()), resumeAt, tail));
    ASSERT_TRUE(WriteSparse(Target(dir) + L".tmp", resumeAt, 0, ""));
    peer.ServeFile("package.bin", dir.File(L"source.bin"));

    RecordingTask task(ToAnsi(dir.File(L"out")));
    task.url = Url(peer, "package.bin");
    DownloadPool pool(1, true);
    pool.Hand(&task);
    ASSERT_EQ(3, WaitForEnd(task, 60000));
    EXPECT_EQ("bytes=" + std::to_string(resumeAt) + "-", RangeOfGet(peer, "package.bin", 0));
    EXPECT_EQ(resumeAt, task.resumeOffset.load());
    ScopedHandle done(CreateFileW(Target(dir).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(done);
    LARGE_INTEGER size = {};
    GetFileSizeEx(done.Get(), &size);
    EXPECT_EQ(resumeAt + static_cast<long long>(tail.size()), size.QuadPart);
    LARGE_INTEGER at;
    at.QuadPart = resumeAt;
    std::string read(tail.size(), '\0');
    DWORD got = 0;
    SetFilePointerEx(done.Get(), at, nullptr, FILE_BEGIN);
    ReadFile(done.Get(), read.data(), static_cast<DWORD>(read.size()), &got, nullptr);
    EXPECT_TRUE(read == tail) << "the bytes after 2 GiB landed at their offset";
}

}  // namespace
