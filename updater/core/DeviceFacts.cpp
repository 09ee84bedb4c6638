#include "core/DeviceFacts.h"

#include <windows.h>

#include "core/GuardedCall.h"
#include "core/UpdateCheck.h"
#include "win32/TextConvert.h"

namespace {

constexpr int kMacAttempts = 5;

template <typename Function>
Function Export(HMODULE module, const char* name) {
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

struct Library {
    explicit Library(const wchar_t* name) : module(LoadLibraryW(name)) {}
    ~Library() {
        if (module) FreeLibrary(module);
    }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
    HMODULE module;
};

}  // namespace

DeviceFacts AskExports(GetWindowsVersionFn windowsVersion, GetHDiskMacFn diskMac) {
    DeviceFacts facts;
    wchar_t version[260] = {};
    windowsVersion(version);
    version[259] = L'\0';
    facts.os = WideToAnsi(version);
    // The first call that returns gives the address, also when the bridge
    // found none and left the buffer empty; only a call that raised is
    // tried again.
    for (int attempt = 0; attempt < kMacAttempts; ++attempt) {
        char mac[260] = {};
        if (!CallGuarded([&] { diskMac(mac); })) continue;
        facts.mac.assign(mac, BoundedLength(mac, sizeof(mac)));
        return facts;
    }
    facts.mac = "-";
    return facts;
}

DeviceFacts AskDeviceBridge() {
    Library bridge(L"Hemlar.dll");
    if (!bridge.module) return DeviceFacts();
    auto windowsVersion = Export<GetWindowsVersionFn>(bridge.module, "GetWindowsVersion");
    auto diskMac = Export<GetHDiskMacFn>(bridge.module, "GetHDiskMac");
    if (!windowsVersion || !diskMac) {
        UpdaterTrace(L"Hemlar.dll load error");
        return DeviceFacts();
    }
    return AskExports(windowsVersion, diskMac);
}
