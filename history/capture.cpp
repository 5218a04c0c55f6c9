#include "capture.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "historyerror.h"
#include "linereader.h"
#include "listingmerge.h"
#include "posixfile.h"

namespace brellion {
namespace {

// Columns count from 1. The guard keeps substr from throwing on a short line: with first 25, a
// line of 24 characters gives an empty view, one of 30 gives 6 characters.
std::string_view Columns(std::string_view line, std::size_t first, std::size_t width)
{
    return first <= line.size() ? line.substr(first - 1, width) : std::string_view{};
}

}  // namespace

std::string_view ExtractMAC(std::string_view line)
{
    return Columns(line, 25, 17);
}

std::string_view ExtractIP(std::string_view line)
{
    return Columns(line, 3, 15);
}

std::vector<TListedPair> ReadArpCache(TMACList& macList, TCheckReport& report, const std::filesystem::path& file,
                                      const std::function<double()>& now, const std::vector<IPText>& watched,
                                      const std::vector<TListedPair>& previous)
{
    try {
        // Without waiting for a writer a pipe might never get, nor for a device.
        TPosixFile capture(file, O_RDONLY | O_NONBLOCK);
        struct stat status {};
        if (::fstat(capture.Descriptor(), &status) != 0)
            throw IOErrorFromErrno(errno);
        if (!S_ISREG(status.st_mode))
            throw THistoryError(std::make_error_code(std::errc::invalid_argument), "Not a regular file");
        TLineReader reader(capture);
        TListingMerge merge(macList, report, now, previous);
        std::string_view line;
        while (reader.Next(line))
            merge.Merge(line);
        merge.Finish(watched);
        return merge.TakeListed();
    } catch (const THistoryError& error) {
        throw NamingTheFile(error, file);
    }
}

}  // namespace brellion
