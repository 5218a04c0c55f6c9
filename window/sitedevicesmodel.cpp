#include "sitedevicesmodel.h"

#include <QDateTime>
#include <QFont>
#include <QGuiApplication>
#include <QLocale>
#include <algorithm>
#include <ctime>
#include <tuple>

#include "chosenname.h"
#include "datetime.h"
#include "devicetablemodel.h"
#include "ipv4.h"
#include "macaddress.h"
#include "plaintip.h"
#include "presencetext.h"
#include "qttext.h"
#include "shownname.h"
#include "virtualprefixes.h"

namespace brellion {

namespace {

// An address that does not parse becomes 0, so such rows sort together, first in ascending order.
std::uint64_t MACOf(const TDeviceListingRow& row)
{
    return ParseMAC(row.MAC).value_or(0);
}

// A name the device gave itself shows where the user gave none, set apart as in the live table.
bool ShowsAutoName(const TDeviceListingRow& row)
{
    return ChooseName(row.Name, row.AutoName) == EChosenName::Heard;
}

}  // namespace

TSiteDevicesModel::TSiteDevicesModel(QObject* parent)
    : QAbstractTableModel(parent),
      now_([] { return static_cast<TUnixTime>(std::time(nullptr)); })
{
}

void TSiteDevicesModel::SetRows(std::vector<TDeviceListingRow> rows)
{
    // A reset makes views drop their selection and persistent indexes. To keep a place across it,
    // take Key before and look it up with RowOf after.
    beginResetModel();
    rows_ = std::move(rows);
    // The positions in shown_ belong to the old rows, so they must be rebuilt before the reset
    // ends.
    Fill();
    endResetModel();
}

void TSiteDevicesModel::SetFilter(const QString& filter)
{
    beginResetModel();
    filter_ = filter.trimmed();
    Fill();
    endResetModel();
}

// A row out of range gives a pair of empty strings. A missing site and an empty one give the same
// key.
TSiteDevicesModel::TKey TSiteDevicesModel::Key(int row) const
{
    if (row < 0 || row >= rowCount())
        return {};
    const TDeviceListingRow& shown = Row(row);
    return {shown.Site.value_or(std::string()), shown.MAC};
}

// Searches the shown rows only, one by one, and gives -1 for a key that is absent or filtered
// away.
int TSiteDevicesModel::RowOf(const TKey& key) const
{
    for (int row = 0; row < rowCount(); ++row)
        if (Key(row) == key)
            return row;
    return -1;
}

void TSiteDevicesModel::Fill()
{
    shown_.clear();
    const auto contains = [this](const QString& text) { return text.contains(filter_, Qt::CaseInsensitive); };
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const TDeviceListingRow& row = rows_[i];
        // The two time columns are left out, so a match does not depend on the clock. The IPv6
        // column's text is only ShownIPv6, hence the extra search through the whole IPv6 list: a
        // row can match by an address that shows only in its tooltip.
        if (filter_.isEmpty() ||
            std::ranges::any_of(std::initializer_list<int>{StateColumn, NameColumn, MakerColumn, AddressColumn,
                                                           IPColumn, IPv6Column, SiteColumn},
                                [&](int column) { return contains(Text(row, column)); }) ||
            std::ranges::any_of(row.IPv6, [&](const std::string& ip) { return contains(FromUTF8(ip)); }))
            shown_.push_back(i);
    }
    SortShown();
}

int TSiteDevicesModel::rowCount(const QModelIndex& parent) const
{
    // A table's cells have no children, so any valid parent has no rows.
    return parent.isValid() ? 0 : static_cast<int>(shown_.size());
}

int TSiteDevicesModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QString TSiteDevicesModel::Text(const TDeviceListingRow& row, int column) const
{
    switch (column) {
    case StateColumn:
        return StateWord(row.State);
    case NameColumn:
        return FromUTF8(ShowsAutoName(row) ? row.AutoName : row.Name);
    case MakerColumn:
        return IsPrivateAddress(MACOf(row)) ? PrivateAddressText() : FromUTF8(row.Maker);
    case AddressColumn:
        return FromUTF8(row.MAC);
    case IPColumn:
        return FromUTF8(row.IPv4);
    case IPv6Column:
        return FromUTF8(row.ShownIPv6);
    case LastSeenColumn:
        // Another site's times are as fresh as its last sync, which the central store keeps.
        if (row.SiteSynced > 0 && row.LastSeen > 0)
            return tr("%1, as of %2")
                .arg(SeenAgo(row.LastSeen, now_()),
                     QLocale().toString(QDateTime::fromSecsSinceEpoch(row.SiteSynced).time(), QLocale::ShortFormat));
        return SeenAgo(row.LastSeen, now_());
    case FirstSeenColumn:
        return QString::fromLocal8Bit(DateTimeToStr(row.FirstSeen));
    case SiteColumn:
        return FromUTF8(row.Site.value_or(std::string()));
    default:
        return {};
    }
}

QVariant TSiteDevicesModel::ToolTip(const TDeviceListingRow& row, int column) const
{
    if (column == NameColumn) {
        const QString name = Text(row, column);
        return MarkedName(name) != name ? QVariant(MarkedName(name)) : QVariant();
    }
    if (column == IPv6Column && !row.IPv6.empty()) {
        QStringList lines;
        for (const std::string& ip : row.IPv6)
            lines << FromUTF8(ip);
        return lines.join(u'\n');
    }
    if (column == LastSeenColumn && row.LastSeen > 0)
        return LocalTimeText(row.LastSeen);
    if (column == MakerColumn && IsPrivateAddress(MACOf(row)))
        return PrivateAddressTip();
    return {};
}

QVariant TSiteDevicesModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const TDeviceListingRow& row = Row(index.row());
    const bool autoName = index.column() == NameColumn && ShowsAutoName(row);
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return Text(row, index.column());
    case Qt::DecorationRole:
        if (index.column() == StateColumn) {
            const QColor colour = StateColour(row.State);
            return colour.isValid() ? QVariant(colour) : QVariant();
        }
        return {};
    case Qt::ForegroundRole:
        return autoName ? QVariant(AutoNameColour(QGuiApplication::palette())) : QVariant();
    case Qt::FontRole:
        if (autoName) {
            QFont italic;
            italic.setItalic(true);
            return italic;
        }
        return {};
    case Qt::ToolTipRole:
        return PlainTip(ToolTip(row, index.column()));
    default:
        return {};
    }
}

QVariant TSiteDevicesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    // The columns before the site are the live table's.
    static_assert(static_cast<int>(SiteColumn) == static_cast<int>(TDeviceTableModel::AwayColumn));
    return section == SiteColumn ? tr("Site") : TDeviceTableModel::ColumnTitle(section);
}

void TSiteDevicesModel::sort(int column, Qt::SortOrder order)
{
    sortColumn_ = column;
    sortOrder_ = order;
    // Views must hear of the change before shown_ is touched, as they save their persistent
    // indexes in answer to this signal.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    std::vector<std::size_t> items;
    // Notes which entry of rows_ each persistent index means, since its row number is about to
    // change. With shown_ as 4, 7, 9, an index at row 1 means entry 7; if sorting gives 9, 4, 7,
    // it moves to row 2.
    for (const QModelIndex& index : before)
        items.push_back(shown_[static_cast<std::size_t>(index.row())]);
    SortShown();
    QModelIndexList after;
    // The search always finds the entry, because SortShown reorders shown_ but neither adds nor
    // removes. Both lists must keep the same order and length for the change below.
    for (std::size_t i = 0; i < items.size(); ++i)
        after << index(static_cast<int>(std::ranges::find(shown_, items[i]) - shown_.begin()),
                       before[static_cast<int>(i)].column());
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void TSiteDevicesModel::SortShown()
{
    // Without a valid sort column the order stays as it is; right after Fill that is the order of
    // rows_.
    if (sortColumn_ < 0 || sortColumn_ >= ColumnCount)
        return;
    // A column fills either Number or Text and leaves the other alike in all keys, so one
    // comparison serves both kinds. The keys are made once per row, not at every comparison.
    struct TSortKey {
        double Number = 0;
        QString Text;
        std::size_t Row = 0;
    };
    std::vector<TSortKey> keys;
    keys.reserve(shown_.size());
    for (const std::size_t i : shown_) {
        const TDeviceListingRow& row = rows_[i];
        TSortKey key{0, {}, i};
        switch (sortColumn_) {
        case StateColumn:
            // The rank outweighs any present time in seconds, so states sort first and the latest
            // seen leads within each. Seen at 1,700,000,000, a device that is here gets -1.7e9 and
            // a quiet one 998.3e9.
            key.Number = StateRank(row.State) * 1e12 - static_cast<double>(row.LastSeen);
            break;
        case AddressColumn:
            // A 48-bit address fits a double exactly, so no two addresses become equal here.
            key.Number = static_cast<double>(MACOf(row));
            break;
        case IPColumn:
            key.Number = ParseIPv4(row.IPv4).value_or(0);
            break;
        case LastSeenColumn:
            key.Number = static_cast<double>(row.LastSeen);
            break;
        case FirstSeenColumn:
            key.Number = row.FirstSeen;
            break;
        default:
            key.Text = Text(row, sortColumn_).toCaseFolded();
            break;
        }
        keys.push_back(std::move(key));
    }
    // Rows that sort alike keep the central store's order, by site and then address, either way.
    const bool descending = sortOrder_ == Qt::DescendingOrder;
    // The direction flips only keys that differ. Negating the whole comparison would make equal
    // keys each come before the other, which a sort does not allow. As Row is unique, the outcome
    // is fixed even though this sort is not stable.
    std::ranges::sort(keys, [descending](const TSortKey& a, const TSortKey& b) {
        if (std::tie(a.Number, a.Text) != std::tie(b.Number, b.Text))
            return descending != (std::tie(a.Number, a.Text) < std::tie(b.Number, b.Text));
        return a.Row < b.Row;
    });
    for (std::size_t i = 0; i < keys.size(); ++i)
        shown_[i] = keys[i].Row;
}

}  // namespace brellion
