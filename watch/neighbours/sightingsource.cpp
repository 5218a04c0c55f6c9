#include "sightingsource.h"

#include <QDir>
#include <arpa/inet.h>
#include <optional>
#include <string_view>
#include <utility>

#include "macaddress.h"
#include "workingfolder.h"

namespace brellion {
namespace {

// The pair of a "new" or "seen" line, as "seen 198.51.100.3 02-00-5e-00-00-03".
std::optional<std::pair<quint32, quint64>> HeardPair(const QByteArray& line)
{
    const QList<QByteArray> fields = line.split(' ');
    if (fields.size() != 3 || (fields[0] != "new" && fields[0] != "seen"))
        return std::nullopt;
    in_addr ip{};
    if (::inet_pton(AF_INET, fields[1].constData(), &ip) != 1)
        return std::nullopt;
    const auto mac = ParseMAC(std::string_view(fields[2].constData(), static_cast<std::size_t>(fields[2].size())));
    if (!mac)
        return std::nullopt;
    return std::pair{ntohl(ip.s_addr), *mac};
}

}  // namespace

std::optional<THeard6> Heard6Line(std::string_view line)
{
    constexpr std::pair<std::string_view, THeard6::EKind> Kinds[] = {{"new6 ", THeard6::EKind::Sighting},
                                                                     {"seen6 ", THeard6::EKind::Sighting},
                                                                     {"tentative6 ", THeard6::EKind::Tentative},
                                                                     {"router6 ", THeard6::EKind::Router}};
    for (const auto& [word, kind] : Kinds) {
        if (!line.starts_with(word))
            continue;
        const std::string_view rest = line.substr(word.size());
        const std::size_t blank = rest.find(' ');
        // An IPv6 in text is at most 45 characters.
        if (blank == std::string_view::npos || blank > 45)
            return std::nullopt;
        char text[46] = {};
        rest.copy(text, blank);
        THeard6 heard{kind};
        const auto mac = ParseMAC(rest.substr(blank + 1));
        if (::inet_pton(AF_INET6, text, heard.IP.data()) != 1 || !mac)
            return std::nullopt;
        heard.MAC = *mac;
        return heard;
    }
    return std::nullopt;
}

std::optional<THeardName> HeardNameLine(std::string_view line)
{
    constexpr std::string_view Word = "name ";
    if (!line.starts_with(Word))
        return std::nullopt;
    line.remove_prefix(Word.size());
    const std::size_t macEnd = line.find(' ');
    const std::size_t sourceEnd = macEnd == std::string_view::npos ? macEnd : line.find(' ', macEnd + 1);
    if (sourceEnd == std::string_view::npos)
        return std::nullopt;
    const auto mac = ParseMAC(line.substr(0, macEnd));
    const auto source = ParseNameSource(line.substr(macEnd + 1, sourceEnd - macEnd - 1));
    const std::string_view name = line.substr(sourceEnd + 1);
    // The listener cleans names; a line that is not clean is none of its.
    const bool clean =
        std::ranges::none_of(name, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
    if (!mac || !source || *source == ENameSource::DNS || name.empty() || name.size() > MostHeardNameBytes || !clean)
        return std::nullopt;
    return THeardName{*mac, *source, std::string(name), 0};
}

void TSightingSource::SetMaxPairs(const std::optional<QString>& maxPairs)
{
    listener_->setArguments(maxPairs ? QStringList{QStringLiteral("--max-pairs"), *maxPairs} : QStringList{});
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
    bool sighted = false;
    std::optional<quint64> ignored;
    while (listener_->canReadLine()) {
        const QByteArray line = listener_->readLine().trimmed();
        sighted |= line.startsWith("new ");
        if (const auto pair = HeardPair(line))
            emit Heard(pair->first, pair->second);
        else if (const auto heard =
                     Heard6Line(std::string_view(line.constData(), static_cast<std::size_t>(line.size()))))
            emit Heard6(*heard);
        else if (const auto name =
                     HeardNameLine(std::string_view(line.constData(), static_cast<std::size_t>(line.size()))))
            emit NameHeard(*name);
        bool number = false;
        if (const quint64 total = line.mid(8).toULongLong(&number); line.startsWith("ignored ") && number)
            ignored = total;
    }
    if (ignored)
        emit Ignored(*ignored);
    if (sighted)
        emit NewSighting();
}

void TSightingSource::Ended(int exitCode, QProcess::ExitStatus status)
{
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
    if (!std::exchange(toldUnavailable_, true))
        emit Unavailable(tr("%1 could not be started: %2").arg(listener_->program(), listener_->errorString()));
}

}  // namespace brellion
