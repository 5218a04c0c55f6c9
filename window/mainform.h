#pragma once

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <string>
#include <string_view>

#include "shorttext.h"

class QLabel;
class QLineEdit;
class QListView;
class QMenu;
class QMenuBar;
class QAction;
class QPushButton;
class QSplitter;
class QStandardItemModel;
class QTimer;

namespace brellion {

class TErrorReport;
class TMACListModel;
class TWatch;
struct TCheckReport;

inline constexpr const char* AuthorWebAddress = "https://brellion.example/";

// How the user left the window, read by the program at its start.
struct TWindowSettings {
    QByteArray Geometry;
    QByteArray Splitter;
    // Names in place of the addresses in the address list.
    bool ShowNames = false;

    bool operator==(const TWindowSettings&) const = default;
};

// The actions the desktop's other parts own, shown in the window's menus.
struct TDesktopActions {
    QAction* Devices = nullptr;
    QAction* Notify = nullptr;
    QAction* Mute = nullptr;
    QAction* Quit = nullptr;
};

// The one window: the watch's address list, the IP history of the selected address, the IP
// filter, and "Check now". It shows; the watch runs the checks.
class TMainForm final : public QWidget {
    Q_OBJECT

public:
    // The IP alone of a line of the IP list; none for its heading.
    static constexpr int IPRole = Qt::UserRole + 1;

    explicit TMainForm(TWatch& watch, const TWindowSettings& settings = {}, QWidget* parent = nullptr);
    ~TMainForm() override;

    // Lists the watch's addresses again, as the filter has them.
    void ShowMACList();
    // Lists every address again if the filter hides this one, selects it and brings the window up.
    void SelectAddress(std::string_view mac);
    // The address selected in the address list, or empty.
    std::string SelectedAddress() const;
    // Shows the window over the others, also when it was minimised.
    void BringToFront();
    // The dialog that names the selected address, if one is selected.
    void OpenNameDialog();
    // The desktop's actions, placed in the menu bar and, but for Quit, the address list's popup menu.
    void AddDesktopActions(const TDesktopActions& actions);
    void ShowError(const QString& text);
    // What keeps the central store from being sent, on the status line while it lasts; empty once
    // it is sent again.
    void ShowCentralProblem(const QString& text);
    // The alert channels that are down or stopped, a line each: the first on the status line while
    // any lasts, all in its tooltip; none once they deliver again.
    void ShowAlertProblems(const QStringList& lines);
    // The user turned the listener off: the status line says what is not seen.
    void ShowListenerOff();
    // Settings were changed that the running program keeps until its next start.
    void ShowRestartNeeded();
    // The settings that kept their default: the first on the status line, all in its tooltip.
    void ShowSettingProblems(const QStringList& problems);
    // While the network is learnt the status line counts its devices, beside any problem it tells.
    void ShowLearning();
    // Asked as the window is closed: true when it only hides while the program goes on.
    void SetCloseHides(std::function<bool()> closeHides) { closeHides_ = std::move(closeHides); }

signals:
    // The selected address changed; empty when none is selected.
    void SelectionChanged(const QString& mac);
    void VisibilityChanged(bool visible);
    // The window was closed for good.
    void Closed();
    // The window hides with this size, place and split, for the next start.
    void LayoutChanged(const QByteArray& geometry, const QByteArray& splitter);
    void ShowNamesChanged(bool show);
    // The user chose a file to export the history to, its ending telling CSV or JSON.
    void ExportRequested(const QString& file);
    void SettingsRequested();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The popup menus and their actions, in mainactions.cpp.
    void MakeMenus(bool showNames);
    void ApplyFilter();
    void SetShowNames(bool show);
    void ShowIPHistory();
    // The learning count as far as its label's width takes it.
    void ElideLearning();
    void OpenPopupMenu(const QPoint& globalPosition);
    void SetTellPresence(bool tell);
    void CopySelectedRow();
    void CopySelectedName();
    void CopySelectedAddress();
    void CopySelectedIP();
    void UpdateDeviceActions();
    void ShowAbout();
    // The IP of the line chosen in the focused IP list, else the selected address's newest IP.
    QString SelectedIP() const;
    void ChooseExport();
    void ImportNames();

    TWatch& watch_;
    QString nameFilter_;
    IPText Filter;
    QListView* PopupTarget = nullptr;
    // Where focus went when "Check now" was disabled under it, to be given back after the check.
    QWidget* focusTakenFromCheck_ = nullptr;
    bool checkSucceeded_ = false;
    std::function<bool()> closeHides_;

    QWidget* Panel1;
    QPushButton* btnCheck;
    QPushButton* btnDevices;
    QLabel* Label1;
    QLineEdit* edIPAddr;
    QPushButton* btnSetFilter;
    QSplitter* Splitter1;
    QListView* lbMAC;
    QListView* lbIP;
    // Says so when the filter leaves the address list empty.
    QLabel* lbNoMatch;
    QLabel* lbWWW;
    QLabel* lbStatus;
    // The devices found so far while the network is learnt.
    QLabel* lbLearning;
    QMenuBar* mbMain;
    QMenu* pm;
    QMenu* pmIP;
    QMenu* mnFile;
    QMenu* mnView;
    QMenu* mnDevice;
    QMenu* mnTools;
    QMenu* mnHelp;
    QAction* miCopy;
    QAction* miCopyAddress;
    QAction* miCopyIP;
    QAction* miCopyName;
    QAction* miName;
    QAction* miTell;
    QAction* miShowNames;
    QAction* miExport;
    QAction* miImportNames;
    QAction* miCheck;
    QAction* miSettings;
    QAction* miAbout;
    QAction* miFind;
    QTimer* tmLearning;
    TMACListModel* macRows_;
    QStandardItemModel* ipLines_;
    TErrorReport* errors_;
};

}  // namespace brellion
