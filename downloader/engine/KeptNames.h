// The names unfinished downloads had before the program ended, read back
// from the validator files beside their partial files: each names the
// package it was fetched for and the extension its name was made with, so
// at a restart a package takes the very file it was filling, whatever
// names other packages take or a redirect gave it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct KeptName {
    std::string owner;      // the package's name as its validator records it
    std::string folder;     // the folder it was found in
    std::string file;       // the download's file name in the folder
    std::string extension;  // the extension the name was made with
    int64_t bytes = 0;      // bytes already in its partial file
};

// Every download in `folder` whose validator names its package and whose
// partial file or finished file is there. Names that are not plain file
// names are left out.
std::vector<KeptName> FindKeptNames(const std::string& folder);
