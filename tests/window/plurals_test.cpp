#include <QCoreApplication>
#include <QLocale>
#include <QTest>

#include "language.h"
#include "presencetext.h"

using namespace brellion;

// English counts read as English: "1 day", "2 days", never "1 day(s)".
class TPluralsTest final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        InstallTranslations(*QCoreApplication::instance());
    }

    void countsTakeTheirPlural_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        constexpr TUnixTime Now = 1'700'000'000;
        QTest::newRow("one day away") << AwayText(1440, 60) << "1 day";
        QTest::newRow("two days away") << AwayText(2880, 60) << "2 days";
        QTest::newRow("a default of a day") << AwayText(std::nullopt, 1440) << "default (1 day)";
        QTest::newRow("seen a day ago") << SeenAgo(Now - 86400, Now) << "1 day ago";
        QTest::newRow("seen three days ago") << SeenAgo(Now - 3 * 86400, Now) << "3 days ago";
    }

    void countsTakeTheirPlural()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(text, expected);
    }
};

QTEST_GUILESS_MAIN(TPluralsTest)
#include "plurals_test.moc"
