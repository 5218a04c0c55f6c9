#include "instanceserver.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMetaMethod>
#include <QStandardPaths>
#include <ctime>

#include "devicelisting.h"
#include "historyerror.h"
#include "listingline.h"
#include "makertable.h"
#include "watch.h"

namespace brellion {
namespace {

// Applies to buffered bytes with no newline among them yet, so a client cannot make an unfinished
// line grow without end.
constexpr qint64 MaxCommandBytes = 64 * 1024;
// The trailing space belongs to the prefix: a bare "import-names" is an unknown command, and the
// rest of the line is the path, spaces included.
const QString ImportCommand = QStringLiteral("import-names ");

bool IsResult(const QString& line)
{
    return line == u"ok" || line == u"error" || line.startsWith(u"ok ") || line.startsWith(u"error ");
}

// Each answer is one line, whatever a file name or a reason holds.
QString OneLine(QString text)
{
    text.replace(u'\r', u' ');
    text.replace(u'\n', u' ');
    return text;
}

}  // namespace

QString InstanceServerName(const QString& folder)
{
    QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty())
        runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    // Links are resolved, so two spellings of one folder reach the same socket. The result is
    // empty for a folder that does not exist.
    QString canonical = QFileInfo(folder).canonicalFilePath();
    if (canonical.isEmpty())
        canonical = QDir(folder).absolutePath();
    // Twenty hex digits keep the name short, as a Unix socket path has room for only about a
    // hundred bytes.
    const QByteArray hash = QCryptographicHash::hash(canonical.toUtf8(), QCryptographicHash::Sha256).toHex().left(20);
    return runtime + QStringLiteral("/brellion-") + QString::fromLatin1(hash) + QStringLiteral(".socket");
}

// The timeout holds for each wait separately, so a slow answer in several pieces may take longer
// in total.
std::optional<QStringList> SendToInstance(const QString& folder, const QString& command, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(InstanceServerName(folder));
    if (!socket.waitForConnected(timeoutMs))
        return std::nullopt;
    socket.write(OneLine(command).toUtf8() + '\n');
    if (!socket.waitForBytesWritten(timeoutMs))
        return std::nullopt;
    QStringList lines;
    while (true) {
        while (socket.canReadLine()) {
            lines << QString::fromUtf8(socket.readLine()).chopped(1);
            if (IsResult(lines.back()))
                return lines;
        }
        // Also fails when the other side closes early; detail lines already read are then
        // discarded.
        if (!socket.waitForReadyRead(timeoutMs))
            return std::nullopt;
    }
}

TInstanceServer::TInstanceServer(TWatch& watch, const QString& folder, QObject* parent)
    : QObject(parent),
      watch_(watch),
      name_(InstanceServerName(folder)),
      server_(new QLocalServer(this))
{
    // Must be set before listen, which creates the socket with access for this user only.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &TInstanceServer::Accept);
}

void TInstanceServer::Listen()
{
    QLocalServer::removeServer(name_);
    if (!server_->listen(name_))
        throw THistoryError(std::make_error_code(std::errc::io_error),
                            (name_ + QStringLiteral(": ") + server_->errorString()).toStdString());
}

void TInstanceServer::Accept()
{
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { Read(socket); });
        // The line may have arrived before readyRead was connected; with nothing to read yet this
        // call just returns.
        Read(socket);
    }
}

void TInstanceServer::Read(QLocalSocket* socket)
{
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > MaxCommandBytes)
            socket->abort();
        return;
    }
    QString command = QString::fromUtf8(socket->readLine());
    while (command.endsWith(u'\n') || command.endsWith(u'\r'))
        command.chop(1);
    // One command per connection: whatever follows it is not read.
    disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
    for (const QString& line : Answer(command))
        socket->write(OneLine(line).toUtf8() + '\n');
    // Bytes still waiting are sent before the socket closes, and its disconnected signal then
    // deletes it.
    socket->disconnectFromServer();
    emit Handled(command);
}

QStringList TInstanceServer::Answer(const QString& command)
{
    if (command == u"show") {
        // A collector without a display has no window to show, and a second program must not take that for one.
        if (!isSignalConnected(QMetaMethod::fromSignal(&TInstanceServer::ShowRequested)))
            return {QStringLiteral("error ") + tr("Brellion watches this folder without a display; it has no window "
                                                  "to show")};
        emit ShowRequested();
        return {QStringLiteral("ok")};
    }
    if (command == DevicesCommandLine) {
        if (watch_.StoreState() != TWatch::EStoreState::Ready)
            return {QStringLiteral("error ") + tr("The device store is not read yet")};
        const std::shared_ptr<const TMakerTable> makers = watch_.Makers();
        const TMakerLookup maker = [&makers](std::string_view mac) {
            return makers ? makers->Lookup(mac) : std::string();
        };
        QStringList answer;
        for (const TDeviceListingRow& row :
             ListDevices(watch_.History().MACList(), watch_.Names(), watch_.AutoNames(), watch_.Presence(),
                         watch_.Neighbours6(), maker, static_cast<TUnixTime>(std::time(nullptr)), true))
            answer << ListingLine(row);
        answer << QStringLiteral("ok");
        return answer;
    }
    if (command.startsWith(ImportCommand)) {
        const QString file = command.mid(ImportCommand.size());
        if (!QDir::isAbsolutePath(file))
            return {QStringLiteral("error ") + tr("The file name must be an absolute path")};
        QStringList answer = watch_.ImportNamesFile(file);
        if (answer.isEmpty())
            return {QStringLiteral("ok ") + tr("Names imported from %1").arg(file)};
        answer << QStringLiteral("error ") + tr("Nothing was imported from %1").arg(file);
        return answer;
    }
    return {QStringLiteral("error ") + tr("Unknown command \"%1\"").arg(command.left(100))};
}

}  // namespace brellion
