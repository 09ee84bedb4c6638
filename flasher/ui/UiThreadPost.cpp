/*
 * Runs worker-thread jobs on the UI thread through a message-only window created there. Post
 * copies the job to the heap and posts its pointer; WindowProc takes ownership and runs it. Call
 * sends the address of the caller's own job, so it blocks until the job has run. Close, on the UI
 * thread, clears the handle under the lock so later Post and Call return false, frees queued jobs
 * unrun and destroys the window.
 */
#include "UiThreadPost.h"

namespace {

constexpr UINT kRunPosted = WM_APP + 1;
constexpr UINT kRunSent = WM_APP + 2;
const wchar_t kClassName[] = L"BrevlinUiThreadPost";

HMODULE ThisModule() {
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&ThisModule), &module);
    return module;
}

}  // namespace

std::shared_ptr<UiThreadPost> UiThreadPost::Create() {
    static const ATOM registered = [] {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = &UiThreadPost::WindowProc;
        wc.hInstance = ThisModule();
        wc.lpszClassName = kClassName;
        return RegisterClassW(&wc);
    }();
    (void)registered;
    std::shared_ptr<UiThreadPost> post(new UiThreadPost);
    post->uiThread_ = GetCurrentThreadId();
    // Messages to a message-only window are handled on the thread that created it, which is why
    // Create must run on the UI thread.
    post->hwnd_ = CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, ThisModule(), nullptr);
    return post;
}

UiThreadPost::~UiThreadPost() { Close(); }

HWND UiThreadPost::Window() {
    std::lock_guard<std::mutex> hold(lock_);
    return hwnd_;
}

void UiThreadPost::Close() {
    HWND hwnd;
    {
        std::lock_guard<std::mutex> hold(lock_);
        hwnd = hwnd_;
        hwnd_ = nullptr;
    }
    if (!hwnd) return;
    // Jobs still queued would reach a page that is gone: free them unrun.
    MSG message;
    // Only posted jobs are heap-owned by their message; jobs sent by Call stay owned by their
    // callers.
    while (PeekMessageW(&message, hwnd, kRunPosted, kRunPosted, PM_REMOVE))
        delete reinterpret_cast<std::function<void()>*>(message.lParam);
    DestroyWindow(hwnd);
}

bool UiThreadPost::Post(std::function<void()> job) {
    HWND hwnd = Window();
    if (!hwnd) return false;
    auto* heap = new std::function<void()>(std::move(job));
    if (PostMessageW(hwnd, kRunPosted, 0, reinterpret_cast<LPARAM>(heap))) return true;
    delete heap;
    return false;
}

bool UiThreadPost::Call(const std::function<void()>& job) {
    // Sending from the UI thread would need the window, which is gone after Close; the job is run
    // directly instead.
    if (GetCurrentThreadId() == uiThread_) {
        job();
        return true;
    }
    HWND hwnd = Window();
    if (!hwnd) return false;
    // The result is 1 only when WindowProc ran the job; a window destroyed since Window() makes
    // SendMessageW return 0.
    return SendMessageW(hwnd, kRunSent, 0, reinterpret_cast<LPARAM>(&job)) == 1;
}

bool UiThreadPost::Flush(DWORD timeoutMs) {
    // Waiting here would block the only thread that can run the empty job.
    if (GetCurrentThreadId() == uiThread_) return false;
    std::shared_ptr<void> done(CreateEventW(nullptr, TRUE, FALSE, nullptr), CloseHandle);
    if (!done.get()) return false;
    {
        // The job's copy of this token goes when the job has run or is
        // dropped unrun; either way the event is set then. A posted job
        // runs after those posted before it.
        std::shared_ptr<void> token(nullptr, [done](void*) { SetEvent(done.get()); });
        Post([token] {});
    }
    // When Post drops the job, its token copy goes at once, so the event is already set and this
    // returns true.
    return WaitForSingleObject(done.get(), timeoutMs) == WAIT_OBJECT_0;
}

LRESULT CALLBACK UiThreadPost::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kRunPosted) {
        std::unique_ptr<std::function<void()>> job(reinterpret_cast<std::function<void()>*>(lParam));
        (*job)();
        return 1;
    }
    if (message == kRunSent) {
        (*reinterpret_cast<const std::function<void()>*>(lParam))();
        return 1;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}
