#pragma once

#include <QIcon>
#include <QObject>
#include <functional>

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace brellion {

class TMainForm;
class TWatch;

// The program's icon: the installed theme's, else the one built into the program.
QIcon BrellionIcon();

// The icon in the desktop's tray: a tooltip with the count of addresses and the time of the last
// check, a click shows or hides the window, and a menu. While it is there, closing the window
// hides it and the watch goes on; Quit ends the program.
class TTrayIcon final : public QObject {
    Q_OBJECT

public:
    // notify is the notices' "Notify me"; told whether the user has heard that closing the window
    // leaves the program running; quit ends the program, the application's quit unless a test
    // watches it.
    TTrayIcon(TWatch& watch, TMainForm& form, QAction* notify, bool told = false, std::function<void()> quit = {});
    ~TTrayIcon() override;

    // An action of the program's for the menu, placed after "Check now".
    void AddMenuAction(QAction* action);

    // Whether the desktop has a tray the icon shows in.
    bool Visible() const;
    QSystemTrayIcon& Icon() { return *icon_; }
    QMenu& Menu() { return *menu_; }
    // Quit, for the window's menu as well.
    QAction* QuitAction() const { return miQuit; }
    // The window is being closed: true when it only hides, as the icon keeps the program.
    bool WindowClosing();

signals:
    void Failed(const QString& text);
    // The user was told, once, that closing the window leaves the program running.
    void Told();

private:
    void ShowOrHide();
    void UpdateToolTip();
    void UpdateMenu();
    void Quit();
    void TellOnce();

    TWatch& watch_;
    TMainForm& form_;
    bool told_;
    std::function<void()> quit_;
    QMenu* menu_;
    QSystemTrayIcon* icon_;
    QAction* miShow;
    QAction* miCheck;
    QAction* miStartAtLogin;
    QAction* miQuit;
    QString lastCheck_;
    bool quitting_ = false;
};

}  // namespace brellion
