/*
 * Reads compressed DNS names and compares them label by label. ReadDnsName follows labels and
 * pointers through the message and copies each label into a TDnsName by Add, which enforces the
 * size limit. The name thus holds its own bytes and outlives the message.
 */
#include "dnsname.h"

#include <algorithm>

namespace brellion::listen {
namespace {

bool SameIgnoringCase(std::string_view a, std::string_view b)
{
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

constexpr std::uint8_t PointerBits = 0xc0;

}  // namespace

std::string_view TDnsName::Label(std::size_t index) const
{
    // The caller keeps index below LabelCount(); the view lasts no longer than this object.
    return {text_.data() + starts_[index], lengths_[index]};
}

bool TDnsName::EndsWith(std::string_view label) const
{
    return count_ > 0 && SameIgnoringCase(Label(count_ - 1), label);
}

bool TDnsName::LabelIs(std::size_t index, std::string_view text) const
{
    return index < count_ && SameIgnoringCase(Label(index), text);
}

bool TDnsName::Add(std::span<const std::uint8_t> label)
{
    // wireSize_ starts at 1, so three labels of 63 bring it to 193 and a fourth may have 61 bytes
    // at most. The limit also keeps used_ small enough for the one-byte starts.
    if (wireSize_ + 1 + label.size() > MaxWireSize || count_ >= starts_.size())
        return false;
    starts_[count_] = static_cast<std::uint8_t>(used_);
    lengths_[count_] = static_cast<std::uint8_t>(label.size());
    std::copy(label.begin(), label.end(), text_.begin() + static_cast<std::ptrdiff_t>(used_));
    used_ += label.size();
    wireSize_ += 1 + label.size();
    ++count_;
    return true;
}

bool TDnsName::operator==(const TDnsName& other) const
{
    if (count_ != other.count_)
        return false;
    for (std::size_t i = 0; i < count_; ++i)
        if (!SameIgnoringCase(Label(i), other.Label(i)))
            return false;
    return true;
}

std::optional<TDnsName> ReadDnsName(std::span<const std::uint8_t> message, std::size_t offset, std::size_t& next)
{
    TDnsName name;
    std::optional<std::size_t> end;
    // The start of the run of labels being read: a pointer must point before it.
    std::size_t runStart = offset;
    for (std::size_t step = 0; step < TDnsName::MaxSteps; ++step) {
        if (offset >= message.size())
            return std::nullopt;
        const std::uint8_t length = message[offset];
        if (length == 0) {
            // After a pointer, the name's end in place is just past the first pointer, not where
            // the labels finally stopped. On failure next stays untouched.
            next = end.value_or(offset + 1);
            return name;
        }
        if ((length & PointerBits) == PointerBits) {
            if (offset + 1 >= message.size())
                return std::nullopt;
            // The low 14 bits are the target: c0 0c leads to offset 12.
            const std::size_t target = static_cast<std::size_t>((length & 0x3f) << 8 | message[offset + 1]);
            if (target >= runStart)
                return std::nullopt;
            if (!end)
                end = offset + 2;
            offset = runStart = target;
            continue;
        }
        // Exactly one of the top two bits set is a reserved type. Past that test a length is at
        // most 63.
        if ((length & PointerBits) != 0 || offset + 1 + length > message.size() ||
            !name.Add(message.subspan(offset + 1, length)))
            return std::nullopt;
        offset += 1 + length;
    }
    return std::nullopt;
}

}  // namespace brellion::listen
