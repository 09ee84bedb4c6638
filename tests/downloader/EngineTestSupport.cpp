/*
 * Helpers the engine tests share: seeded source bytes, polling a task until it reaches a final
 * status, peer URLs and counts of the GETs it received, lowercase MD5 hex, and a file handle that
 * blocks deletion. Each helper stands alone, so tests may call them in any order.
 */
#include "EngineTestSupport.h"

#include "archive/ZMD5.h"

namespace enginetest {

std::string SourceBytes(size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    // The seed is mixed in once, then each byte takes bits 16 to 23 of the advancing state. The
    // same size and seed always give the same bytes.
    unsigned state = seed * 2654435761u + 12345u;
    for (char& c : bytes) {
        state = state * 1103515245u + 12345u;
        c = static_cast<char>(state >> 16);
    }
    return bytes;
}

int WaitForEnd(const IProgress& task, unsigned timeoutMs) {
    // A status below 1 counts as still running. The status is read again after the wait, so a
    // timeout returns whatever non-final value it holds then.
    WaitUntil([&] { return task.status.load() >= 1; }, timeoutMs);
    return task.status.load();
}

std::string Url(const testpeers::WebServicePeer& peer, const std::string& path) {
    return "http://" + peer.HostAndPort() + "/" + path;
}

int GetCount(const testpeers::WebServicePeer& peer, const std::string& path) {
    int count = 0;
    for (const auto& request : peer.Requests())
        if (request.method == "GET" && request.path == path) ++count;
    return count;
}

std::string RangeOfGet(const testpeers::WebServicePeer& peer, const std::string& path, int n) {
    for (const auto& request : peer.Requests()) {
        if (request.method != "GET" || request.path != path) continue;
        // n is zero-based, so n = 1 selects the second matching GET. A matching request without a
        // Range header gives an empty string, which differs from the no-such-request text.
        if (n-- == 0) {
            auto range = request.headers.find("range");
            return range == request.headers.end() ? "" : range->second;
        }
    }
    return "(no such request)";
}

std::string Md5Hex(const std::string& bytes) {
    ZMD5 md5;
    md5.Reset();
    md5.Update(bytes.data(), bytes.size());
    std::string hex = md5.Final();
    // Lowered so that comparisons hold whatever case Final returns.
    for (char& c : hex) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return hex;
}

ScopedHandle HoldWithoutDeletion(const std::wstring& path) {
    return ScopedHandle(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr));
}

}  // namespace enginetest
