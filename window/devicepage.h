#pragma once

#include <QWidget>

#include "devicereading.h"

class QCheckBox;
class QLabel;
class QMenu;
class QPushButton;
class QToolButton;
class QTreeWidget;

namespace brellion {

class TPresenceStrip;
class TStayChart;

// One device's own page beside the Devices window's table: its names with where and when they
// came from, its note, its IPv4 history, its IPv6 addresses, its stays over the last 30 days and
// its hours over the last week, its events, and what can be done with it. It only shows; its
// buttons ask the window by signal.
class TDevicePage final : public QWidget {
    Q_OBJECT

public:
    explicit TDevicePage(QMenu* awayMenu, QWidget* parent = nullptr);

    // Shows the device by the name and maker the table shows it with, its stays until now.
    void Show(const TDeviceFacts& facts, const QString& name, const QString& maker, TUnixTime now);
    // Shows that no device is chosen.
    void Clear();

    QTreeWidget* Facts() const { return twFacts; }
    TStayChart* Stays() const { return stays_; }
    TPresenceStrip* Strip() const { return strip_; }

signals:
    void NameRequested();
    void KnownChosen(bool known);
    void ForgetRequested();
    void WakeRequested();
    void OpenRequested();

private:
    // The IPv4 the device holds now, for Wake and Open in browser.
    void EnableActions(bool device, bool ipv4);

    QLabel* lbTitle;
    QLabel* lbNote;
    QPushButton* pbName;
    QCheckBox* cbKnown;
    QToolButton* tbAway;
    QPushButton* pbWake;
    QPushButton* pbOpen;
    QPushButton* pbForget;
    TStayChart* stays_;
    TPresenceStrip* strip_;
    QTreeWidget* twFacts;
};

}  // namespace brellion
