#include "autostart.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "historyerror.h"

using namespace brellion;

// The entry that starts the program at login, as text: no display, no bus, no tray.
class TAutostartTest final : public QObject {
    Q_OBJECT

private slots:
    void autostartFolder_data();
    void autostartFolder();
    void autostartExec_data();
    void autostartExec();
};

void TAutostartTest::autostartFolder_data()
{
    QTest::addColumn<QByteArray>("config");
    QTest::addColumn<QString>("folder");
    const QString home = QDir::homePath() + "/.config/autostart";
    QTest::newRow("set") << QByteArray("/tmp/brellion-config") << QStringLiteral("/tmp/brellion-config/autostart");
    QTest::newRow("empty") << QByteArray("") << home;
    QTest::newRow("relative") << QByteArray("config") << home;
}

void TAutostartTest::autostartFolder()
{
    QFETCH(QByteArray, config);
    QFETCH(QString, folder);
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", config);
    const QString file = AutostartFile();
    qputenv("XDG_CONFIG_HOME", saved);
    QCOMPARE(file, folder + "/example.brellion.Brellion.desktop");
}

void TAutostartTest::autostartExec_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("exec");
    // Empty unless the entry is refused.
    QTest::addColumn<QString>("error");
    QTest::newRow("plain") << "/usr/lib/brellion/brellion-launch"
                           << "/usr/lib/brellion/brellion-launch"
                           << "";
    QTest::newRow("blank") << "/opt/my apps/brellion"
                           << "\"/opt/my apps/brellion\""
                           << "";
    QTest::newRow("quote and dollar") << "/opt/a\"b$c/brellion"
                                      << "\"/opt/a\\\\\"b\\\\$c/brellion\""
                                      << "";
    QTest::newRow("backslash") << "/opt/a\\b/brellion"
                               << "\"/opt/a\\\\\\\\b/brellion\""
                               << "";
    QTest::newRow("percent") << "/opt/100%/brellion"
                             << "\"/opt/100%%/brellion\""
                             << "";
    const QString refused =
        "Brellion cannot start at login from %1: a desktop entry cannot hold the control "
        "characters in its path";
    QTest::newRow("line break") << "/opt/x\nExec=sh -c evil\n/brellion"
                                << "" << refused.arg("/opt/x\\x0aExec=sh -c evil\\x0a/brellion");
    QTest::newRow("carriage return") << "/opt/x\r/brellion"
                                     << "" << refused.arg("/opt/x\\x0d/brellion");
    QTest::newRow("tab") << "/opt/x\t/brellion"
                         << "" << refused.arg("/opt/x\\x09/brellion");
    QTest::newRow("C1 next line") << QString::fromUtf8("/opt/x\u0085/brellion") << ""
                                  << refused.arg("/opt/x\\u0085/brellion");
}

void TAutostartTest::autostartExec()
{
    QFETCH(QString, program);
    QFETCH(QString, exec);
    QFETCH(QString, error);
    if (!error.isEmpty()) {
        try {
            AutostartEntry(program);
            QFAIL("no error");
        } catch (const THistoryError& refused) {
            QCOMPARE(refused.Code(), std::make_error_code(std::errc::invalid_argument));
            QCOMPARE(QString::fromStdString(refused.what()), error);
        }
        return;
    }
    const QString text = AutostartEntry(program);
    QVERIFY2(text.contains("\nExec=" + exec + " --background\n"), qPrintable(text));
    QTemporaryDir folder;
    QFile entry(folder.filePath("example.brellion.Brellion.desktop"));
    QVERIFY(entry.open(QIODevice::WriteOnly));
    entry.write(text.toUtf8());
    entry.close();
    QProcess validate;
    validate.start("desktop-file-validate", {entry.fileName()});
    if (!validate.waitForFinished(10000) || validate.exitStatus() != QProcess::NormalExit)
        QSKIP("desktop-file-validate is missing");
    QVERIFY2(validate.exitCode() == 0, validate.readAll().constData());
}

QTEST_GUILESS_MAIN(TAutostartTest)
#include "autostart_test.moc"
