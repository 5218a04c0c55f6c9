#include "devicetablemodel.h"

#include <QBrush>
#include <QDateTime>
#include <algorithm>
#include <ctime>
#include <limits>

#include "datetime.h"
#include "ipv4.h"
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
    rows_.reserve(macList.Count());
    for (std::size_t i = 0; i < macList.Count(); ++i) {
        const TMACItem& item = macList[i];
        if (!filter_.isEmpty()) {
            const std::uint64_t mac = MACOf(item);
            const bool match = std::ranges::any_of(
                std::initializer_list<int>{StateColumn, NameColumn, MakerColumn, AddressColumn, IPColumn},
                [&](int column) { return Text(item, mac, column).contains(filter_, Qt::CaseInsensitive); });
            if (!match)
                continue;
        }
        rows_.push_back(&item);
    }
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
    return row >= 0 && row < rowCount() ? MACOf(*rows_[static_cast<std::size_t>(row)]) : 0;
}

int TDeviceTableModel::RowOf(std::uint64_t mac) const
{
    const auto found = std::ranges::find_if(rows_, [mac](const TMACItem* item) { return MACOf(*item) == mac; });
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

QString TDeviceTableModel::Text(const TMACItem& item, std::uint64_t mac, int column) const
{
    const TPresence& presence = watch_.Presence();
    switch (column) {
    case StateColumn:
        return StateWord(presence.State(mac));
    case NameColumn: {
        const TDeviceName* device = watch_.Names().Find(mac);
        return device != nullptr ? FromUTF8(device->Name) : QString();
    }
    case MakerColumn:
        return watch_.Makers() != nullptr ? FromUTF8(watch_.Makers()->Lookup(item.MAC().View())) : QString();
    case AddressColumn:
        return FromShortText(item.MAC().View());
    case IPColumn:
        return FromShortText(item.IPs.Entries().back().IP.View()).trimmed();
    case LastSeenColumn:
        return SeenAgo(presence.LastSeen(mac), now_());
    case FirstSeenColumn:
        return QString::fromLocal8Bit(DateTimeToStr(item.IPs.Entries().front().Time));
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
    const TMACItem& item = *rows_[static_cast<std::size_t>(index.row())];
    const std::uint64_t mac = MACOf(item);
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return Text(item, mac, index.column());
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
    std::vector<const TMACItem*> items;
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
        std::uint64_t MAC = 0;
        const TMACItem* Item = nullptr;
    };
    std::vector<TKey> keys;
    keys.reserve(rows_.size());
    for (const TMACItem* item : rows_) {
        TKey key{0, {}, MACOf(*item), item};
        switch (sortColumn_) {
        case StateColumn:
            key.Number = StateRank(presence.State(key.MAC)) * 1e12 - static_cast<double>(presence.LastSeen(key.MAC));
            break;
        case NameColumn: {
            const TDeviceName* device = watch_.Names().Find(key.MAC);
            key.Text = device != nullptr ? device->Name : std::string();
            break;
        }
        case MakerColumn:
            key.Text = watch_.Makers() != nullptr ? watch_.Makers()->Lookup(item->MAC().View()) : std::string();
            break;
        case AddressColumn:
            key.Number = static_cast<double>(key.MAC);
            break;
        case IPColumn:
            key.Number = ParseIPv4(item->IPs.Entries().back().IP.View()).value_or(0);
            break;
        case LastSeenColumn:
            key.Number = static_cast<double>(presence.LastSeen(key.MAC));
            break;
        case FirstSeenColumn:
            key.Number = item->IPs.Entries().front().Time;
            break;
        case AwayColumn: {
            const int away = presence.AwayMinutes(key.MAC).value_or(presence.DefaultAway());
            key.Number = away <= 0 ? std::numeric_limits<double>::max() : away;
            break;
        }
        default:
            break;
        }
        keys.push_back(std::move(key));
    }
    const auto less = [](const TKey& a, const TKey& b) {
        return std::tie(a.Number, a.Text, a.MAC) < std::tie(b.Number, b.Text, b.MAC);
    };
    if (sortOrder_ == Qt::AscendingOrder)
        std::ranges::sort(keys, less);
    else
        std::ranges::sort(keys, [&](const TKey& a, const TKey& b) { return less(b, a); });
    for (std::size_t i = 0; i < keys.size(); ++i)
        rows_[i] = keys[i].Item;
}

}  // namespace brellion
