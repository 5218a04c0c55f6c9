#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string_view>

#include "workingfolder.h"

namespace brellion {

inline constexpr std::chrono::seconds ArpScriptTimeLimit{30};

// The capture script by the usual search for a bare command name: the program's folder, the
// working directory, then each folder of the search path; failing those, the shipped default in
// the program's folder. Only an executable file counts.
std::optional<std::filesystem::path> FindArpScript(const std::filesystem::path& programFolder,
                                                   const std::filesystem::path& workingFolder,
                                                   std::string_view searchPath);

// Runs the script, found as above, without a shell, with no input or output, in a process group
// of its own, and waits for it; one without a "#!" line runs in /bin/sh. A script that cannot be
// found or started is no error. One that another user could have put there is not run and raises
// an error naming the file or folder at fault: the script, after its links, and each folder on the
// way must belong to this user or root and be writable by nobody else, save a sticky folder such
// as /tmp and the owner's private group. One that ends with a status other than 0, or by a signal,
// raises an error with the first line of its error output. One that runs past the time limit is
// ended with its whole group (SIGTERM, SIGKILL 2 seconds later) and raises an error naming it; a
// stop request ends it the same way without one.
void RunArpScript(std::chrono::milliseconds timeLimit = ArpScriptTimeLimit, std::stop_token stop = {});

// The same for a script already found.
void RunScript(const std::filesystem::path& script, std::chrono::milliseconds timeLimit, std::stop_token stop = {});

}  // namespace brellion
