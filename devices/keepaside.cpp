/*
 * Moves a file and its companions to a free, time-stamped name. KeepAside tries candidate names in
 * turn, and MoveUnlessTaken tells a taken name, which leads to the next candidate, from a real
 * error, which is raised.
 */
#include "keepaside.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "datetime.h"
#include "historyerror.h"

namespace brellion {
namespace {

// False when the new name is taken.
bool MoveUnlessTaken(const std::string& from, const std::string& to)
{
    // A link, unlike a rename, fails rather than replace a file of that name.
    if (::link(from.c_str(), to.c_str()) == 0) {
        if (::unlink(from.c_str()) != 0)
            throw IOErrorFromErrno(errno);
        return true;
    }
    if (errno == EEXIST)
        return false;
    // These errors say that no hard link can be made here, so a rename after a look at the new
    // name takes over.
    if (errno != EPERM && errno != EOPNOTSUPP && errno != EXDEV)
        throw IOErrorFromErrno(errno);
    std::error_code unknown;
    if (std::filesystem::exists(to, unknown))
        return false;
    if (::rename(from.c_str(), to.c_str()) != 0)
        throw IOErrorFromErrno(errno);
    return true;
}

}  // namespace

std::filesystem::path KeepAside(const std::filesystem::path& path, std::string_view why,
                                std::initializer_list<std::string_view> companions)
{
    std::string stem = path.string();
    stem.append(".").append(why).append("-").append(FileTimeStamp());
    for (int n = 1;; ++n) {
        std::string kept = stem;
        if (n > 1)
            kept.append("-").append(std::to_string(n));
        std::error_code unknown;
        bool taken = false;
        // The companions' new names are looked at before the main file moves, so that one number
        // serves them all: when only the name for the -wal file is taken, the main file goes on to
        // -2 as well.
        for (const std::string_view suffix : companions)
            taken = taken || std::filesystem::exists(kept + std::string(suffix), unknown);
        if (taken || !MoveUnlessTaken(path.string(), kept))
            continue;
        for (const std::string_view suffix : companions) {
            const std::string companion = path.string() + std::string(suffix);
            // Only ENOENT counts as absent. After another failure of access the move is still
            // tried, so that it can raise its own error.
            if ((::access(companion.c_str(), F_OK) == 0 || errno != ENOENT) &&
                !MoveUnlessTaken(companion, kept + std::string(suffix)))
                throw IOErrorFromErrno(EEXIST);
        }
        return kept;
    }
}

}  // namespace brellion
