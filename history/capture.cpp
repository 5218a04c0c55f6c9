#include "capture.h"

#include <fcntl.h>

#include "linereader.h"
#include "posixfile.h"

namespace brellion {
namespace {

std::string_view Columns(std::string_view line, std::size_t first, std::size_t width)
{
    return first <= line.size() ? line.substr(first - 1, width) : std::string_view{};
}

// Entries are indented by a blank and hold a dotted address; headings are not and do not.
bool IsEntryLine(std::string_view line)
{
    return !line.empty() && line.front() == ' ' && line.find('.') != std::string_view::npos;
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

bool MergeArpLine(TMACList& macList, std::string_view line, const std::function<double()>& now)
{
    if (!IsEntryLine(line))
        return false;
    const std::string_view mac = ExtractMAC(line);
    const std::string_view ip = ExtractIP(line);
    TMACItem* item = macList.Find(mac);
    if (item == nullptr) {
        macList.Add(mac, {IPText(ip), now()});
        return true;
    }
    if (item->IPs.IsLastIP(ip))
        return false;
    item->IPs.AddIP(ip, now());
    return true;
}

void ReadArpCache(TMACList& macList, bool& changed, const std::filesystem::path& file,
                  const std::function<double()>& now)
{
    TPosixFile capture(file, O_RDONLY);
    TLineReader reader(capture);
    std::string_view line;
    while (reader.Next(line))
        if (MergeArpLine(macList, line, now))
            changed = true;
}

}  // namespace brellion
