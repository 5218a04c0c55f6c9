#pragma once

#include <QString>
#include <QWidget>
#include <vector>

#include "alertsettings.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace brellion {

// The Settings dialog's Alerts page: a row for each channel (its number, URL, kinds, devices, quiet
// hours, rate), the credentials file's path, and "Send a test alert" for the selected channel. No
// secret is shown or kept here: they stand in the credentials file alone.
class TAlertsPage final : public QWidget {
    Q_OBJECT

public:
    TAlertsPage(const std::vector<TAlertChannelSettings>& channels, const QString& credentials, QWidget* parent);

    std::vector<TAlertChannelSettings> Channels() const;
    QString Credentials() const;
    // The answer to the test asked for; busy while it is on its way.
    void ShowAnswer(const QString& text, bool busy);

signals:
    // The user asked for a test alert through the channel of that number.
    void TestRequested(int number);

private:
    void AddRow(const TAlertChannelSettings& channel);
    void AddChannel();
    void RemoveChannel();
    void ChooseCredentials();
    void SelectionChanged();

    QTableWidget* twChannels;
    QLineEdit* edAlertCredentials;
    QPushButton* btnTestAlert;
    QLabel* lbTestAnswer;
    bool busy_ = false;
};

}  // namespace brellion
