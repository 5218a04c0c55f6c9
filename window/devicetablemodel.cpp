#include "devicetablemodel.h"

#include <QBrush>
#include <QDateTime>
#include <QFont>
#include <QGuiApplication>
#include <algorithm>
#include <ctime>
#include <functional>
#include <iterator>
#include <limits>
#include <unordered_set>

#include "datetime.h"
#include "devicelisting.h"
#include "ipv4.h"
#include "ipv6.h"
#include "ipv6text.h"
#include "kindicon.h"
#include "kindtext.h"
#include "macaddress.h"
#include "plaintip.h"
#include "presencetext.h"
#include "qttext.h"
#include "shownname.h"
#include "virtualprefixes.h"
#include "watch.h"

namespace brellion {

namespace {

// Text that does not parse gives 0, the same value MAC() returns for a row that does not exist.
std::uint64_t MACOf(const TMACItem& item)
{
    return ParseMAC(item.MAC().View()).value_or(0);
}

}  // namespace

TDeviceTableModel::TDeviceTableModel(const TWatch& watch, QObject* parent)
    : QAbstractTableModel(parent),
      watch_(watch),
      now_([] { return static_cast<TUnixTime>(std::time(nullptr)); })
{
}

void TDeviceTableModel::Refill()
{
    beginResetModel();
    rows_.clear();
    linked_.clear();
    const TMACList& macList = watch_.History().MACList();
    const std::vector<std::uint64_t> ipv6Only = DevicesOnlyByIPv6(watch_.Neighbours6(), macList);
    rows_.reserve(macList.Count() + ipv6Only.size());
    for (std::size_t i = 0; i < macList.Count(); ++i)
        rows_.push_back({&macList[i], MACOf(macList[i])});
    for (const std::uint64_t mac : ipv6Only)
        rows_.push_back({nullptr, mac});
    if (const TDeviceLinks& links = watch_.Links(); !links.Empty()) {
        std::unordered_set<std::uint64_t> devices;
        for (const TRow& row : rows_)
            devices.insert(row.MAC);
        // An address linked to a device that has no row keeps its own.
        std::erase_if(rows_, [&](const TRow& row) {
            if (!links.Linked(row.MAC) || !devices.contains(links.DeviceOf(row.MAC)))
                return false;
            linked_[links.DeviceOf(row.MAC)].push_back(row);
            return true;
        });
    }
    // A forgotten device comes back once it is seen again.
    std::erase_if(rows_, [this](const TRow& row) { return watch_.Forgotten(row.MAC); });
    if (newOnly_)
        std::erase_if(rows_, [this](const TRow& row) { return !IsNew(row); });
    static const QString KindWord = QStringLiteral("kind:");
    if (filter_.startsWith(KindWord, Qt::CaseInsensitive)) {
        const QString wanted = filter_.mid(KindWord.size()).trimmed();
        std::erase_if(rows_, [&](const TRow& row) {
            const EKind kind = watch_.Recognition(row.MAC).Kind;
            const auto name = KindName(kind);
            return kind == EKind::Unknown || (QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()))
                                                      .compare(wanted, Qt::CaseInsensitive) != 0 &&
                                              KindText(kind).compare(wanted, Qt::CaseInsensitive) != 0);
        });
    } else if (!filter_.isEmpty())
        std::erase_if(rows_, [this](const TRow& row) {
            const auto contains = [this](const QString& text) { return text.contains(filter_, Qt::CaseInsensitive); };
            return std::ranges::none_of(std::initializer_list<int>{StateColumn, NameColumn, MakerColumn, AddressColumn,
                                                                   IPColumn, IPv6Column, KindColumn},
                                        [&](int column) { return contains(Text(row, column)); }) &&
                   std::ranges::none_of(AddressLines(row), contains);
        });
    SortRows();
    endResetModel();
}

void TDeviceTableModel::SetFilter(const QString& filter)
{
    filter_ = filter.trimmed();
    // Rows dropped by the former filter are kept nowhere, so a new filter needs the whole list
    // gathered again.
    Refill();
}

void TDeviceTableModel::SetNewOnly(bool newOnly)
{
    newOnly_ = newOnly;
    Refill();
}

bool TDeviceTableModel::IsNew(int row) const
{
    return row >= 0 && row < rowCount() && IsNew(rows_[static_cast<std::size_t>(row)]);
}

bool TDeviceTableModel::Known(const TRow& row) const
{
    return watch_.Names().IsKnown(FormatMAC(row.MAC));
}

double TDeviceTableModel::FirstSeen(const TRow& row) const
{
    return row.Item != nullptr ? row.Item->IPs.Entries().front().Time
                               : FromUnixTime(FirstSeenIPv6(watch_.Neighbours6().Of(row.MAC)));
}

bool TDeviceTableModel::IsNew(const TRow& row) const
{
    return !Known(row) && FirstSeen(row) > FromUnixTime(now_() - NewSeconds);
}

// Neither filters nor sorts: a row whose state has changed keeps its place until the next Refill
// or sort.
void TDeviceTableModel::Refresh()
{
    if (!rows_.empty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1));
}

std::uint64_t TDeviceTableModel::MAC(int row) const
{
    return row >= 0 && row < rowCount() ? rows_[static_cast<std::size_t>(row)].MAC : 0;
}

// Gives -1 also for an address that is filtered out or folded into its device's row; to find the
// latter, look up the device's address.
int TDeviceTableModel::RowOf(std::uint64_t mac) const
{
    const auto found = std::ranges::find(rows_, mac, &TRow::MAC);
    return found == rows_.end() ? -1 : static_cast<int>(found - rows_.begin());
}

int TDeviceTableModel::rowCount(const QModelIndex& parent) const
{
    // A table's cells have no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int TDeviceTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

// Never points at an empty list, as entries are made only when a row is folded in. The pointer
// holds until the next Refill clears the map.
const std::vector<TDeviceTableModel::TRow>* TDeviceTableModel::LinkedRows(const TRow& row) const
{
    const auto found = linked_.find(row.MAC);
    return found != linked_.end() ? &found->second : nullptr;
}

EPresenceState TDeviceTableModel::State(const TRow& row) const
{
    const TPresence& presence = watch_.Presence();
    EPresenceState best = presence.State(row.MAC);
    // The lower rank is the better state; on a tie the earlier one stays.
    if (const auto* linked = LinkedRows(row))
        for (const TRow& other : *linked)
            if (StateRank(presence.State(other.MAC)) < StateRank(best))
                best = presence.State(other.MAC);
    return best;
}

TUnixTime TDeviceTableModel::LastSeen(const TRow& row) const
{
    const TPresence& presence = watch_.Presence();
    TUnixTime newest = DeviceLastSeen(presence, watch_.Neighbours6(), row.MAC);
    if (const auto* linked = LinkedRows(row))
        for (const TRow& other : *linked)
            newest = std::max(newest, DeviceLastSeen(presence, watch_.Neighbours6(), other.MAC));
    return newest;
}

const TMACItem* TDeviceTableModel::ShownItem(const TRow& row) const
{
    const auto* linked = LinkedRows(row);
    if (linked == nullptr)
        return row.Item;
    const TPresence& presence = watch_.Presence();
    const TRow* shown = row.Item != nullptr ? &row : nullptr;
    // Addresses without an item are passed over, even when seen last. With the own item seen at
    // 100, a linked one at 250 and a linked address without item at 300, the item seen at 250 is
    // shown.
    for (const TRow& other : *linked)
        if (other.Item != nullptr && (shown == nullptr || presence.LastSeen(other.MAC) > presence.LastSeen(shown->MAC)))
            shown = &other;
    return shown != nullptr ? shown->Item : nullptr;
}

std::vector<TStoredAddress6> TDeviceTableModel::Addresses6(const TRow& row) const
{
    std::vector<TStoredAddress6> addresses = watch_.Neighbours6().Of(row.MAC);
    if (const auto* linked = LinkedRows(row)) {
        for (const TRow& other : *linked)
            std::ranges::copy(watch_.Neighbours6().Of(other.MAC), std::back_inserter(addresses));
        // Joining several addresses' lists breaks their order by time, so only a row with linked
        // addresses is sorted again.
        std::ranges::stable_sort(addresses, std::greater{}, &TStoredAddress6::LastSeen);
    }
    return addresses;
}

QStringList TDeviceTableModel::AddressLines(const TRow& row) const
{
    const auto* linked = LinkedRows(row);
    if (linked == nullptr)
        return {};
    QStringList lines;
    const auto line = [&](const TRow& address) {
        QStringList ips;
        if (address.Item != nullptr) {
            const auto entries = address.Item->IPs.Entries();
            // Walks from the newest entry back and keeps the first of each IP: entries .5, .8, .5
            // are listed as .5, .8.
            for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry)
                if (const QString ip = FromShortText(entry->IP.View()).trimmed(); !ips.contains(ip))
                    ips << ip;
        }
        for (const TStoredAddress6& address6 : watch_.Neighbours6().Of(address.MAC))
            ips << QString::fromStdString(FormatIPv6(address6.IP));
        lines << QString::fromStdString(FormatMAC(address.MAC)) + QStringLiteral("  ") + ips.join(QStringLiteral(", "));
    };
    line(row);
    for (const TRow& other : *linked)
        line(other);
    return lines;
}

QString TDeviceTableModel::IPv6Tip(const TRow& row) const
{
    QStringList lines;
    for (const TStoredAddress6& address : Addresses6(row))
        lines << IPv6Line(address);
    return lines.join(u'\n');
}

QString TDeviceTableModel::Text(const TRow& row, int column) const
{
    const TPresence& presence = watch_.Presence();
    const std::uint64_t mac = row.MAC;
    switch (column) {
    case StateColumn:
        return StateWord(State(row));
    case NameColumn:
        return ShownName(&watch_.Names(), &watch_.AutoNames(), mac).Text;
    case MakerColumn:
        if (IsPrivateAddress(mac))
            return PrivateAddressText();
        return watch_.Makers() != nullptr ? FromUTF8(watch_.Makers()->Lookup(FormatMAC(mac))) : QString();
    case AddressColumn:
        return row.Item != nullptr ? FromShortText(row.Item->MAC().View()) : QString::fromStdString(FormatMAC(mac));
    case IPColumn: {
        const TMACItem* item = ShownItem(row);
        return item != nullptr ? FromShortText(item->IPs.Entries().back().IP.View()).trimmed() : QString();
    }
    case IPv6Column: {
        const std::optional<TStoredAddress6> shown = ShownIPv6(Addresses6(row));
        return shown ? QString::fromStdString(FormatIPv6(shown->IP)) : QString();
    }
    case LastSeenColumn:
        return SeenAgo(LastSeen(row), now_());
    case FirstSeenColumn:
        return QString::fromLocal8Bit(DateTimeToStr(FirstSeen(row)));
    case AwayColumn:
        return AwayText(presence.AwayMinutes(mac), presence.DefaultAway());
    case KnownColumn:
        return IsNew(row) ? tr("New") : QString();
    case KindColumn:
        if (const EKind kind = watch_.Recognition(mac).Kind; kind != EKind::Unknown)
            return KindText(kind);
        return {};
    default:
        return {};
    }
}

QString TDeviceTableModel::KindTip(const TRow& row) const
{
    const TRecognition recognition = watch_.Recognition(row.MAC);
    if (recognition.Kind == EKind::Unknown && recognition.Reasons.empty())
        return {};
    QStringList lines;
    const bool chosen = watch_.ChosenKind(row.MAC) != EKind::Unknown;
    lines << (chosen ? tr("%1, chosen by hand").arg(KindText(recognition.Kind))
                     : tr("%1, %2 % sure").arg(KindText(recognition.Kind)).arg(recognition.Confidence));
    if (!recognition.System.empty())
        lines << tr("System: %1").arg(FromUTF8(recognition.System));
    if (!recognition.Model.empty())
        lines << tr("Model: %1").arg(FromUTF8(recognition.Model));
    if (!recognition.Reasons.empty())
        lines << tr("Why:");
    for (const TReason& reason : recognition.Reasons)
        lines << (reason.Agrees ? QStringLiteral("  ") : tr("  (disagrees) ")) + ReasonText(reason);
    return lines.join(u'\n');
}

QVariant TDeviceTableModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const TRow& row = rows_[static_cast<std::size_t>(index.row())];
    const std::uint64_t mac = row.MAC;
    const auto autoName = [&]() -> const THeardName* {
        return index.column() == NameColumn ? ShownName(&watch_.Names(), &watch_.AutoNames(), mac).Heard : nullptr;
    };
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return Text(row, index.column());
    case Qt::CheckStateRole:
        if (index.column() == KnownColumn)
            return Known(row) ? Qt::Checked : Qt::Unchecked;
        return {};
    case Qt::DecorationRole:
        if (index.column() == StateColumn) {
            const QColor colour = StateColour(State(row));
            return colour.isValid() ? QVariant(colour) : QVariant();
        }
        if (index.column() == KindColumn) {
            const QIcon icon = KindIcon(watch_.Recognition(mac).Kind);
            return icon.isNull() ? QVariant() : QVariant(icon);
        }
        return {};
    case Qt::ForegroundRole:
        return autoName() != nullptr ? QVariant(AutoNameColour(QGuiApplication::palette())) : QVariant();
    case Qt::FontRole:
        if (index.column() == KnownColumn) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        if (autoName() != nullptr) {
            QFont italic;
            italic.setItalic(true);
            return italic;
        }
        return {};
    case Qt::ToolTipRole:
        return PlainTip(ToolTip(row, index.column()));
    case MACRole:
        return QVariant::fromValue<quint64>(mac);
    case KindRole: {
        const EKind kind = watch_.Recognition(mac).Kind;
        const auto name = kind == EKind::Unknown ? std::string_view() : KindName(kind);
        return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
    }
    default:
        return {};
    }
}

QVariant TDeviceTableModel::ToolTip(const TRow& row, int column) const
{
    switch (column) {
    case NameColumn:
        if (const THeardName* heard = ShownName(&watch_.Names(), &watch_.AutoNames(), row.MAC).Heard)
            return HeardNameTip(*heard, now_());
        return {};
    case MakerColumn:
        return IsPrivateAddress(row.MAC) ? QVariant(PrivateAddressTip()) : QVariant();
    case StateColumn:
    case AddressColumn:
    case IPColumn:
        if (const QStringList lines = AddressLines(row); !lines.isEmpty())
            return tr("The addresses of this device:") + u'\n' + lines.join(u'\n');
        return {};
    case IPv6Column: {
        const QString tip = IPv6Tip(row);
        return tip.isEmpty() ? QVariant() : QVariant(tip);
    }
    case LastSeenColumn: {
        const TUnixTime seen = LastSeen(row);
        return seen > 0 ? QVariant(LocalTimeText(seen)) : QVariant();
    }
    case KnownColumn:
        return IsNew(row) ? QVariant(tr("First seen in the last day and not marked as known")) : QVariant();
    case KindColumn: {
        const QString tip = KindTip(row);
        return tip.isEmpty() ? QVariant() : QVariant(tip);
    }
    default:
        return {};
    }
}

Qt::ItemFlags TDeviceTableModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    if (index.isValid() && index.column() == KnownColumn)
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

bool TDeviceTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid) || index.column() != KnownColumn ||
        role != Qt::CheckStateRole)
        return false;
    emit KnownChosen(rows_[static_cast<std::size_t>(index.row())].MAC, value.value<Qt::CheckState>() == Qt::Checked);
    return true;
}

QVariant TDeviceTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Row headers and other roles keep the base class's answers, such as row numbers.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    return ColumnTitle(section);
}

QString TDeviceTableModel::ColumnTitle(int column)
{
    switch (column) {
    case StateColumn:
        return tr("State");
    case NameColumn:
        return tr("Name");
    case MakerColumn:
        return tr("Maker");
    case AddressColumn:
        return tr("Hardware address");
    case IPColumn:
        return tr("IPv4");
    case IPv6Column:
        return tr("IPv6");
    case LastSeenColumn:
        return tr("Last seen");
    case FirstSeenColumn:
        return tr("First seen");
    case AwayColumn:
        return tr("Away time");
    case KnownColumn:
        return tr("Known");
    case KindColumn:
        return tr("Kind");
    default:
        return {};
    }
}

void TDeviceTableModel::sort(int column, Qt::SortOrder order)
{
    // Remembered so that a later Refill sorts the same way.
    sortColumn_ = column;
    sortOrder_ = order;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Read after the signal, since selections store their persistent indexes in answer to it. The
    // rows themselves are copied next, because positions mean nothing once sorted.
    const QModelIndexList before = persistentIndexList();
    std::vector<TRow> items;
    for (const QModelIndex& index : before)
        items.push_back(rows_[static_cast<std::size_t>(index.row())]);
    SortRows();
    QModelIndexList after;
    // Each saved row is found again by item and address and keeps its column, so the selection
    // follows its device. Sorting drops no row, so the search succeeds.
    for (std::size_t i = 0; i < items.size(); ++i)
        after << index(static_cast<int>(std::ranges::find(rows_, items[i]) - rows_.begin()),
                       before[static_cast<int>(i)].column());
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void TDeviceTableModel::SortRows()
{
    if (sortColumn_ < 0 || sortColumn_ >= ColumnCount)
        return;
    const TPresence& presence = watch_.Presence();
    // Keys are worked out once per row, so a sort of many rows asks nothing twice; the rows are
    // sorted as small keys that point into them, and texts only for the columns that sort by text.
    struct TKey {
        double Number = 0;
        std::uint64_t MAC = 0;
        std::size_t Row = 0;
    };
    std::vector<TKey> keys;
    std::vector<std::string> texts;
    keys.reserve(rows_.size());
    const bool byText = sortColumn_ == NameColumn || sortColumn_ == MakerColumn || sortColumn_ == IPv6Column ||
                        sortColumn_ == KindColumn;
    if (byText)
        texts.reserve(rows_.size());
    for (const TRow& row : rows_) {
        TKey key{0, row.MAC, keys.size()};
        const std::uint64_t mac = row.MAC;
        switch (sortColumn_) {
        case StateColumn:
            key.Number = StateRank(State(row)) * 1e12 - static_cast<double>(LastSeen(row));
            break;
        case NameColumn:
            texts.push_back(ShownName(&watch_.Names(), &watch_.AutoNames(), mac).Text.toCaseFolded().toStdString());
            break;
        case MakerColumn:
            texts.push_back(Text(row, MakerColumn).toStdString());
            break;
        case AddressColumn:
            key.Number = static_cast<double>(mac);
            break;
        case IPColumn: {
            const TMACItem* item = ShownItem(row);
            key.Number = item != nullptr ? ParseIPv4(item->IPs.Entries().back().IP.View()).value_or(0) : 0;
            break;
        }
        case IPv6Column:
            if (const auto shown = ShownIPv6(Addresses6(row)))
                texts.emplace_back(shown->IP.begin(), shown->IP.end());
            else
                texts.emplace_back();
            break;
        case LastSeenColumn:
            key.Number = static_cast<double>(LastSeen(row));
            break;
        case FirstSeenColumn:
            key.Number = FirstSeen(row);
            break;
        case KnownColumn:
            // The new first, then the others, then the known.
            key.Number = Known(row) ? 2 : !IsNew(row);
            break;
        case AwayColumn: {
            const int away = presence.AwayMinutes(mac).value_or(presence.DefaultAway());
            key.Number = away <= 0 ? std::numeric_limits<double>::max() : away;
            break;
        }
        case KindColumn:
            texts.push_back(Text(row, KindColumn).toCaseFolded().toStdString());
            break;
        default:
            break;
        }
        keys.push_back(key);
    }
    const auto less = [&](const TKey& a, const TKey& b) {
        if (a.Number != b.Number)
            return a.Number < b.Number;
        if (byText)
            if (const int order = texts[a.Row].compare(texts[b.Row]); order != 0)
                return order < 0;
        return a.MAC < b.MAC;
    };
    if (sortOrder_ == Qt::AscendingOrder)
        std::ranges::sort(keys, less);
    else
        std::ranges::sort(keys, [&](const TKey& a, const TKey& b) { return less(b, a); });
    std::vector<TRow> sorted;
    sorted.reserve(rows_.size());
    for (const TKey& key : keys)
        sorted.push_back(rows_[key.Row]);
    rows_ = std::move(sorted);
}

}  // namespace brellion
