// Which package task owns which file of a download folder. Names made safe
// can meet ("col:one", "col/one" and "col_one" all become "col_one";
// "caseTEST" and "CASEtest" are one file where case is ignored), and a name
// with its extension can spell another task's ".tmp", ".skip" or validator
// file. Tasks are entered in list order, which is the order of the database
// rows, so a restart hands out the same names again: the first task keeps
// its plain name, a later one whose plain name would meet an earlier task's
// files gets "<stem> (2)<ext>", "(3)" and so on. A finished task holds the
// file its record names.
#pragma once

#include "engine/SafeFileName.h"

#include <mutex>
#include <optional>
#include <string>
#include <vector>

class IProgress;

class FileClaims {
public:
    // A task in list order, with the extension its URL gives before any
    // probe. `doneFile`: the path of a finished task's file (its record's
    // ObjectUrl), else empty.
    void Enter(const IProgress* task, const std::string& folder, const std::string& stem,
               const std::string& extension, const std::string& doneFile = std::string());
    void Leave(const IProgress* task);

    // The paths the task downloads to with this extension (the effective
    // URL's): the files it holds when they are for the same folder and
    // extension, else the first name free of every other task's files.
    // Empty when the name cannot be made safe or no free name fits.
    std::optional<TaskFilePaths> Claim(const IProgress* task, const std::string& folder, const std::string& stem,
                                       const std::string& extension);
    // The paths the task holds now; empty when it holds none.
    std::optional<TaskFilePaths> Held(const IProgress* task) const;

private:
    struct Holding {
        const IProgress* task = nullptr;
        std::string folder;
        std::string extension;
        std::string file;  // empty: the task holds no name (it was refused)
        std::wstring folderKey;
        std::wstring fileKey;
    };

    // The first name for `stem` + `extension` in `folder` that meets no file
    // of another holding; sets `holding`'s file and keys.
    bool Choose(Holding& holding, const std::string& stem) const;
    bool MeetsAnother(const Holding& holding) const;
    Holding* Find(const IProgress* task);

    mutable std::mutex lock_;
    std::vector<Holding> holdings_;  // in list order
};

// The paths of a task's files: those it holds in its claims, else the plain
// ones of its folder, name and extension.
std::optional<TaskFilePaths> HeldPathsOf(const IProgress& task);
