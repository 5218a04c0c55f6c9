#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

class QLocalServer;
class QLocalSocket;

namespace brellion {

class TWatch;

// The local socket of the program that keeps a history folder, in the user's runtime folder and
// named after a hash of the folder's canonical path, so programs in other folders never meet.
QString InstanceServerName(const QString& folder);

// The command that asks for the live device listing: a ListingLine for each device, then "ok".
inline const QString DevicesCommandLine = QStringLiteral("devices");

// One command line to the program keeping the folder: "show", "devices", or "import-names <absolute path>".
// The answer's lines, the last one "ok ..." or "error ...", those before it the details; nothing
// when no program answers within the time.
std::optional<QStringList> SendToInstance(const QString& folder, const QString& command, int timeoutMs = 10000);

// Answers the commands of programs started later on the same folder: imports go to the watch.
class TInstanceServer final : public QObject {
    Q_OBJECT

public:
    TInstanceServer(TWatch& watch, const QString& folder, QObject* parent = nullptr);

    // Replaces any socket left by a program that died; call only while holding the folder's lock.
    // Raises when the socket cannot be made.
    void Listen();

signals:
    // A later program asked to see the window.
    void ShowRequested();
    // A command was answered.
    void Handled(const QString& command);

private:
    void Accept();
    void Read(QLocalSocket* socket);
    QStringList Answer(const QString& command);

    TWatch& watch_;
    QString name_;
    QLocalServer* server_;
};

}  // namespace brellion
