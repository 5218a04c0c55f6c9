/*
 * Finds the program's folder through its /proc link; the path is empty on failure.
 */
#include "workingfolder.h"

namespace brellion {

std::filesystem::path ProgramFolder()
{
    std::error_code error;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : program.parent_path();
}

}  // namespace brellion
