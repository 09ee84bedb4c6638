/*
 * Ends a process tree by taking one snapshot of every process, growing the tree breadth-first from
 * the root by parent id, and then terminating the root first and the others in the order they were
 * found. Creation times keep a process that merely reuses a dead parent's id out of the tree.
 */
#include "win32/ProcessKill.h"

#include <tlhelp32.h>

#include <vector>

#include "win32/ScopedHandle.h"

namespace {

ULONGLONG CreationTime(HANDLE process) {
    FILETIME created = {}, exited = {}, kernel = {}, user = {};
    // Returns 0 when the times cannot be read. A root with 0 lets every listed child through, and
    // a child read as 0 is skipped under a parent with a known time.
    if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) return 0;
    return (static_cast<ULONGLONG>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

}  // namespace

int KillProcessTree(HANDLE process, UINT exitCode) {
    const DWORD root = GetProcessId(process);
    if (root == 0) return 0;
    // The descendants are found before the root ends: its children are still
    // listed with it as their parent.
    struct Listed {
        DWORD id, parent;
    };
    std::vector<Listed> listed;
    {
        ScopedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
        PROCESSENTRY32W entry = {};
        entry.dwSize = sizeof entry;
        if (snapshot) {
            for (BOOL more = Process32FirstW(snapshot.Get(), &entry); more;
                 more = Process32NextW(snapshot.Get(), &entry))
                listed.push_back({entry.th32ProcessID, entry.th32ParentProcessID});
        }
    }
    struct Member {
        DWORD id;
        ULONGLONG created;
    };
    // The tree grows while this loop walks it, so `at` reaches each new member in turn and its own
    // children are added after it.
    std::vector<Member> tree = {{root, CreationTime(process)}};
    for (size_t at = 0; at < tree.size(); ++at) {
        for (const Listed& candidate : listed) {
            // Skipping the root's id keeps a listing that points back to the root from adding it
            // again.
            if (candidate.parent != tree[at].id || candidate.id == 0 || candidate.id == root) continue;
            ScopedHandle child(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, candidate.id));
            const ULONGLONG created = child ? CreationTime(child.Get()) : 0;
            if (created < tree[at].created) continue;  // an older process that got a reused id
            bool known = false;
            // The linear scan keeps each id only once, even when it was listed under two members.
            for (const Member& member : tree) known = known || member.id == candidate.id;
            if (!known) tree.push_back({candidate.id, created});
        }
    }
    // The root ends through the caller's handle; the others are reopened by id. A member that is
    // already gone or cannot be opened is not counted, so a root and two children ended give 3.
    int ended = TerminateProcess(process, exitCode) ? 1 : 0;
    for (size_t i = 1; i < tree.size(); ++i) {
        ScopedHandle member(OpenProcess(PROCESS_TERMINATE, FALSE, tree[i].id));
        if (member && TerminateProcess(member.Get(), exitCode)) ++ended;
    }
    return ended;
}
