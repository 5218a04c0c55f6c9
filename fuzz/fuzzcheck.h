#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "testkit.h"

namespace brellion {

// A broken promise aborts, so that the fuzzer keeps the input that showed it.
inline void Require(bool condition, const char* what)
{
    if (condition)
        return;
    std::fprintf(stderr, "broken: %s\n", what);
    std::abort();
}

// A folder for the files of one fuzzing run, in memory where possible since every save syncs.
inline std::filesystem::path FuzzFolderBase()
{
    return ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : std::filesystem::temp_directory_path();
}

}  // namespace brellion
