#include "devicetablemodel.h"

#include <QBrush>
#include <QDateTime>
#include <algorithm>
#include <ctime>
#include <limits>

#include "datetime.h"
#include "devicelisting.h"
#include "ipv4.h"
#include "ipv6.h"
#include "ipv6text.h"
#include "macaddress.h"
#include "presencetext.h"
#include "qttext.h"
#include "watch.h"

namespace brellion {

namespace {

std::uint64_t MACOf(const TMACItem& item)
{
    return ParseMAC(item.MAC().View()).value_or(0);
}

// Here first, then quiet, gone and unknown.
int StateRank(EPresenceState state)
{
    switch (state) {
    case EPresenceState::Here:
        return 0;
    case EPresenceState::Quiet:
        return 1;
    case EPresenceState::Gone:
        return 2;
    case EPresenceState::Unknown:
        break;
    }
    return 3;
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
    const TMACList& macList = watch_.History().MACList();
    const std::vector<std::uint64_t> ipv6Only = DevicesOnlyByIPv6(watch_.Neighbours6(), macList);
    rows_.reserve(macList.Count() + ipv6Only.size());
    const auto take = [this](const TRow& row) {
        const bool match =
            filter_.isEmpty() ||
            std::ranges::any_of(
                std::initializer_list<int>{StateColumn, NameColumn, MakerColumn, AddressColumn, IPColumn, IPv6Column},
                [&](int column) { return Text(row, column).contains(filter_, Qt::CaseInsensitive); });
        if (match)
            rows_.push_back(row);
    };
    for (std::size_t i = 0; i < macList.Count(); ++i)
        take({&macList[i], MACOf(macList[i])});
    for (const std::uint64_t mac : ipv6Only)
        take({nullptr, mac});
    SortRows();
    endResetModel();
}

void TDeviceTableModel::SetFilter(const QString& filter)
{
    filter_ = filter.trimmed();
    Refill();
}

void TDeviceTableModel::Refresh()
{
    if (!rows_.empty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1));
}

std::uint64_t TDeviceTableModel::MAC(int row) const
{
    return row >= 0 && row < rowCount() ? rows_[static_cast<std::size_t>(row)].MAC : 0;
}

int TDeviceTableModel::RowOf(std::uint64_t mac) const
{
    const auto found = std::ranges::find(rows_, mac, &TRow::MAC);
    return found == rows_.end() ? -1 : static_cast<int>(found - rows_.begin());
}

int TDeviceTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int TDeviceTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QString TDeviceTableModel::IPv6Tip(std::uint64_t mac) const
{
    QStringList lines;
    for (const TStoredAddress6& address : watch_.Neighbours6().Of(mac))
        lines << IPv6Line(address);
    return lines.join(u'\n');
}

QString TDeviceTableModel::Text(const TRow& row, int column) const
{
    const TPresence& presence = watch_.Presence();
    const std::uint64_t mac = row.MAC;
    switch (column) {
    case StateColumn:
        return StateWord(presence.State(mac));
    case NameColumn: {
        const TDeviceName* device = watch_.Names().Find(mac);
        return device != nullptr ? FromUTF8(device->Name) : QString();
    }
    case MakerColumn:
        return watch_.Makers() != nullptr ? FromUTF8(watch_.Makers()->Lookup(FormatMAC(mac))) : QString();
    case AddressColumn:
        return row.Item != nullptr ? FromShortText(row.Item->MAC().View()) : QString::fromStdString(FormatMAC(mac));
    case IPColumn:
        return row.Item != nullptr ? FromShortText(row.Item->IPs.Entries().back().IP.View()).trimmed() : QString();
    case IPv6Column: {
        const std::optional<TStoredAddress6> shown = ShownIPv6(watch_.Neighbours6().Of(mac));
        return shown ? QString::fromStdString(FormatIPv6(shown->IP)) : QString();
    }
    case LastSeenColumn:
        return SeenAgo(presence.LastSeen(mac), now_());
    case FirstSeenColumn:
        if (row.Item != nullptr)
            return QString::fromLocal8Bit(DateTimeToStr(row.Item->IPs.Entries().front().Time));
        return QString::fromLocal8Bit(DateTimeToStr(FromUnixTime(FirstSeenIPv6(watch_.Neighbours6().Of(mac)))));
    case AwayColumn:
        return AwayText(presence.AwayMinutes(mac), presence.DefaultAway());
    default:
        return {};
    }
}

QVariant TDeviceTableModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const TRow& row = rows_[static_cast<std::size_t>(index.row())];
    const std::uint64_t mac = row.MAC;
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return Text(row, index.column());
    case Qt::DecorationRole:
        if (index.column() == StateColumn) {
            const QColor colour = StateColour(watch_.Presence().State(mac));
            return colour.isValid() ? QVariant(colour) : QVariant();
        }
        return {};
    case Qt::ToolTipRole:
        if (index.column() == LastSeenColumn) {
            const TUnixTime seen = watch_.Presence().LastSeen(mac);
            return seen > 0 ? QVariant(LocalTimeText(seen)) : QVariant();
        }
        if (index.column() == IPv6Column) {
            const QString tip = IPv6Tip(mac);
            return tip.isEmpty() ? QVariant() : QVariant(tip);
        }
        return {};
    case MACRole:
        return QVariant::fromValue<quint64>(mac);
    default:
        return {};
    }
}

QVariant TDeviceTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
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
    default:
        return {};
    }
}

void TDeviceTableModel::sort(int column, Qt::SortOrder order)
{
    sortColumn_ = column;
    sortOrder_ = order;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    std::vector<TRow> items;
    for (const QModelIndex& index : before)
        items.push_back(rows_[static_cast<std::size_t>(index.row())]);
    SortRows();
    QModelIndexList after;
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
    // Keys are worked out once per row, so a sort of many rows asks nothing twice.
    struct TKey {
        double Number = 0;
        std::string Text;
        TRow Row;
    };
    std::vector<TKey> keys;
    keys.reserve(rows_.size());
    for (const TRow& row : rows_) {
        TKey key{0, {}, row};
        const std::uint64_t mac = row.MAC;
        switch (sortColumn_) {
        case StateColumn:
            key.Number = StateRank(presence.State(mac)) * 1e12 - static_cast<double>(presence.LastSeen(mac));
            break;
        case NameColumn: {
            const TDeviceName* device = watch_.Names().Find(mac);
            key.Text = device != nullptr ? device->Name : std::string();
            break;
        }
        case MakerColumn:
            key.Text = watch_.Makers() != nullptr ? watch_.Makers()->Lookup(FormatMAC(mac)) : std::string();
            break;
        case AddressColumn:
            key.Number = static_cast<double>(mac);
            break;
        case IPColumn:
            key.Number = row.Item != nullptr ? ParseIPv4(row.Item->IPs.Entries().back().IP.View()).value_or(0) : 0;
            break;
        case IPv6Column:
            if (const auto shown = ShownIPv6(watch_.Neighbours6().Of(mac)))
                key.Text.assign(shown->IP.begin(), shown->IP.end());
            break;
        case LastSeenColumn:
            key.Number = static_cast<double>(presence.LastSeen(mac));
            break;
        case FirstSeenColumn:
            key.Number = row.Item != nullptr ? row.Item->IPs.Entries().front().Time
                                             : FromUnixTime(FirstSeenIPv6(watch_.Neighbours6().Of(mac)));
            break;
        case AwayColumn: {
            const int away = presence.AwayMinutes(mac).value_or(presence.DefaultAway());
            key.Number = away <= 0 ? std::numeric_limits<double>::max() : away;
            break;
        }
        default:
            break;
        }
        keys.push_back(std::move(key));
    }
    const auto less = [](const TKey& a, const TKey& b) {
        return std::tie(a.Number, a.Text, a.Row.MAC) < std::tie(b.Number, b.Text, b.Row.MAC);
    };
    if (sortOrder_ == Qt::AscendingOrder)
        std::ranges::sort(keys, less);
    else
        std::ranges::sort(keys, [&](const TKey& a, const TKey& b) { return less(b, a); });
    for (std::size_t i = 0; i < keys.size(); ++i)
        rows_[i] = keys[i].Row;
}

}  // namespace brellion
