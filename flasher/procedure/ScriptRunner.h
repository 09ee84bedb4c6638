// Runs the flashing scripts and the adb push hidden, handing their output to
// the caller in chunks as it comes.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <string_view>

namespace scriptrunner {

// Called with each piece of output (at most kChunkBytes).
using ChunkHandler = std::function<void(std::string_view chunk)>;
// Asked again and again while the child runs; true ends the child and every
// process it started. Before each ask, all the child printed until the
// previous ask ended has been handed to the chunk handler.
using StopCheck = std::function<bool()>;
constexpr size_t kChunkBytes = 4096;

enum RunResult : int {
    kRunOk = 0,  // the child ran to its end; its exit status is reported apart
    kPipeFailed = -1,
    kStartFailed = -2,
    kStopped = -3,  // the stop check asked for the end, and the child's tree was ended
};

// One argument for a batch script: quoted, with "%" doubled so the command
// interpreter passes it on unexpanded.
std::wstring QuoteBatchArgument(const std::wstring& argument);

// What happens to the processes the child started and left running when it
// ends by itself: they stay, or they are ended with it (those the child
// started, never a process of the same name that someone else started).
// Ended with it, they also end when this program ends while the child runs.
enum class Leftovers { kKeep, kEnd };

// Runs `commandLine` (the program named by `application`, or by the line's
// first token when null) with its output and errors in one pipe. With a
// handler the output is read until the child has ended (a grandchild that
// keeps the pipe open does not hold the reader), and `exitCode`, when
// given, receives the child's exit status; without one the pipe is closed at
// once and nothing is waited for.
int RunCaptured(const wchar_t* application, const std::wstring& commandLine, const ChunkHandler& onChunk,
                const StopCheck& stop = {}, DWORD* exitCode = nullptr, Leftovers leftovers = Leftovers::kKeep);

// A batch script with an optional argument (empty: none).
int RunBatch(const std::wstring& batch, const std::wstring& argument, const ChunkHandler& onChunk,
             const StopCheck& stop = {}, DWORD* exitCode = nullptr, Leftovers leftovers = Leftovers::kKeep);

// "<adb> push "<rom>" <target>" with the plug-in's adb.
int RunPush(const std::wstring& adb, const std::wstring& rom, const std::string& target, const ChunkHandler& onChunk,
            const StopCheck& stop, DWORD* exitCode, Leftovers leftovers = Leftovers::kKeep);

}  // namespace scriptrunner
