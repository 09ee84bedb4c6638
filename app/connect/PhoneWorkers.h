// The short-lived workers of the phone connection: the driver check after a
// USB arrival, the connection after the Android id is known or the user asks,
// and the screenshot. Each gets its own copy of what it needs, taken on the
// UI thread, and reports to the frame by posted messages only.
#pragma once

#include <windows.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "device/DeviceEnumerator.h"
#include "device/UsbArrival.h"
#include "web/WebHosts.h"

struct PhoneJob {
    HWND frame = nullptr;
    HMODULE hemlar = nullptr;
    WebEndpoint api;
    std::wstring vid, pid;  // from the last USB arrival; empty when none
    std::string androidId;  // "VID_xxxx&PID_xxxx" from the start-up probe
    HANDLE driverMutex = nullptr;          // "ticketsBrush": one driver check at a time
    IDeviceEnumerator* devices = nullptr;  // lives as long as the process
    std::wstring tempFolder;               // with a trailing backslash
    DWORD serviceWaitMs = 5000;            // the service check's wait for the app
    unsigned phoneSession = 0;             // the frame's phone session when the job was made
    // The frame's session as it is now: a job of an earlier session (its
    // device went away, or another device arrived) asks nothing more of the
    // phone or the service. None: the job always goes on.
    std::shared_ptr<const std::atomic<unsigned>> currentSession;
    // The ids of the devices plugged in that may be the phone, the newest
    // first. The phone is identified under the ids of the USB device adb
    // talks to; where that cannot be told, of several ADB interfaces the
    // first of these that has one is taken.
    std::vector<UsbIds> candidates;
};

// False once the frame's phone session has moved on from the job's.
bool JobStillWanted(const PhoneJob& job);

// The bodies, run on the calling thread. Results as the thread procedures
// return them: 0 / 1 done, -1 no phone.
int TryConnectAndroid(const PhoneJob& job);
int ConnectPhone(const PhoneJob& job);
int TakeScreenshot(const PhoneJob& job);
// Gives the companion app `job.serviceWaitMs` to start, then asks whether its
// run failed: kPhoneLogError when it did, kShowAuthorize when it waits for
// the user's authorisation on the phone.
int CheckService(const PhoneJob& job);

// Starts a worker on a copy of the job; the returned handle is the caller's.
HANDLE StartTryConnectAndroidThread(const PhoneJob& job);
HANDLE StartConnectPhoneThread(const PhoneJob& job);
HANDLE StartScreenshotThread(const PhoneJob& job);
HANDLE StartCheckServiceThread(const PhoneJob& job);
