#include "privatefile.h"

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>

#include "historyerror.h"

namespace brellion {

void CheckPrivateFile(const std::filesystem::path& file, std::string_view what)
{
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0)
        throw NamingTheFile(IOErrorFromErrno(errno), file);
    if ((status.st_mode & 077) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(status.st_mode & 07777));
        throw THistoryError(std::make_error_code(std::errc::invalid_argument),
                            "The " + std::string(what) + " file " + file.string() + " may be read by others (mode " +
                                mode + "); it must be mode 0600");
    }
}

std::string ReadPrivateFile(const std::filesystem::path& file, std::string_view what)
{
    CheckPrivateFile(file, what);
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw NamingTheFile(IOErrorFromErrno(errno), file);
    return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace brellion
