#pragma once

#include <QDialog>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

class QLineEdit;
class QListView;
class QPushButton;
class QSortFilterProxyModel;
class QStandardItemModel;

namespace brellion {

// Picks the device an address is the same as, from a list of the other devices by address and
// name with a filter; those that gave the address's own name come first, and the first of them is
// chosen to begin with.
class TSameDeviceDialog final : public QDialog {
    Q_OBJECT

public:
    struct TChoice {
        std::uint64_t MAC = 0;
        QString Name;
        // The device gave the same name as the address.
        bool SameName = false;
    };

    // The choices come in the order they are listed.
    TSameDeviceDialog(const QString& mac, const std::vector<TChoice>& choices, QWidget* parent = nullptr);

    // The device chosen, or none.
    std::optional<std::uint64_t> Chosen() const;

private:
    void Filter(const QString& text);
    void EnableOK();

    QLineEdit* edFilter;
    QListView* lvDevices;
    QStandardItemModel* devices_;
    QSortFilterProxyModel* shown_;
    QPushButton* btnOK = nullptr;
};

}  // namespace brellion
