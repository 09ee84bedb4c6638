// An offered package the updater refused for what it holds (it did not open
// as a zip, named places outside the installation or one file twice, put a
// file where the installation has a folder, or held data that failed its CRC
// or its declared size) is remembered in "autoupdate\refused", so that it is
// neither fetched nor tried again at every start, closing the main program
// each time, until the service offers another version or another package.
// A package that failed for a cause of the moment (a file in use, a full
// disk, a cut download) is not remembered: the next start tries it again.
#pragma once

#include <string>

#include "core/UpdatePaths.h"

struct PackageOffer {
    std::string version;     // "versionName" of newjson
    std::string packageUrl;  // the flavour's package URL member of newjson
};

// The offer newjson holds now.
PackageOffer CurrentOffer(const UpdatePaths& paths, const std::string& packageUrlKey);

void RememberRefusedOffer(const UpdatePaths& paths, const PackageOffer& offer);
bool IsRefusedOffer(const UpdatePaths& paths, const PackageOffer& offer);
