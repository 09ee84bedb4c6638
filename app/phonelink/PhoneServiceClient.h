// CClient: the main program's connection to the companion app's phone
// service (the PC's port 10086, forwarded by adb to the phone). It connects
// on a starter thread, reads replies on a receive thread and hands each
// reply to the notify window as WM_ANDROID_MSG, sent, so the window handles
// them one at a time on its own thread; it tells the same window when its
// link stands and when it ends on its own. Requests are plain texts with no
// framing; ones sent before the link stands wait for it.
//
// A link stands only once the phone's side has taken the connection: adb's
// forward accepts the PC's connection even where nothing on the phone
// listens, and then closes it at once. So a connection counts as taken when
// it stays open for a short while, or when the phone has sent something.
#pragma once
#include "phonelink/PhoneReplySplitter.h"

#include <winsock2.h>
#include <windows.h>

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A reply of the phone service: wParam the zero-terminated text (valid only
// during the call; a receiver that keeps it copies it), lParam 0.
#ifndef WM_ANDROID_MSG
#define WM_ANDROID_MSG (WM_USER + 360)
#endif
// The client's word on its link, sent the same way, so it keeps its place
// among the replies: wParam CClient::kLinkConnected once the connection
// stands and the requests that waited for it went out (before its first
// reply), CClient::kLinkEnded once the link ended on its own (after its last
// reply; never for a link stopped), CClient::kLinkRefused when the link
// never stood (no connection, or one the phone's side closed at once; the
// requests that waited keep waiting for the next Start). lParam 0.
#ifndef WM_PHONE_LINK_EVENT
#define WM_PHONE_LINK_EVENT (WM_USER + 303)
#endif

class CClient {
public:
    // What the client itself reports when the phone service cannot be reached.
    static const char kConnectFailText[];
    // WM_PHONE_LINK_EVENT's wParam.
    static constexpr WPARAM kLinkConnected = 1;
    static constexpr WPARAM kLinkEnded = 2;
    static constexpr WPARAM kLinkRefused = 3;
    // How long a new connection must stay open to count as taken.
    static constexpr DWORD kTakenAfterMs = 1000;

    CClient();
    ~CClient();
    CClient(const CClient&) = delete;
    CClient& operator=(const CClient&) = delete;

    // Starts one try of a link to host:port (an earlier link is stopped
    // first) and returns at once; the outcome arrives as a link event to
    // notifyWindow. `takenAfterMs`: see kTakenAfterMs.
    void Start(HWND notifyWindow, const wchar_t* host, int port, DWORD takenAfterMs = kTakenAfterMs);
    // Sends a request on the link that stands, or keeps it until a link
    // stands; with no link, or one that ended, it waits for the next Start.
    // False when the text could not be handed to the connection.
    bool Send(const std::string& request);
    // Ends the link and its threads. Bounded: it handles the replies the
    // receive thread is sending to this thread meanwhile, so it cannot
    // deadlock with a receive thread waiting for the notify window.
    void Stop();

    // One connection attempt to host:port; the socket on success.
    static bool ConnetToServer(const wchar_t* host, int port, SOCKET& socket);
    // Sends each reply of `text` to the notify window (pieces cut at reply
    // boundaries; an incomplete last reply waits for the next receive).
    void DispatchReply(const std::string& text);

    // The link stands: the phone's side took its connection.
    bool IsConnected() const;
    // True when the started link has ended without Stop: its connection
    // failed, the phone closed it or a receive failed. Requests sent now
    // never reach the phone until the link is started again.
    bool LinkLost() const;
    // True from a link's start until it ends: it stands, or is being tried.
    bool LinkStanding() const;
    // Forgets the requests waiting for the next Start; true when there were any.
    bool DropWaitingRequests();
    const std::wstring& Host() const { return host_; }
    int Port() const { return port_; }

private:
    struct Link;  // one started link: its socket, stop flag and threads
    struct Waiting;  // requests waiting for a link that stands

    static void Run(const std::shared_ptr<Link>& link);

    HWND notifyWindow_ = nullptr;
    std::wstring host_ = L"127.0.0.1";
    int port_ = 12345;

    mutable std::mutex mutex_;  // guards link_
    std::shared_ptr<Link> link_;
    // Shared with the links, which send them once they stand; a link that
    // never stood leaves them for the next.
    std::shared_ptr<Waiting> waiting_;
};
