#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "fuzzcheck.h"
#include "protocol.h"

namespace brellion::listen {
namespace {

using brellion::Require;

// A line read is one the listener could have written: it writes back as one clean line that reads
// as the same again.
void CheckLine(std::string_view text)
{
    const auto line = ReadLine(text);
    if (!line)
        return;
    const std::string written = WriteLine(*line);
    Require(written.find('\n') == written.size() - 1, "one line");
    Require(ReadLine(written) == line, "reads back the same");
    if (const auto* name = std::get_if<TNameLine>(&*line)) {
        Require(!name->Name.empty() && name->Name.size() <= MaxNameSize, "a name of 1 to 63 bytes");
        Require(name->Source != ENameSource::DNS, "a source the listener hears");
        for (const char c : name->Name)
            Require(static_cast<unsigned char>(c) >= 0x20 && c != 0x7f, "no control character");
    }
    if (const auto* signal = std::get_if<TSignalLine>(&*line)) {
        const std::string& value = signal->Signal.Value;
        Require(!value.empty() && value.size() <= MaxSignalSize, "a value of 1 to MaxSignalSize bytes");
        Require(!SignalName(signal->Signal.Kind).empty(), "a kind of a name");
        for (const char c : value)
            Require(static_cast<unsigned char>(c) >= 0x20 && c != 0x7f, "no control character");
    }
}

}  // namespace
}  // namespace brellion::listen

// The input is the listener's output as the program reads it, a line at a time.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view input(reinterpret_cast<const char*>(data), size);
    while (!input.empty()) {
        const std::size_t end = input.find('\n');
        brellion::listen::CheckLine(input.substr(0, end));
        input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
    }
    return 0;
}
