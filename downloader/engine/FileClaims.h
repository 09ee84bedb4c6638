// Which package task owns which file of a download folder. Names made safe
// can meet ("col:one", "col/one" and "col_one" all become "col_one";
// "caseTEST" and "CASEtest" are one file where case is ignored), and a name
// with its extension can spell another task's ".tmp", ".skip" or validator
// file. A task whose plain name would meet an earlier task's files gets
// "<stem> (2)<ext>", "(3)" and so on; so does a task whose name is taken on
// disk by a file that is not its download (TargetOnDisk.h). A finished task
// holds the file its record names; a deleted one holds nothing.
#pragma once

#include "engine/KeptNames.h"
#include "engine/SafeFileName.h"

#include <mutex>
#include <optional>
#include <string>
#include <vector>

class IProgress;

class FileClaims {
public:
    // A task as the list knows it: its folder, name and the extension its
    // URL gives before any probe. `doneFile`: the path of a finished task's
    // file (its record's ObjectUrl), else empty.
    struct Entry {
        const IProgress* task = nullptr;
        std::string folder;
        std::string stem;
        std::string extension;
        std::string doneFile;
    };

    // A task new to the list: it gets the first name free of every other
    // task's files.
    void Enter(const IProgress* task, const std::string& folder, const std::string& stem,
               const std::string& extension, const std::string& doneFile = std::string());
    // The tasks of a restart, in list order. Finished tasks take their files
    // first; an unfinished task whose partial file waits under a name
    // (`kept`) takes that name again; the others are given names after them,
    // in list order.
    void EnterAll(const std::vector<Entry>& entries, const std::vector<KeptName>& kept);
    // The task holds no name from now on, and a later Claim gives it none.
    void Leave(const IProgress* task);

    // The paths the task downloads to with this extension (the effective
    // URL's): the files it holds when they are for the same folder and
    // extension and not among `refused` (names whose file on disk proved not
    // to be the task's), else the first name free of every other task's
    // files, of `refused` and of files on disk that cannot be the task's.
    // Empty when the task holds no place here (it left), the name cannot be
    // made safe or no free name fits.
    std::optional<TaskFilePaths> Claim(const IProgress* task, const std::string& folder, const std::string& stem,
                                       const std::string& extension,
                                       const std::vector<std::string>& refused = std::vector<std::string>());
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
    // of another holding, is not refused and is not taken on disk; sets
    // `holding`'s file and keys.
    bool Choose(Holding& holding, const std::string& stem, const std::vector<std::string>& refused) const;
    bool MeetsAnother(const Holding& holding) const;
    Holding* Find(const IProgress* task);
    void Place(const Holding& holding);  // enters or replaces the task's holding

    mutable std::mutex lock_;
    std::vector<Holding> holdings_;
};

// The paths a task downloads to: through its claims when it has them, else
// the first of its numbered names that is free on disk and not `refused`.
std::optional<TaskFilePaths> ClaimPathsOf(IProgress& task, const std::vector<std::string>& refused);

// The paths of a task's files: those it holds in its claims, else the plain
// ones of its folder, name and extension.
std::optional<TaskFilePaths> HeldPathsOf(const IProgress& task);

// The file name part of a path.
std::string FileNameOf(const std::string& path);
