#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

#include "maclist.h"
#include "storerecords.h"

namespace brellion {

class TWatch;

// One row per device of the watch's history, and per device seen only at IPv6 addresses: its
// presence, name, maker, address, IPv4, IPv6 and times. Rows point at the history's items and are
// computed when shown; sorting and the filter order and pick those pointers, never copy what the
// rows show. An address the user linked to another device has no row of its own: the device's
// row shows the best state and the newest sighting among its addresses, the IPv4 of the one seen
// last, and every address in its tooltips.
class TDeviceTableModel final : public QAbstractTableModel {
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
        AwayColumn,
        KnownColumn,
        ColumnCount
    };
    // The device's 48-bit address.
    static constexpr int MACRole = Qt::UserRole + 1;
    // How long a device not marked as known counts as new after it was first seen, in seconds.
    static constexpr TUnixTime NewSeconds = 86400;

    explicit TDeviceTableModel(const TWatch& watch, QObject* parent = nullptr);

    // The clock the states and "ago" texts are told by; the system's by default.
    void SetClock(std::function<TUnixTime()> now) { now_ = std::move(now); }
    // Lists the history's devices again, filtered and sorted as before.
    void Refill();
    // The rows whose texts contain the filter, letter case aside, in any column or among their
    // linked addresses.
    void SetFilter(const QString& filter);
    // Lists only the new devices, or all.
    void SetNewOnly(bool newOnly);
    // First seen within NewSeconds and not marked as known.
    bool IsNew(int row) const;
    // The texts changed (names, states, times), not which devices there are.
    void Refresh();
    std::uint64_t MAC(int row) const;
    int RowOf(std::uint64_t mac) const;

    // The column's title; other device tables share the columns up to the first seen.
    static QString ColumnTitle(int column);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // The Known box only asks for the change through KnownChosen; the store's answer comes back as a refresh.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    void sort(int column, Qt::SortOrder order) override;

signals:
    // The user ticked or cleared the device's Known box.
    void KnownChosen(std::uint64_t mac, bool known);

private:
    // A device: its history item, or none for one seen only at IPv6 addresses.
    struct TRow {
        const TMACItem* Item = nullptr;
        std::uint64_t MAC = 0;

        bool operator==(const TRow&) const = default;
    };

    QString Text(const TRow& row, int column) const;
    QVariant ToolTip(const TRow& row, int column) const;
    QString IPv6Tip(const TRow& row) const;
    void SortRows();
    // The addresses linked to the row's device, with their history items; none for most rows.
    const std::vector<TRow>* LinkedRows(const TRow& row) const;
    EPresenceState State(const TRow& row) const;
    bool Known(const TRow& row) const;
    bool IsNew(const TRow& row) const;
    // When the device was first seen, on the local clock.
    double FirstSeen(const TRow& row) const;
    TUnixTime LastSeen(const TRow& row) const;
    // The item whose newest IPv4 the row shows: that of the address seen last.
    const TMACItem* ShownItem(const TRow& row) const;
    // The IPv6 addresses of the row's addresses, seen last first.
    std::vector<TStoredAddress6> Addresses6(const TRow& row) const;
    // A line per address of a row with linked addresses: the address and its IPs.
    QStringList AddressLines(const TRow& row) const;

    const TWatch& watch_;
    std::function<TUnixTime()> now_;
    std::vector<TRow> rows_;
    // By device, the linked addresses whose rows it takes in.
    std::unordered_map<std::uint64_t, std::vector<TRow>> linked_;
    QString filter_;
    bool newOnly_ = false;
    int sortColumn_ = -1;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
};

}  // namespace brellion
