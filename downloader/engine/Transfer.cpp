// One transfer attempt of a task: the partial file is appended to from its
// current size, only a successful reply's body is written, and the finished
// file is checked and moved into place before the task counts as done.
// A resume asks for the rest only while the server's file is the one the
// partial file was fetched from (If-Range with the validator kept beside
// it); a file that changed (a 200 to the resume, or other validators), or
// that arrives shorter than announced (or, with no total announced, than its
// owner knows it), never counts as done. A file already at the package's
// name is the package only when it matches it (TargetOnDisk.h) and no
// partial file of the package's own waits (OwnPartial.h); it is never
// replaced.
#include "engine/Downloader.h"
#include "engine/EngineTimings.h"
#include "engine/FileClaims.h"

#include "curl/CurlEasy.h"
#include "engine/OwnPartial.h"
#include "engine/PartialFile.h"
#include "engine/ResumeRecord.h"
#include "engine/SafeFileName.h"
#include "engine/TargetOnDisk.h"
#include "win32/FileUtil.h"
#include "win32/TextConvert.h"

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

struct TransferState {
    IProgress* task = nullptr;
    const std::atomic<bool>* stop = nullptr;
    PartialFile* file = nullptr;
    int64_t offset = 0;
    ResumeRecord kept;           // what the bytes on disk were fetched under
    std::wstring validatorPath;  // where a fresh download keeps its record
    // The latest response head (a redirect starts a new one):
    long httpStatus = 0;
    int64_t rangeStart = -1;     // from Content-Range of a 206
    int64_t rangeTotal = -1;     // "bytes */N" of a 416, or "/N" of a 206
    int64_t contentLength = -1;
    std::string etag;
    std::string lastModified;
    // What the body did:
    bool bodyStarted = false;
    bool bodyRefused = false;  // the body was not the expected bytes
    bool fileChanged = false;  // the server's file is not the one on disk
    bool writeFailed = false;
};

bool StartsWithNoCase(const char* text, size_t length, const char* prefix) {
    const size_t n = std::strlen(prefix);
    return length >= n && _strnicmp(text, prefix, n) == 0;
}

std::string HeaderValue(const std::string& line) {
    size_t start = line.find(':');
    start = start == std::string::npos ? line.size() : start + 1;
    size_t end = line.size();
    while (start < end && (line[start] == ' ' || line[start] == '\t')) ++start;
    while (end > start && (line[end - 1] == '\r' || line[end - 1] == '\n' || line[end - 1] == ' ')) --end;
    return line.substr(start, end - start);
}

size_t header_proc(char* data, size_t size, size_t count, void* user) {
    auto* state = static_cast<TransferState*>(user);
    const size_t length = size * count;
    const std::string line(data, length);
    if (StartsWithNoCase(data, length, "HTTP/")) {
        const size_t space = line.find(' ');
        state->httpStatus = space == std::string::npos ? 0 : std::strtol(line.c_str() + space + 1, nullptr, 10);
        state->rangeStart = -1;
        state->rangeTotal = -1;
        state->contentLength = -1;
        state->etag.clear();
        state->lastModified.clear();
    } else if (StartsWithNoCase(data, length, "Content-Range:")) {
        // "bytes S-E/T" or "bytes */T"
        const size_t unit = line.find("bytes");
        const size_t slash = line.find('/');
        if (unit != std::string::npos && slash != std::string::npos) {
            const char* range = line.c_str() + unit + 5;
            while (*range == ' ') ++range;
            if (*range != '*') state->rangeStart = std::strtoll(range, nullptr, 10);
            if (line[slash + 1] != '*') state->rangeTotal = std::strtoll(line.c_str() + slash + 1, nullptr, 10);
        }
    } else if (StartsWithNoCase(data, length, "Content-Length:")) {
        state->contentLength = std::strtoll(HeaderValue(line).c_str(), nullptr, 10);
    } else if (StartsWithNoCase(data, length, "ETag:")) {
        state->etag = HeaderValue(line);
    } else if (StartsWithNoCase(data, length, "Last-Modified:")) {
        state->lastModified = HeaderValue(line);
    }
    return length;
}

// What the current reply says about the whole file.
ResumeRecord ReplyRecord(const TransferState& state) {
    ResumeRecord reply;
    // A 206 names the whole in its Content-Range, and so does a 416 ("*/N").
    reply.total = state.httpStatus == 206 || state.httpStatus == 416 ? state.rangeTotal : state.contentLength;
    reply.etag = state.etag;
    reply.lastModified = state.lastModified;
    return reply;
}

// Decides, at the first body byte, whether the body may reach the partial
// file: a 200 from the start (its total and validator are kept for a later
// resume), or a 206 from exactly the resume offset of the same file.
bool AcceptBody(TransferState& state) {
    if (state.httpStatus == 200 && state.offset == 0) {
        ResumeRecord fresh = ReplyRecord(state);
        fresh.SetOwner(state.task->name);
        fresh.extension = state.task->extension;
        if (!fresh.Save(state.validatorPath)) DeleteFileW(state.validatorPath.c_str());
        return true;
    }
    if (state.httpStatus == 206 && state.rangeStart == state.offset) {
        if (state.kept.ContradictedBy(ReplyRecord(state))) {
            state.fileChanged = true;
            return false;
        }
        return true;
    }
    state.bodyRefused = true;
    return false;
}

size_t write_proc(char* data, size_t size, size_t count, void* user) {
    auto* state = static_cast<TransferState*>(user);
    const size_t length = size * count;
    if (!state->bodyStarted) {
        if (!AcceptBody(*state)) return 0;
        state->bodyStarted = true;
    }
    if (!state->file->Append(data, length)) {
        state->writeFailed = true;
        return 0;
    }
    return length;
}

int progress_proc(void* user, curl_off_t dltotal, curl_off_t dlnow, curl_off_t, curl_off_t) {
    auto* state = static_cast<TransferState*>(user);
    IProgress* task = state->task;
    if (task == nullptr || task->status.load() != 0) return -1;
    if (state->stop != nullptr && state->stop->load()) return -1;
    if (dlnow == 0 || dltotal == 0) return 0;
    task->now = static_cast<double>(state->offset + dlnow);
    task->total = static_cast<double>(state->offset + dltotal);
    task->OnProgress();
    return 0;
}

// The transfer handle stays published in the task's slot until the attempt
// has let go of its files, so a resumed task is handed to a worker only
// once its partial file is free.
struct SlotGuard {
    std::atomic<void*>* slot;
    ~SlotGuard() { slot->store(nullptr); }
};

// The result of a finished transfer, from what its replies said.
int Outcome(CURLcode result, TransferState& state, bool flushed) {
    PartialFile& file = *state.file;
    if (state.offset > 0 && state.httpStatus == 200) {
        // A resume answered with the whole file: the server's file changed
        // (If-Range), or it serves no ranges. Either way the bytes kept
        // cannot be continued, also when the reply ended at once because its
        // length equals them (the transfer library then reads no body).
        file.Truncate();
        return kDownloadRangeRestart;
    }
    if (result == CURLE_OK && state.offset > 0 && !state.bodyStarted &&
        (state.httpStatus == 416 || state.httpStatus == 206) && state.kept.ContradictedBy(ReplyRecord(state))) {
        // A resume answered without a body still names the server's file:
        // when that changed, the bytes kept belong to the old one.
        file.Truncate();
        return kDownloadRangeRestart;
    }
    if (result == CURLE_OK && state.httpStatus == 416 && state.offset > 0 && state.rangeTotal == state.offset &&
        (state.kept.total < 0 || state.kept.total == state.offset)) {
        // The partial file already holds every byte (a run ended between the
        // last byte and the move): nothing to fetch.
        return kDownloadOk;
    }
    if (state.fileChanged || result == CURLE_RANGE_ERROR || (state.offset > 0 && state.httpStatus == 416) ||
        (state.bodyRefused && (state.httpStatus == 200 || state.httpStatus == 206))) {
        // The server's file changed (If-Range answered with the whole file,
        // or another total or validator), ignored the range, or is shorter
        // than the partial file: the bytes on disk cannot be trusted.
        file.Truncate();
        return kDownloadRangeRestart;
    }
    if (state.bodyRefused || (result == CURLE_OK && state.httpStatus >= 300)) return kDownloadHttpError;
    if (state.writeFailed || !flushed) return CURLE_WRITE_ERROR;
    if (result != CURLE_OK) return result;
    // A clean end is complete only when the file holds what was announced:
    // the reply's total, and the total of the download's first reply. A
    // server that named no total (a body ended by the close) leaves it to
    // the byte count the task's owner knows.
    const int64_t size = file.Size();
    const int64_t announced = ReplyRecord(state).total;
    const int64_t first = state.offset > 0 ? state.kept.total : announced;
    int64_t expected = announced >= 0 ? announced : first;
    if (expected < 0 && state.task->expectedSize > 0) expected = state.task->expectedSize;
    if ((first >= 0 && announced >= 0 && first != announced) || (expected >= 0 && size > expected)) {
        file.Truncate();
        return kDownloadRangeRestart;
    }
    if (expected >= 0 && size < expected) return kDownloadShort;
    return kDownloadOk;
}

}  // namespace

int download_proc(IProgress* task, std::atomic<void*>* slot, const std::atomic<bool>* stop) {
    if (task == nullptr) return kDownloadOk;
    if (task->url.empty()) return kDownloadEmptyUrl;

    CreateFolderTree(AnsiToWide(task->folder));
    // The bytes the package left under the name it held. While they wait it
    // has not finished: no file at any name is then its download, and a name
    // taken on disk moves them to the next free one. Bytes fetched under
    // another extension (the URL now leads elsewhere) are not continued.
    const std::optional<TaskFilePaths> before = HeldPathsOf(*task);
    const std::optional<ResumeRecord> waiting = before ? OwnPartialAt(*before, task->name) : std::nullopt;
    const bool unfinished = waiting && waiting->ExtensionFor(FileNameOf(before->target)) == task->extension;
    // Files of the task's own: no other task's target, partial file, skip
    // marker or validator, and no file on disk that is not this package.
    std::vector<std::string> refused;
    std::optional<TaskFilePaths> paths;
    bool inPlace = false;
    for (;;) {
        paths = ClaimPathsOf(*task, refused);
        if (!paths) {
            // A task deleted meanwhile holds no name: nothing to say.
            if (task->status.load() == 2) return kDownloadAborted;
            EngineLog("下载出错，文件名被拒绝：\n 文件名： " + task->folder + "\\" + task->name + task->extension +
                      "\n 地址： " + task->url);
            return kDownloadNameRefused;
        }
        const TargetOnDisk there = LookAtTarget(*task, paths->target);
        const bool moved = !before || paths->target != before->target;
        // Already in place only when it is this package (its Hash, or its
        // size without one) and no bytes of its own wait; anything else
        // keeps its file and the task takes another name. A skip marker
        // counts as done.
        inPlace = FileExists(AnsiToWide(paths->skip)) ||
                  (!unfinished && !OwnPartialAt(*paths, task->name) && there == TargetOnDisk::MayBeTheTasks &&
                   Md5Matches(paths->target, task->expectedMd5));
        const bool blocked = there != TargetOnDisk::Absent || (unfinished && moved && PartialPlaceTaken(*paths));
        if (inPlace || !blocked) break;
        refused.push_back(FileNameOf(paths->target));
    }
    if (waiting && paths->target != before->target) {
        // The bytes go with the package to its new name, or, when they
        // cannot, it starts there from 0 and they are removed.
        if (!unfinished || inPlace || !CarryPartial(*before, *paths)) RemovePartial(*before);
    }
    std::wstring wideTarget = AnsiToWide(paths->target);
    if (inPlace) {
        int expected = 0;
        task->status.compare_exchange_strong(expected, 3);
        return kDownloadOk;
    }

    PartialFile file;
    const std::wstring widePartial = AnsiToWide(paths->partial);
    // A task paused and resumed at once may still have its previous transfer
    // winding down on another worker, holding the partial file: wait for it.
    for (int waits = 0; !file.Open(widePartial) && GetLastError() == ERROR_SHARING_VIOLATION && waits < 60; ++waits) {
        if (stop != nullptr && stop->load()) break;
        Sleep(50);
    }
    if (!file.IsOpen()) {
        EngineLog("下载出错：\n 文件名： " + paths->partial + "\n 地址： " + task->url);
        return kDownloadCannotOpen;
    }
    TransferState state;
    state.task = task;
    state.stop = stop;
    state.file = &file;
    state.offset = file.Size();
    state.validatorPath = AnsiToWide(paths->validator);
    if (state.offset > 0) {
        state.kept.Load(state.validatorPath);
        if (!state.kept.BelongsTo(task->name)) {
            // Left under this name by another package: not a start of this one.
            file.Truncate();
            state.offset = 0;
            state.kept = ResumeRecord();
        }
    }
    task->resumeOffset = state.offset;

    CurlEasy handle;
    if (!handle) return CURLE_FAILED_INIT;
    SlotGuard published{slot};
    slot->store(handle.Get());
    CURL* curl = handle.Get();
    curl_easy_setopt(curl, CURLOPT_URL, task->url.c_str());
    ApplyTransferLimits(curl);
    ApplyBulkReceive(curl);
    curl_easy_setopt(curl, CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(state.offset));
    CurlHeaders ifRange;
    if (state.offset > 0 && !state.kept.IfRangeValue().empty()) {
        ifRange.Append(("If-Range: " + state.kept.IfRangeValue()).c_str());
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, ifRange.Get());
    }
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, header_proc);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &state);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, write_proc);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &state);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, progress_proc);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &state);
    const CURLcode result = curl_easy_perform(curl);
    const bool flushed = file.Flush();

    const int outcome = Outcome(result, state, flushed);
    if (outcome != kDownloadOk) {
        // Nothing fetched (an error page, a refused or aborted reply): leave
        // no empty partial file, nor its record, behind.
        if (file.Size() == 0) {
            file.Close();
            RemovePartial(*paths);
        }
        return outcome;
    }
    file.Close();

    if (task->status.load() == 2) return kDownloadOk;
    if (!Md5Matches(paths->partial, task->expectedMd5)) {
        RemovePartial(*paths);
        return kDownloadChecksumMismatch;
    }
    Sleep(EngineTimings().beforeMoveMs);
    // Never over a file that came meanwhile (a user's own): the package then
    // takes the next free name.
    for (int tries = 0; !MoveFileExW(widePartial.c_str(), wideTarget.c_str(), 0); ++tries) {
        const DWORD error = GetLastError();
        if ((error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) || tries >= 3) return kDownloadMoveFailed;
        refused.push_back(FileNameOf(paths->target));
        const std::optional<TaskFilePaths> next = ClaimPathsOf(*task, refused);
        if (!next) return kDownloadMoveFailed;
        paths = next;
        wideTarget = AnsiToWide(paths->target);
    }
    DeleteFileW(state.validatorPath.c_str());
    return kDownloadOk;
}
