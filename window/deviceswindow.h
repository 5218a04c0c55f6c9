#pragma once

#include <QByteArray>
#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QMenu;
class QAction;
class QTableView;
class QTimer;

namespace brellion {

class TCentralDevices;
class TDevicePage;
class THourChart;
class TCentralReader;
struct TCentralQuery;
class TDeviceTableModel;
class TPresenceStrip;
class TWatch;

// How the user left the Devices window, read by the program at its start.
struct TDevicesSettings {
    QByteArray Geometry;
    // The columns' widths and order, and the sorting.
    QByteArray Header;

    bool operator==(const TDevicesSettings&) const = default;
};

// Every device with whether it is here, quiet or gone: a sortable table with a filter, and the
// selected device's presence over the last week. Its size, columns and order are told as it hides.
// With a central store (its reader, which the window takes, and this site's name), a choice above the table
// shows instead the devices of another site or of every site, as the central store holds them.
class TDevicesWindow final : public QWidget {
    Q_OBJECT

public:
    explicit TDevicesWindow(TWatch& watch, const TDevicesSettings& settings = {}, TCentralReader* central = nullptr,
                            const QString& site = {}, QWidget* parent = nullptr);
    ~TDevicesWindow() override;

    TDeviceTableModel* Model() const { return model_; }
    QTableView* Table() const { return tvDevices; }
    TPresenceStrip* Strip() const;
    TDevicePage* Page() const { return page_; }
    THourChart* Hours() const { return hours_; }
    // Shows the window over the others.
    void BringToFront();

signals:
    // The window hides with this size and place and these columns, for the next start.
    void LayoutChanged(const QByteArray& geometry, const QByteArray& header);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Lists the other sites in the choice, keeping what is chosen.
    void ListSites(QStringList sites);
    // Shows this site's devices or the central store's, as chosen.
    void ShowChosen();
    TCentralQuery Chosen() const;
    void OpenCentralMenu(const QPoint& position);
    // Shows the selected device on its page.
    void ShowPage();
    // Shows how many devices were here in each hour of the last week.
    void ShowHours();
    // Puts the selected row's cell of the column on the clipboard.
    void CopyCell(int column);
    // Puts the selected cells on the clipboard: a line per row, the cells in the order shown, tab-separated.
    void CopySelection();
    // Asks before the selected device is forgotten.
    void ForgetSelected();
    void WakeSelected();
    void OpenSelectedInBrowser();
    // The newest IPv4 the selected row shows, or empty.
    QString SelectedIP() const;
    void OpenMenu(const QPoint& position);
    void SetTell(bool tell);
    void SetAway(int minutes);
    void OpenNameDialogOfSelected();
    // Opens the dialog that links the selected address to another device.
    void OpenSameDeviceDialog();
    // Undoes the links of the addresses, which then show as devices of their own.
    void Unlink(const std::vector<std::uint64_t>& macs);
    // The addresses whose links the selected row can undo: its own, or those linked to it.
    std::vector<std::uint64_t> UndoableLinks() const;
    // Lists the devices again, the selected one staying selected (or its device, once linked).
    void Refill();
    std::uint64_t Selected() const;
    // Selects the address's row, or its device's row when it has none.
    void Select(std::uint64_t mac, int column);
    void ShowError(const QString& text);
    void SetKnown(const std::vector<std::uint64_t>& macs, bool known);
    // Every device listed, as filtered.
    std::vector<std::uint64_t> Listed() const;
    // The status line: how many devices were found while the network is learnt.
    void ShowLearning();

    TWatch& watch_;
    const QString site_;
    TDeviceTableModel* model_;
    // None of these without a central store.
    QComboBox* cbSite = nullptr;
    TCentralDevices* central_ = nullptr;
    QTimer* tmCentral = nullptr;
    // The other sites the choice lists.
    QStringList sites_;
    QLineEdit* edFilter;
    QCheckBox* cbNew;
    QPushButton* pbKnown;
    QTableView* tvDevices;
    QLabel* lbStatus;
    // Ends the learning line when the learning ends.
    QTimer* tmLearning;
    THourChart* hours_;
    QMenu* pmDevices;
    QAction* miName;
    QAction* miTell;
    QMenu* pmAway;
    QAction* miCopyAddress;
    QAction* miCopyIP;
    QAction* miCopyName;
    QAction* miSameAs;
    QAction* miNotSame;
    // With several addresses linked to a row, one entry for each.
    QMenu* pmNotSame;
    // After the away menu, which it shows too.
    TDevicePage* page_;
};

}  // namespace brellion
