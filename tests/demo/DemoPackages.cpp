// Writes the packages the run command's demo serves and installs, into a
// folder: the companion app the demo phone has installed, a small app to
// download and install (with its icon), and a ROM for the demo phone with
// the recovery package that flashes it.
//   demo_packages.exe <folder>
#include <windows.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "FlashFixtures.h"
#include "PngWriter.h"
#include "TestPaths.h"
#include "ZipWriter.h"

namespace {

// An APK as far as the demo needs one: a zip with a manifest and code.
std::string AppPackage(const std::string& package, const std::string& label) {
    return testsupport::BuildZip({{"AndroidManifest.xml", "<manifest package=\"" + package + "\" label=\"" + label + "\"/>\n"},
                                  {"classes.dex", std::string(16384, 'D')},
                                  {"res/drawable/icon.png", "icon"}});
}

// The demo app's icon: a green rounded square holding a white speech bubble.
std::vector<uint32_t> AppIcon(int size) {
    std::vector<uint32_t> pixels(static_cast<size_t>(size) * size, 0);
    const double corner = size * 0.2, middle = size / 2.0;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const double dx = std::max(std::max(corner - x, x - (size - 1 - corner)), 0.0);
            const double dy = std::max(std::max(corner - y, y - (size - 1 - corner)), 0.0);
            if (dx * dx + dy * dy > corner * corner) continue;
            const double bx = (x - middle) / (size * 0.3), by = (y - middle * 0.95) / (size * 0.24);
            const bool bubble = bx * bx + by * by <= 1.0 || (y > middle && y < size * 0.78 && x > size * 0.3 &&
                                                               x < size * 0.3 + (size * 0.78 - y) * 0.8);
            pixels[static_cast<size_t>(y) * size + x] = bubble ? 0xFFFFFFFFu : 0xFF2DC100u;
        }
    }
    return pixels;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: demo_packages <folder>\n");
        return 2;
    }
    std::wstring folder = argv[1];
    if (folder.back() != L'\\') folder += L'\\';
    CreateDirectoryW(folder.c_str(), nullptr);
    const int icon = 72;
    const bool written =
        testsupport::WriteFileBytes(folder + L"companion.apk", AppPackage("com.vandrell.mrtq", "Kovi助手")) &&
        testsupport::WriteFileBytes(folder + L"weixin.apk", AppPackage("com.tencent.mm", "微信")) &&
        testsupport::WritePng(folder + L"weixin.png", icon, icon, AppIcon(icon)) &&
        testsupport::WriteFileBytes(folder + L"cancro-rom.zip", flashfixtures::RomPackage("cancro", "MI 4LTE")) &&
        testsupport::WriteFileBytes(folder + L"recovery.zip",
                                    flashfixtures::RecoveryPackage(flashfixtures::InOrder()));
    if (!written) {
        std::fprintf(stderr, "demo_packages: cannot write into the folder\n");
        return 1;
    }
    return 0;
}
