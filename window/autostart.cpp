/*
 * Keeps the start at login as a single desktop entry, whose mere existence is the setting, so no
 * second record has to be kept in step. Switching on makes the autostart folder, picks the program
 * to run, renders the entry with the path quoted for its Exec line and writes it to the file that
 * switching off deletes. Each failure is raised as a THistoryError whose text names the path
 * concerned.
 */
#include "autostart.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>

#include "appid.h"
#include "devicename.h"
#include "historyerror.h"
#include "workingfolder.h"

namespace brellion {
namespace {

// A desktop entry's Exec quotes an argument with blanks or specials in double quotes.
QString ExecArgument(const QString& argument)
{
    static const QString Reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`=%");
    if (std::none_of(argument.begin(), argument.end(), [](QChar c) { return Reserved.contains(c); }))
        return argument;
    // The backslash goes first, or those put before the other characters would be doubled with it.
    // The second round below then doubles them all: a$b becomes a\$b, then a\\$b, and ends up in
    // double quotes.
    QString quoted = argument;
    quoted.replace(u'\\', QStringLiteral("\\\\"))
        .replace(u'"', QStringLiteral("\\\""))
        .replace(u'`', QStringLiteral("\\`"))
        .replace(u'$', QStringLiteral("\\$"));
    // Inside the entry's value a backslash itself is escaped once more, and % is doubled.
    quoted.replace(u'\\', QStringLiteral("\\\\")).replace(u'%', QStringLiteral("%%"));
    return u'"' + quoted + u'"';
}

}  // namespace

QString AutostartFile()
{
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty() || QDir::isRelativePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/autostart/") + QString::fromLatin1(DesktopEntryName) + QStringLiteral(".desktop");
}

QString AutostartProgram()
{
    const QString launcher = QFile::decodeName(ProgramFolder().c_str()) + QStringLiteral("/brellion-launch");
    // Both tests are needed, as a folder can carry the executable bit too.
    const QFileInfo info(launcher);
    if (info.isFile() && info.isExecutable())
        return launcher;
    return QCoreApplication::applicationFilePath();
}

QString AutostartEntry(const QString& program)
{
    // A line break would end the Exec line and start one of the path's own choosing.
    if (std::any_of(program.begin(), program.end(), [](QChar c) { return c.category() == QChar::Other_Control; }))
        throw THistoryError(std::make_error_code(std::errc::invalid_argument),
                            QCoreApplication::translate("brellion::Autostart",
                                                        "Brellion cannot start at login from %1: a desktop entry "
                                                        "cannot hold the control characters in its path")
                                .arg(QString::fromStdString(EscapedControls(program.toStdString())))
                                .toStdString());
    // Both values go into one arg call, which fills the places in a single pass. With two chained
    // calls a path holding %2 would have that part replaced by the icon's name.
    return QStringLiteral(
               "[Desktop Entry]\n"
               "Type=Application\n"
               "Name=Brellion\n"
               "Comment=Keeps watch over the IPs of the devices on the network\n"
               "Exec=%1 --background\n"
               "Icon=%2\n"
               "Terminal=false\n"
               "NoDisplay=true\n"
               "X-GNOME-Autostart-enabled=true\n")
        .arg(ExecArgument(program), QString::fromLatin1(DesktopEntryName));
}

bool StartsAtLogin()
{
    return QFileInfo::exists(AutostartFile());
}

void SetStartAtLogin(bool start)
{
    const auto fail = [](const QString& text) {
        throw THistoryError(std::make_error_code(std::errc::io_error), text.toStdString());
    };
    const QString file = AutostartFile();
    if (!start) {
        QFile entry(file);
        // A missing entry counts as already switched off and is no error.
        if (entry.exists() && !entry.remove())
            fail(file + QStringLiteral(": ") + entry.errorString());
        return;
    }
    // mkpath also succeeds when the folder is there already.
    if (!QDir().mkpath(QFileInfo(file).absolutePath()))
        fail(QCoreApplication::translate("brellion::Autostart", "Cannot make the folder %1")
                 .arg(QFileInfo(file).absolutePath()));
    // QSaveFile writes beside the target and replaces it only in commit, so a failure before that
    // leaves an earlier entry whole.
    QSaveFile entry(file);
    const QByteArray text = AutostartEntry(AutostartProgram()).toUtf8();
    if (!entry.open(QIODevice::WriteOnly) || entry.write(text) < 0 || !entry.commit())
        fail(file + QStringLiteral(": ") + entry.errorString());
}

}  // namespace brellion
