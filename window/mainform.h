#pragma once

#include <QWidget>
#include <chrono>
#include <exception>
#include <thread>

#include "addresshistory.h"
#include "devicenames.h"
#include "shorttext.h"

class QLabel;
class QLineEdit;
class QListView;
class QMenu;
class QAction;
class QPushButton;
class QSplitter;
class QStringListModel;
class QTimer;

namespace brellion {

class TErrorReport;
class TMACListModel;
class TQuickCheck;
class TSightingSource;
class TNotifier;

inline constexpr const char* MakerWebAddress = "https://brellion.example/";
inline constexpr std::chrono::milliseconds CheckInterval{60000};
inline constexpr std::chrono::milliseconds QuickCheckDelay{50};

// The one window: the address list, the IP history of the selected address, the IP filter, and
// the check that runs at start, every minute and on "Check now".
class TMainForm final : public QWidget {
    Q_OBJECT

public:
    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    void CheckNow();
    // Loads the history and starts the checks, once; showing the window does it too.
    void StartWatch();
    void ShowMACList();
    // Lists every address again if the filter hides this one, selects it and brings the window up.
    void SelectAddress(std::string_view mac);

    TAddressHistory& History() { return history_; }
    TNotifier& Notices() { return *notifier_; }
    // A check soon, as something changed on the network; see TQuickCheck.
    void RequestQuickCheck(std::chrono::milliseconds delay);
    bool Checking() const { return Busy; }
    // The address selected in the address list, or empty.
    std::string SelectedAddress() const;
    // The device names of the folder, loaded when the window is first shown.
    const TDeviceNames& Names() const { return names_; }

    // Shows the window over the others, also when it was minimised.
    void BringToFront();
    // Imports a names list, saves and lists the names: nothing, or every bad line or the error.
    QStringList ImportNamesFile(const QString& file);
    // The dialog that names the selected address, if one is selected.
    void OpenNameDialog();

signals:
    // A check starts: its capture script is about to run.
    void CheckStarted();
    // A check read its listing; report tells what it changed.
    void Checked(const brellion::TCheckReport& report);
    // A check has ended, whether it changed anything or failed.
    void CheckFinished();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormShow();
    void FinishCheck(std::exception_ptr scriptError);
    void btnSetFilterClick();
    void lbMACClick();
    void pmPopup(const QPoint& globalPosition);
    void miCopyClick();
    void miCopyNameClick();
    void miExportClick();
    void miImportNamesClick();
    void ReportError(const std::exception& error);

    TAddressHistory history_;
    TDeviceNames names_;
    QString nameFilter_;
    bool Busy = false;
    IPText Filter;
    QListView* PopupTarget = nullptr;
    bool shown_ = false;
    std::jthread scriptRun_;
    std::jthread vendorLoad_;

    QWidget* Panel1;
    QPushButton* btnCheck;
    QLabel* Label1;
    QLineEdit* edIPAddr;
    QPushButton* btnSetFilter;
    QSplitter* Splitter1;
    QListView* lbMAC;
    QListView* lbIP;
    QLabel* lbWWW;
    QLabel* lbStatus;
    QTimer* tmr;
    QMenu* pm;
    QAction* miCopy;
    QAction* miCopyName;
    QAction* miName;
    QAction* miExport;
    QAction* miImportNames;
    TMACListModel* macRows_;
    QStringListModel* ipLines_;
    TErrorReport* errors_;
    TSightingSource* sightings_;
    TQuickCheck* quickCheck_;
    TNotifier* notifier_;
};

}  // namespace brellion
