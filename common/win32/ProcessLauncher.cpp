#include "win32/ProcessLauncher.h"

#include <algorithm>
#include <initializer_list>
#include <mutex>
#include <vector>

namespace {

std::mutex g_inheritLock;

// Makes a handle inheritable and puts its earlier flag back when done.
class InheritableForNow {
public:
    explicit InheritableForNow(HANDLE handle) : handle_(handle) {
        DWORD flags = 0;
        if (!ScopedHandle::IsValid(handle_) || !GetHandleInformation(handle_, &flags)) {
            handle_ = nullptr;
            return;
        }
        wasInheritable_ = (flags & HANDLE_FLAG_INHERIT) != 0;
        if (!wasInheritable_) SetHandleInformation(handle_, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    }
    ~InheritableForNow() {
        if (handle_ && !wasInheritable_) SetHandleInformation(handle_, HANDLE_FLAG_INHERIT, 0);
    }
    InheritableForNow(const InheritableForNow&) = delete;
    InheritableForNow& operator=(const InheritableForNow&) = delete;

private:
    HANDLE handle_;
    bool wasInheritable_ = true;
};

// The list of the only handles a child may inherit. Handles are inheritable
// by default in places (every socket is), so without the list a child would
// take those along too: a listening socket taken by a long-lived child (the
// adb server) keeps its port after the caller has closed it.
class InheritOnly {
public:
    explicit InheritOnly(std::initializer_list<HANDLE> candidates) {
        for (HANDLE handle : candidates)
            if (ScopedHandle::IsValid(handle) && std::find(handles_.begin(), handles_.end(), handle) == handles_.end())
                handles_.push_back(handle);
        if (handles_.empty()) return;
        SIZE_T size = 0;
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        storage_.resize(size);
        auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
        if (!InitializeProcThreadAttributeList(list, 1, 0, &size)) return;
        if (!UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                       handles_.size() * sizeof(HANDLE), nullptr, nullptr)) {
            DeleteProcThreadAttributeList(list);
            return;
        }
        list_ = list;
    }
    ~InheritOnly() {
        if (list_) DeleteProcThreadAttributeList(list_);
    }
    InheritOnly(const InheritOnly&) = delete;
    InheritOnly& operator=(const InheritOnly&) = delete;

    bool Empty() const { return handles_.empty(); }
    // Null when the list could not be made: the handles then go without it.
    LPPROC_THREAD_ATTRIBUTE_LIST List() const { return list_; }

private:
    std::vector<HANDLE> handles_;
    std::vector<unsigned char> storage_;
    LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

}  // namespace

ScopedHandle LaunchProcess(const ProcessLaunch& launch) {
    if (launch.commandLine.size() > kMaxProcessCommandLine) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return {};
    }
    std::wstring commandLine = launch.commandLine;  // CreateProcessW may write into it

    STARTUPINFOEXW startup = {};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = launch.input;
    startup.StartupInfo.hStdOutput = launch.output;
    startup.StartupInfo.hStdError = launch.error;
    if (launch.hideWindow) {
        startup.StartupInfo.dwFlags |= STARTF_USESHOWWINDOW;
        startup.StartupInfo.wShowWindow = SW_HIDE;
    }
    const InheritOnly inherit{launch.input, launch.output, launch.error};
    DWORD flags = launch.creationFlags;
    // The child may start others at once: it waits, suspended, until it is in the job.
    const bool placeInJob = launch.job != nullptr && (flags & CREATE_SUSPENDED) == 0;
    if (placeInJob) flags |= CREATE_SUSPENDED;
    if (inherit.List()) {
        startup.lpAttributeList = inherit.List();
        flags |= EXTENDED_STARTUPINFO_PRESENT;
    }

    PROCESS_INFORMATION process = {};
    BOOL started;
    {
        std::lock_guard<std::mutex> lock(g_inheritLock);
        // The same handle may serve twice (output and error); the first guard
        // remembers its flag, the second finds it already inheritable.
        InheritableForNow input(launch.input), output(launch.output), error(launch.error);
        started = CreateProcessW(launch.application, commandLine.data(), nullptr, nullptr, !inherit.Empty(), flags,
                                 nullptr, nullptr, &startup.StartupInfo, &process);
    }
    if (!started) return {};
    if (placeInJob) {
        AssignProcessToJobObject(launch.job, process.hProcess);
        ResumeThread(process.hThread);
    }
    CloseHandle(process.hThread);
    return ScopedHandle(process.hProcess);
}
