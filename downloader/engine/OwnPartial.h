// The partial file and validator a package left under one of its names.
// They are the package's own when the validator names the package: while
// they wait, the package has not finished, whatever file lies at that name.
// When the package moves to another name its bytes go with it or, when they
// cannot be continued there, are removed. A partial file without such a
// validator is never touched: it may be a user's.
#pragma once

#include "engine/ResumeRecord.h"
#include "engine/SafeFileName.h"

#include <optional>
#include <string>

// The validator of the package `name`'s own partial file at `paths`; empty
// when there is no partial file or its validator names no package or another.
std::optional<ResumeRecord> OwnPartialAt(const TaskFilePaths& paths, const std::string& name);

// True when anything lies at the places of `paths`' partial file or validator.
bool PartialPlaceTaken(const TaskFilePaths& paths);

// Moves a partial file and its validator from `from` to `to`: the validator
// is copied first and the old one removed last, so a kill in between leaves
// the bytes beside a validator that names their package. False, with the
// files left at `from`, when a place at `to` is taken or a move fails.
bool CarryPartial(const TaskFilePaths& from, const TaskFilePaths& to);

// Deletes a partial file and then, once it is gone, its validator. A partial
// file that cannot be removed (another program holds it open) keeps its
// validator, so no later package resumes its bytes blind. True when the
// partial file is gone.
bool RemovePartial(const TaskFilePaths& paths);
