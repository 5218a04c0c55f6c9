#include <QApplication>
#include <QHeaderView>
#include <QScreen>
#include <QTableView>
#include <QTest>

#include "contrast.h"
#include "deviceswindow.h"
#include "devicetablemodel.h"
#include "headerstate.h"
#include "presencestrip.h"
#include "stripcolours.h"
#include "testfolder.h"
#include "watch.h"

using namespace brellion;

// The Devices window on a screen made small by twice the scale, with fonts and themes that differ
// from those it was left with.
class TDevicesScreenTest final : public QObject, private TTestFolder {
    Q_OBJECT

private slots:
    void init() { MakeFolder(); }
    void cleanup() { RemoveFolder(); }

    void windowFitsTheScreen_data();
    void windowFitsTheScreen();
    void columnsFollowTheFont();
    void stripStandsOutInEveryTheme_data();
    void stripStandsOutInEveryTheme();
};

void TDevicesScreenTest::windowFitsTheScreen_data()
{
    QTest::addColumn<QSize>("kept");
    QTest::newRow("never opened before") << QSize();
    QTest::newRow("kept on a larger screen") << QSize(1900, 1400);
}

void TDevicesScreenTest::windowFitsTheScreen()
{
    QFETCH(QSize, kept);
    QCOMPARE(qgetenv("QT_SCALE_FACTOR"), QByteArray("2"));
    TDevicesSettings settings;
    if (kept.isValid()) {
        QWidget before;
        before.resize(kept);
        settings.Geometry = before.saveGeometry();
    }
    TWatch watch;
    TDevicesWindow window(watch, settings);
    window.BringToFront();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QRect available = window.screen()->availableGeometry();
    QVERIFY2(available.contains(window.frameGeometry()), qPrintable(QStringLiteral("%1x%2 on %3x%4")
                                                                        .arg(window.frameGeometry().width())
                                                                        .arg(window.frameGeometry().height())
                                                                        .arg(available.width())
                                                                        .arg(available.height())));
}

// Widths kept in pixels grow and shrink with the font, so "here" is never cut to "h…"; a header
// state kept before the font was noted is still taken.
void TDevicesScreenTest::columnsFollowTheFont()
{
    const QFont font = QApplication::font();
    TWatch watch;
    TDevicesSettings settings;
    {
        TDevicesWindow window(watch);
        window.Table()->horizontalHeader()->resizeSection(TDeviceTableModel::StateColumn, 60);
        settings.Header = SaveHeaderState(*window.Table()->horizontalHeader());
    }
    QFont larger = font;
    larger.setPointSizeF(font.pointSizeF() * 2);
    QApplication::setFont(larger);
    const auto width = [&](const TDevicesSettings& kept) {
        TDevicesWindow window(watch, kept);
        return window.Table()->horizontalHeader()->sectionSize(TDeviceTableModel::StateColumn);
    };
    const int grown = width(settings);
    QApplication::setFont(font);
    QVERIFY2(grown >= 110 && grown <= 130, qPrintable(QString::number(grown)));
    QCOMPARE(width(settings), 60);

    QTableView old;
    TDeviceTableModel model(watch);
    old.setModel(&model);
    old.horizontalHeader()->resizeSection(TDeviceTableModel::StateColumn, 70);
    TDevicesSettings before;
    before.Header = old.horizontalHeader()->saveState();
    QCOMPARE(width(before), 70);
}

void TDevicesScreenTest::stripStandsOutInEveryTheme_data()
{
    QTest::addColumn<QColor>("highlight");
    QTest::addColumn<QColor>("alternateBase");
    QTest::newRow("light") << QColor(0x30, 0x8c, 0xc6) << QColor(0xf7, 0xf7, 0xf7);
    QTest::newRow("dark") << QColor(0x3d, 0xae, 0xe9) << QColor(0x2a, 0x2e, 0x32);
    QTest::newRow("dark, grey highlight") << QColor(0x40, 0x40, 0x40) << QColor(0x35, 0x35, 0x35);
    QTest::newRow("light, pale highlight") << QColor(0xcc, 0xe8, 0xff) << QColor(0xf0, 0xf0, 0xf0);
}

void TDevicesScreenTest::stripStandsOutInEveryTheme()
{
    QFETCH(QColor, highlight);
    QFETCH(QColor, alternateBase);
    QPalette palette;
    palette.setColor(QPalette::Highlight, highlight);
    palette.setColor(QPalette::AlternateBase, alternateBase);
    const TStripColours colours = StripColours(palette);
    QVERIFY2(ContrastRatio(colours.Filled, colours.Empty) >= StripContrast,
             qPrintable(QString::number(ContrastRatio(colours.Filled, colours.Empty))));

    // The strip paints its one hour here in that colour.
    TPresenceStrip strip;
    strip.setPalette(palette);
    strip.resize(strip.sizeHint());
    const TUnixTime now = static_cast<TUnixTime>(std::time(nullptr));
    strip.SetIntervals({{1, now - 60, now}}, now);
    const QImage image = strip.grab().toImage();
    bool painted = false;
    for (int y = 0; y < image.height() && !painted; ++y)
        for (int x = 0; x < image.width() && !painted; ++x)
            painted = image.pixelColor(x, y).rgb() == colours.Filled.rgb();
    QVERIFY(painted);
}

int main(int argc, char** argv)
{
    // Twice the scale makes the offscreen screen half as large to the window.
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication application(argc, argv);
    TDevicesScreenTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "devicesscreen_test.moc"
