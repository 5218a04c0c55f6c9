#pragma once

#include <QAbstractListModel>
#include <QString>
#include <memory>
#include <string_view>
#include <vector>

#include "autonames.h"
#include "devicenames.h"
#include "maclist.h"
#include "makertable.h"
#include "presence.h"
#include "shownname.h"

namespace brellion {

// The hex digits of a text written as a hardware address or a part of one ("f0-18", "F0:18:9", "f018"),
// in lower case; empty for any other text.
QString HardwareDigits(const QString& text);

// The rows of the address list: the history's items that pass the filter, in history order.
// Rows point at items the history owns; a refill replaces them all.
class TMACListModel final : public QAbstractListModel {
    Q_OBJECT

public:
    // The device's name: the user's, else the one it gave itself; empty when it has none.
    static constexpr int NameRole = Qt::UserRole + 1;
    // The hardware address, also while the row shows the name in its place.
    static constexpr int AddressRole = Qt::UserRole + 2;
    // Whether the name is one the device gave itself, which is drawn muted.
    static constexpr int AutoNameRole = Qt::UserRole + 3;

    explicit TMACListModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}

    // Every item when the filter is empty, otherwise those that ever had an IP containing it and
    // those whose name (the user's or the device's own) or maker contains nameFilter, letter case
    // aside, or whose address holds it written as a part of a hardware address.
    void Refill(const TMACList& macList, std::string_view filter, const QString& nameFilter = {});

    // The store whose names the rows show; it outlives the model.
    void SetNames(const TDeviceNames* names) { names_ = names; }
    const TDeviceName* Device(int row) const;
    // The names devices gave themselves, shown where the user gave none; they outlive the model.
    void SetAutoNames(const TAutoNames* autoNames) { autoNames_ = autoNames; }
    // Whether a named row shows its name in place of its address.
    void SetShowNames(bool show);

    // The presence whose state each row tells in its tooltip and description; it outlives the model.
    void SetPresence(const TPresence* presence) { presence_ = presence; }

    // The makers' names shown as each row's tooltip, once they have been read.
    void SetMakers(std::shared_ptr<const TMakerTable> makers) { makers_ = std::move(makers); }

    const TMACItem& Item(int row) const { return *rows_.at(static_cast<std::size_t>(row)); }
    // The row that lists the item, or -1.
    int RowOf(const TMACItem* item) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    // The row's state as words, or empty without presence.
    QString StateText(const TMACItem& item) const;
    TShownName Name(const TMACItem& item) const;

    std::vector<const TMACItem*> rows_;
    std::shared_ptr<const TMakerTable> makers_;
    const TDeviceNames* names_ = nullptr;
    const TAutoNames* autoNames_ = nullptr;
    const TPresence* presence_ = nullptr;
    bool showNames_ = false;
};

}  // namespace brellion
