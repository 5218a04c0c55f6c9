#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <sys/types.h>

namespace brellion {

// Whether a POSIX access list, in the kernel's form of the system.posix_acl_access attribute,
// lets anyone but the owner write: a named user or a named group with write that the mask lets
// through, the owner's private group aside. The file's own mode bits are looked at elsewhere.
bool AccessListLetsOthersWrite(std::string_view attribute, uid_t owner, bool (*isPrivateGroupOfOwner)(gid_t, uid_t));

// The same read from a file or folder without following a link; false when it has no list.
bool AccessListLetsOthersWrite(const std::filesystem::path& path, uid_t owner,
                               bool (*isPrivateGroupOfOwner)(gid_t, uid_t));

}  // namespace brellion
