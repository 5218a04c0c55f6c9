#include "capture.h"

#include <fcntl.h>

#include "linereader.h"
#include "listingmerge.h"
#include "posixfile.h"

namespace brellion {
namespace {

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

void ReadArpCache(TMACList& macList, TCheckReport& report, const std::filesystem::path& file,
                  const std::function<double()>& now, const std::vector<IPText>& watched)
{
    TPosixFile capture(file, O_RDONLY);
    TLineReader reader(capture);
    TListingMerge merge(macList, report, now);
    std::string_view line;
    while (reader.Next(line))
        merge.Merge(line);
    merge.ReportHolders(watched);
}

}  // namespace brellion
