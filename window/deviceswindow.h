#pragma once

#include <QWidget>
#include <cstdint>

class QLineEdit;
class QMenu;
class QAction;
class QTableView;

namespace brellion {

class TDeviceTableModel;
class TPresenceStrip;
class TWatch;

// Every device with whether it is here, quiet or gone: a sortable table with a filter, and the
// selected device's presence over the last week. Its size, columns and order are remembered.
class TDevicesWindow final : public QWidget {
    Q_OBJECT

public:
    explicit TDevicesWindow(TWatch& watch, QWidget* parent = nullptr);
    ~TDevicesWindow() override;

    TDeviceTableModel* Model() const { return model_; }
    QTableView* Table() const { return tvDevices; }
    TPresenceStrip* Strip() const { return strip_; }
    // Shows the window over the others.
    void BringToFront();

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void ShowPresence();
    void OpenMenu(const QPoint& position);
    void SetTell(bool tell);
    void SetAway(int minutes);
    void OpenNameDialogOfSelected();
    std::uint64_t Selected() const;
    void SaveLayout() const;

    TWatch& watch_;
    TDeviceTableModel* model_;
    QLineEdit* edFilter;
    QTableView* tvDevices;
    TPresenceStrip* strip_;
    QMenu* pmDevices;
    QAction* miName;
    QAction* miTell;
    QMenu* pmAway;
};

}  // namespace brellion
