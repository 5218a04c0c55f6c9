#include "accesslist.h"

#include <array>
#include <cerrno>
#include <sys/xattr.h>

namespace brellion {
namespace {

// The kernel's layout: a 4-byte version, then 8-byte entries of tag, permissions and id, all
// little-endian.
constexpr std::uint32_t Version = 2;
constexpr std::size_t HeaderSize = 4;
constexpr std::size_t EntrySize = 8;
constexpr std::uint16_t NamedUser = 0x02;
constexpr std::uint16_t NamedGroup = 0x08;
constexpr std::uint16_t Mask = 0x10;
constexpr std::uint16_t Write = 0x02;

std::uint32_t Little(std::string_view bytes, std::size_t at, std::size_t size)
{
    std::uint32_t value = 0;
    for (std::size_t i = size; i-- > 0;)
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

}  // namespace

bool AccessListLetsOthersWrite(std::string_view attribute, uid_t owner, bool (*isPrivateGroupOfOwner)(gid_t, uid_t))
{
    // A list that cannot be read is taken as one that lets others write.
    if (attribute.size() < HeaderSize || (attribute.size() - HeaderSize) % EntrySize != 0 ||
        Little(attribute, 0, 4) != Version)
        return true;
    bool maskWrites = true;
    bool namedWrites = false;
    for (std::size_t at = HeaderSize; at < attribute.size(); at += EntrySize) {
        const auto tag = static_cast<std::uint16_t>(Little(attribute, at, 2));
        const bool writes = (Little(attribute, at + 2, 2) & Write) != 0;
        const auto id = Little(attribute, at + 4, 4);
        if (tag == Mask)
            maskWrites = writes;
        else if (tag == NamedUser)
            namedWrites = namedWrites || (writes && id != owner);
        else if (tag == NamedGroup)
            namedWrites = namedWrites || (writes && !isPrivateGroupOfOwner(static_cast<gid_t>(id), owner));
    }
    return namedWrites && maskWrites;
}

bool AccessListLetsOthersWrite(const std::filesystem::path& path, uid_t owner,
                               bool (*isPrivateGroupOfOwner)(gid_t, uid_t))
{
    std::array<char, 4096> buffer{};
    const ssize_t size = ::lgetxattr(path.c_str(), "system.posix_acl_access", buffer.data(), buffer.size());
    // No list (ENODATA), a file system without them (ENOTSUP): the mode says it all. A list too
    // long for the buffer (ERANGE) has many entries, which is suspect enough.
    if (size < 0)
        return errno == ERANGE;
    return AccessListLetsOthersWrite(std::string_view(buffer.data(), static_cast<std::size_t>(size)), owner,
                                     isPrivateGroupOfOwner);
}

}  // namespace brellion
