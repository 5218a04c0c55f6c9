#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "devicelisting.h"

namespace brellion {

// The devices of other sites as the central store holds them, one row each: read-only, with the
// live table's columns but the away time (another site's default is its own) and with the site.
// Sorting and the filter order and pick indexes into the rows, never copy them.
class TSiteDevicesModel final : public QAbstractTableModel {
    Q_OBJECT

public:
    enum EColumn {
        StateColumn,
        NameColumn,
        MakerColumn,
        AddressColumn,
        IPColumn,
        IPv6Column,
        LastSeenColumn,
        FirstSeenColumn,
        SiteColumn,
        ColumnCount
    };
    // A row by its site and hardware address, as the central store writes them.
    using TKey = std::pair<std::string, std::string>;

    explicit TSiteDevicesModel(QObject* parent = nullptr);

    // The clock the "ago" texts are told by; the system's by default.
    void SetClock(std::function<TUnixTime()> now) { now_ = std::move(now); }
    // Shows these rows, filtered and sorted as before.
    void SetRows(std::vector<TDeviceListingRow> rows);
    // The rows whose texts contain the filter, letter case aside, in any column but the times, or
    // among their IPv6 addresses.
    void SetFilter(const QString& filter);
    TKey Key(int row) const;
    int RowOf(const TKey& key) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void sort(int column, Qt::SortOrder order) override;

private:
    const TDeviceListingRow& Row(int row) const { return rows_[shown_[static_cast<std::size_t>(row)]]; }
    QString Text(const TDeviceListingRow& row, int column) const;
    QVariant ToolTip(const TDeviceListingRow& row, int column) const;
    // Picks and orders the shown rows.
    void Fill();
    void SortShown();

    std::function<TUnixTime()> now_;
    std::vector<TDeviceListingRow> rows_;
    std::vector<std::size_t> shown_;
    QString filter_;
    int sortColumn_ = -1;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
};

}  // namespace brellion
