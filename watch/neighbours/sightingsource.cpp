#include "sightingsource.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <optional>
#include <string_view>
#include <unistd.h>
#include <utility>
#include <variant>

#include "protocol.h"
#include "workingfolder.h"

namespace brellion {
namespace {

std::uint64_t Bits(const listen::THardwareAddress& mac)
{
    std::uint64_t bits = 0;
    for (const std::uint8_t octet : mac)
        bits = bits << 8 | octet;
    return bits;
}

}  // namespace

void TSightingSource::SetOptions(const std::optional<QString>& maxPairs, const QStringList& interfaces)
{
    QStringList arguments;
    if (maxPairs)
        arguments << QStringLiteral("--max-pairs") << *maxPairs;
    for (const QString& interface : interfaces)
        arguments << QStringLiteral("--interface") << interface;
    listener_->setArguments(arguments);
}

TSightingSource::TSightingSource(QObject* parent)
    : QObject(parent),
      listener_(new QProcess(this)),
      restart_(new QTimer(this))
{
    listener_->setProgram(QString::fromStdString((ProgramFolder() / ListenerName).string()));
    listener_->setWorkingDirectory(QDir::currentPath());
    restart_->setSingleShot(true);
    restart_->setInterval(ListenerRestartPause);
    connect(restart_, &QTimer::timeout, this, &TSightingSource::Start);
    connect(listener_, &QProcess::readyReadStandardOutput, this, &TSightingSource::ReadOutput);
    connect(listener_, &QProcess::started, this, [this] { emit Listening(true); });
    connect(listener_, &QProcess::finished, this, &TSightingSource::Ended);
    connect(listener_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            FailedToStart();
    });
}

TSightingSource::~TSightingSource()
{
    // The listener ends when its input does; it is killed only if it does not.
    listener_->disconnect(this);
    if (listener_->state() != QProcess::NotRunning) {
        listener_->closeWriteChannel();
        if (!listener_->waitForFinished(1000))
            listener_->kill();
        listener_->waitForFinished(1000);
    }
}

void TSightingSource::Start()
{
    if (listener_->state() == QProcess::NotRunning)
        listener_->start(QIODevice::ReadWrite);
}

void TSightingSource::ReadOutput()
{
    using namespace listen;
    bool listed = false;
    std::optional<quint64> ignored;
    std::optional<quint64> dropped;
    while (listener_->canReadLine()) {
        const QByteArray bytes = listener_->readLine();
        const auto line = ReadLine(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
        if (!line)
            continue;
        if (const auto* pair = std::get_if<TPairLine>(&*line)) {
            emit Heard(
                quint32{pair->IP[0]} << 24 | quint32{pair->IP[1]} << 16 | quint32{pair->IP[2]} << 8 | pair->IP[3],
                Bits(pair->MAC));
        } else if (const auto* pair6 = std::get_if<TPair6Line>(&*line)) {
            constexpr THeard6::EKind Kinds[] = {THeard6::EKind::Sighting, THeard6::EKind::Sighting,
                                                THeard6::EKind::Tentative, THeard6::EKind::Router};
            emit Heard6({Kinds[static_cast<std::size_t>(pair6->Kind)], pair6->IP, Bits(pair6->MAC)});
        } else if (const auto* name = std::get_if<TNameLine>(&*line)) {
            // Its time is left for the receiver.
            emit NameHeard({Bits(name->MAC), name->Source, name->Name, 0});
        } else if (std::holds_alternative<TListedLine>(*line)) {
            listed = true;
        } else if (const auto* drops = std::get_if<TDroppedLine>(&*line)) {
            dropped = drops->Count;
        } else if (const auto* signal = std::get_if<TSignalLine>(&*line)) {
            emit SignalHeard({Bits(signal->MAC), signal->Signal, 0});
        } else {
            ignored = std::get<TIgnoredLine>(*line).Count;
        }
    }
    if (ignored)
        emit Ignored(*ignored);
    if (dropped && *dropped > dropped_) {
        dropped_ = *dropped;
        emit Dropped(droppedBefore_ + dropped_);
    }
    if (listed)
        emit NewSighting();
}

void TSightingSource::Ended(int exitCode, QProcess::ExitStatus status)
{
    emit Listening(false);
    // A listener started again counts its frames from naught.
    droppedBefore_ += std::exchange(dropped_, 0);
    const QString reason = QString::fromLocal8Bit(listener_->readAllStandardError()).section(u'\n', 0, 0).trimmed();
    // One that could not listen at all will not listen after a restart either.
    if (status == QProcess::NormalExit && exitCode != 0 && !reason.isEmpty()) {
        if (!std::exchange(toldUnavailable_, true))
            emit Unavailable(reason);
        return;
    }
    restart_->start();
}

void TSightingSource::FailedToStart()
{
    if (std::exchange(toldUnavailable_, true))
        return;
    const QString program = listener_->program();
    // The package lets one group alone run the listener; a user outside it is told how to join.
    if (::access(QFile::encodeName(program).constData(), X_OK) != 0 && errno == EACCES && QFileInfo::exists(program)) {
        emit Unavailable(tr("Only members of the group %1 may run %2; join it with: sudo adduser \"$USER\" %1, "
                            "then log in again")
                             .arg(QFileInfo(program).group(), program));
        return;
    }
    emit Unavailable(tr("%1 could not be started: %2").arg(program, listener_->errorString()));
}

}  // namespace brellion
