#include "atomicfile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "historyerror.h"

namespace brellion {

void ReplaceFile(const std::filesystem::path& path, const std::function<void(TPosixFile&)>& write, bool durable)
{
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    std::string temporary = (folder / ("." + path.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        throw IOErrorFromErrno(errno);
    try {
        TPosixFile file(fd);
        write(file);
        if (durable)
            file.Sync();
        file.Close();
        if (::rename(temporary.c_str(), path.c_str()) != 0)
            throw IOErrorFromErrno(errno);
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
    if (durable)
        TPosixFile(folder, O_RDONLY | O_DIRECTORY).Sync();
}

}  // namespace brellion
