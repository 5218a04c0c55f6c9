#include "listingmerge.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <type_traits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <unordered_map>

#include "capture.h"

namespace brellion {
namespace {

// 256 KB: few IPs of a large listing share a bit, so the end looks again at few of them, and the
// array still stays in a core's cache beside the index.
constexpr int SeenBits = 21;

// One bit a column for each class of character the row's IP (columns 3-18) and hardware address
// (columns 25-40) may hold, the first column's the lowest. Bytes of 0x80 and above are in no class.
struct TRowClasses {
    unsigned IPDigits = 0;
    unsigned IPDots = 0;
    unsigned IPBlanks = 0;
    unsigned MACHexDigits = 0;
    unsigned MACSeparators = 0;
};

#if defined(__SSE2__)
// Sixteen columns a compare, as every row of every check is tested. The compares are signed, so
// bytes of 0x80 and above, negative, fall in no range.
unsigned Columns(__m128i results)
{
    return static_cast<unsigned>(_mm_movemask_epi8(results));
}

__m128i InRange(__m128i chars, char first, char last)
{
    return _mm_and_si128(_mm_cmpgt_epi8(chars, _mm_set1_epi8(static_cast<char>(first - 1))),
                         _mm_cmplt_epi8(chars, _mm_set1_epi8(static_cast<char>(last + 1))));
}

TRowClasses ClassesOf(const char* row)
{
    const __m128i ip = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 2));
    const __m128i mac = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 24));
    const __m128i lowered = _mm_or_si128(mac, _mm_set1_epi8(0x20));
    return {Columns(InRange(ip, '0', '9')), Columns(_mm_cmpeq_epi8(ip, _mm_set1_epi8('.'))),
            Columns(_mm_cmpeq_epi8(ip, _mm_set1_epi8(' '))),
            Columns(_mm_or_si128(InRange(mac, '0', '9'), InRange(lowered, 'a', 'f'))),
            Columns(_mm_or_si128(_mm_cmpeq_epi8(mac, _mm_set1_epi8('-')), _mm_cmpeq_epi8(mac, _mm_set1_epi8(':'))))};
}
#else
// The same on 8 bytes at once: each test gives 0x80 in the bytes that pass and 0 in the others.
constexpr std::uint64_t EveryByte = 0x0101010101010101ull;
constexpr std::uint64_t HighBits = 0x8080808080808080ull;

std::uint64_t EightBytes(const char* bytes)
{
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

// For bytes below 0x80, so that no borrow crosses into the next byte.
std::uint64_t AtLeast(std::uint64_t word, unsigned char c)
{
    return ((word | HighBits) - c * EveryByte) & HighBits;
}

std::uint64_t Between(std::uint64_t word, unsigned char first, unsigned char last)
{
    return AtLeast(word, first) & ~AtLeast(word, static_cast<unsigned char>(last + 1)) & ~word & HighBits;
}

// The bytes' results as the low 8 bits, the first byte's lowest.
unsigned Gathered(std::uint64_t results)
{
    return static_cast<unsigned>(((results >> 7) * 0x0102040810204080ull) >> 56);
}

TRowClasses ClassesOf(const char* row)
{
    TRowClasses classes;
    for (int half = 0; half < 2; ++half) {
        const std::uint64_t ip = EightBytes(row + 2 + 8 * half);
        const std::uint64_t mac = EightBytes(row + 24 + 8 * half);
        const int shift = 8 * half;
        classes.IPDigits |= Gathered(Between(ip, '0', '9')) << shift;
        classes.IPDots |= Gathered(Between(ip, '.', '.')) << shift;
        classes.IPBlanks |= Gathered(Between(ip, ' ', ' ')) << shift;
        classes.MACHexDigits |= Gathered(Between(mac, '0', '9') | Between(mac | 0x2020202020202020ull, 'a', 'f'))
                                << shift;
        classes.MACSeparators |= Gathered(Between(mac, '-', '-') | Between(mac, ':', ':')) << shift;
    }
    return classes;
}
#endif

bool IsHexDigit(char c)
{
    const auto lowered = static_cast<unsigned char>(c | 0x20);
    return (c >= '0' && c <= '9') || (lowered >= 'a' && lowered <= 'f');
}

// Clearing the lowest bit twice leaves one bit, which clearing once more removes; std::popcount
// would be a library call on processors the build does not assume.
bool ExactlyThreeBits(unsigned bits)
{
    bits &= bits - 1;
    bits &= bits - 1;
    return bits != 0 && (bits & (bits - 1)) == 0;
}

// An entry line whose fields another program could have garbled (a router's interface name with a
// line break in it, an IP too long for its columns) is no entry. The IP must be dotted decimal, 1-3
// digits a part, the hardware address six pairs of hex digits joined by '-' or ':', and each must
// be followed by a blank (or the line's end), or a longer text cut at the column's edge would pass
// for another address.
bool IsWellFormedEntry(std::string_view line)
{
    constexpr std::size_t MACEnd = 41;
    if (line.size() < MACEnd || (line.size() > MACEnd && line[MACEnd] != ' '))
        return false;
    const TRowClasses c = ClassesOf(line.data());

    // The separators are the 3rd, 6th, 9th, 12th and 15th characters.
    constexpr unsigned Separators = 0x4924;
    const bool macOK = IsHexDigit(line[MACEnd - 1]) && ((c.MACHexDigits | Separators) & 0xFFFF) == 0xFFFF &&
                       (c.MACSeparators & Separators) == Separators;

    // Digits and dots, then blanks to the end.
    const unsigned firstBlank = static_cast<unsigned>(std::countr_zero(c.IPBlanks | 0x10000u));
    const bool ipOK = (c.IPDigits | c.IPDots | c.IPBlanks) == 0xFFFF &&
                      (c.IPBlanks >> firstBlank) == (0xFFFFu >> firstBlank) && ExactlyThreeBits(c.IPDots) &&
                      (c.IPDigits & 1) != 0 && (c.IPDots & ((c.IPDots | c.IPBlanks) >> 1)) == 0 &&
                      (c.IPDigits & (c.IPDigits >> 1) & (c.IPDigits >> 2) & (c.IPDigits >> 3)) == 0;
    return macOK && ipOK;
}

// The IP column of a well-formed entry, blanks and all: its 15 characters after the length.
IPText ListedIP(std::string_view line)
{
    static_assert(sizeof(IPText) == 16 && std::is_trivially_copyable_v<IPText>);
#if defined(__SSE2__)
    // Put together in a register and stored whole: a byte stored over a copy, or two halves, read
    // back as one would wait for the stores to finish.
    __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line.data() + 1));
    chars = _mm_insert_epi16(chars, static_cast<unsigned char>(line[2]) << 8 | 15, 0);
    IPText ip;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&ip), chars);
    return ip;
#else
    return IPText(ExtractIP(line));
#endif
}

std::uint64_t HashOf(const IPText& ip)
{
    // The unused characters are zero, so the text's 16 bytes are its whole identity.
    static_assert(sizeof(IPText) == 16);
    std::uint64_t words[2];
    std::memcpy(words, &ip, sizeof words);
    std::uint64_t hash = (words[0] * 0x9E3779B97F4A7C15ull) ^ (words[1] + 0x632BE59BD9B4E019ull);
    hash ^= hash >> 29;
    hash *= 0xBF58476D1CE4E5B9ull;
    return hash ^ (hash >> 32);
}

// An IP's bit in the seen array: its word there and the mask within it.
struct TSeenBit {
    std::size_t Word;
    std::uint64_t Mask;
};

TSeenBit SeenBit(const IPText& ip)
{
    const std::uint64_t bit = HashOf(ip) >> (64 - SeenBits);
    return {static_cast<std::size_t>(bit / 64), std::uint64_t{1} << (bit % 64)};
}

struct TIPHash {
    std::size_t operator()(const IPText& ip) const noexcept { return HashOf(ip); }
};

}  // namespace

TListingMerge::TListingMerge(TMACList& macList, TCheckReport& report, const std::function<double()>& now,
                             const std::vector<TListedPair>& previous)
    : macList_(macList),
      report_(report),
      now_(now),
      previous_(previous),
      seen_((std::size_t{1} << SeenBits) / 64)
{
    for (const TListedPair& pair : previous) {
        if (pair.item->IPs.IsLastIP(pair.ip) || WasListed(pair.item, pair.ip))
            continue;
        alsoListed_.emplace(pair.item, pair.ip);
    }
}

double TListingMerge::Now()
{
    // Every row of a listing was taken at the moment the listing was: one reading serves them all.
    if (!time_)
        time_ = now_();
    return *time_;
}

bool TListingMerge::WasListed(const TMACItem* item, const IPText& ip) const
{
    const auto [first, last] = alsoListed_.equal_range(item);
    return std::any_of(first, last, [&ip](const auto& listed) { return listed.second == ip; });
}

TMACItem* TListingMerge::ListedHereBefore(std::string_view mac) const
{
    // A listing is mostly the last one again, in its order: the item listed at the same place then,
    // with the very same text, is the one a look-up would find while no address has two items.
    const std::size_t at = claims_.size();
    if (at >= previous_.size() || macList_.HasRepeats())
        return nullptr;
    const MACText& before = previous_[at].item->MAC();
    constexpr std::size_t Full = sizeof before.Chars;
    if (before.Length != Full || mac.size() != Full || !SameBytes<Full>(before.Chars.data(), mac.data()))
        return nullptr;
    // The history's own items: the merge changes them as a look-up's would be changed.
    return const_cast<TMACItem*>(previous_[at].item);
}

void TListingMerge::Merge(std::string_view line)
{
    // Entries are indented by a blank and hold a dotted address; headings are not and do not.
    if (line.empty() || line.front() != ' ')
        return;
    if (!IsWellFormedEntry(line)) {
        if (line.find('.') != std::string_view::npos)
            ++report_.SkippedRows;
        return;
    }
    const std::string_view mac = ExtractMAC(line);
    const IPText ip = ListedIP(line);
    TMACItem* item = ListedHereBefore(mac);
    if (item == nullptr)
        item = macList_.Find(mac);
    if (item == nullptr) {
        item = &macList_.Add(mac, {ip, Now()});
        // Filled in its place: a whole pair put together first and copied would be read back
        // across the stores of its parts.
        TNewAddress& added = report_.NewAddresses.emplace_back();
        added.MAC = item->MAC();
        added.IP = ip;
    } else if (!item->IPs.IsLastIP(ip) && !WasListed(item, ip)) {
        const IPText old = item->IPs.Entries().back().IP;
        // The IP it leaves is still one it is listed with, should it come later in this listing.
        alsoListed_.emplace(item, old);
        item->IPs.AddIP(ip.View(), Now());
        report_.IPChanges.push_back({item->MAC(), old, ip});
    }
    claims_.push_back({ip, item});
    const TSeenBit bit = SeenBit(ip);
    if ((seen_[bit.Word] & bit.Mask) != 0)
        suspects_.push_back(ip);
    seen_[bit.Word] |= bit.Mask;
}

void TListingMerge::Finish(const std::vector<IPText>& watched)
{
    for (const IPText& ip : watched) {
        const auto holder = std::ranges::find(claims_, ip, &TListedPair::ip);
        if (holder != claims_.end())
            report_.WatchedHolders.push_back({ip, holder->item->MAC()});
    }
    if (suspects_.empty())
        return;
    // An IP seen twice (or sharing its bit with another) gathers its claimants in listing order.
    std::unordered_map<IPText, std::vector<const TMACItem*>, TIPHash> claimants;
    // The bits of the suspects alone, so that most claims are passed over without a look-up.
    std::ranges::fill(seen_, 0);
    for (const IPText& ip : suspects_) {
        claimants.try_emplace(ip);
        const TSeenBit bit = SeenBit(ip);
        seen_[bit.Word] |= bit.Mask;
    }
    std::vector<IPText> order;
    for (const TListedPair& claim : claims_) {
        const TSeenBit bit = SeenBit(claim.ip);
        if ((seen_[bit.Word] & bit.Mask) == 0)
            continue;
        const auto found = claimants.find(claim.ip);
        if (found == claimants.end())
            continue;
        auto& items = found->second;
        if (items.empty())
            order.push_back(claim.ip);
        // The same address listed again, in any letter case, is no second claimant.
        if (std::ranges::find(items, claim.item) == items.end())
            items.push_back(claim.item);
    }
    for (const IPText& ip : order) {
        const auto& items = claimants[ip];
        if (items.size() < 2)
            continue;
        TIPClaim shared{ip, {}};
        for (const TMACItem* item : items)
            shared.MACs.push_back(item->MAC());
        report_.SharedIPs.push_back(std::move(shared));
    }
}

}  // namespace brellion
