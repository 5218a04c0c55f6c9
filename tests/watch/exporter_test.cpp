#include "exporter.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <memory>

#include "devicelisting.h"
#include "export.h"
#include "recognitionrules.h"
#include "testfolder.h"
#include "watch.h"

using namespace brellion;

namespace {

constexpr int CheckWait = 10000;

std::string ReadAll(const QString& file)
{
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? in.readAll().toStdString() : std::string();
}

}  // namespace

// The window's export, written through the watch on a thread of the exporter's own.
class TExporterTest final : public QObject, protected TTestFolder {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void writesTheWatchesStateAsTheCommandDoes_data();
    void writesTheWatchesStateAsTheCommandDoes();
    void failureIsToldAndWritesNothing();
    void laterChangesStayOutOfAnExportAsked();

private:
    // What the export of the watch's state holds now, written here directly.
    std::string Expected(bool json) const;

    std::unique_ptr<TWatch> watch_;
    std::unique_ptr<TExporter> exporter_;
};

void TExporterTest::init()
{
    MakeFolder();
    WriteText("listing.txt", ListingRow("198.51.100.7", "02-00-5e-10-00-07") + "\n" +
                                 ListingRow("198.51.100.8", "00-00-0c-10-00-08") + "\n");
    watch_ = std::make_unique<TWatch>();
    exporter_ = std::make_unique<TExporter>(*watch_);
    QSignalSpy finished(watch_.get(), &TWatch::CheckFinished);
    TRecognitionRules rules;
    ParseRecognitionRules("mac-kind\texact\tprivate\tphone\t-\t-\t10\tprivate addresses\n", "rules.tsv", rules);
    TWatchSettings settings;
    settings.Recognizer = std::make_shared<const TRecognizer>(std::move(rules.Rules));
    watch_->Start(settings);
    QVERIFY(finished.wait(CheckWait));
    QTRY_VERIFY_WITH_TIMEOUT(watch_->Makers() != nullptr, CheckWait);
    watch_->SetDeviceName("02-00-5e-10-00-07", {"printer", "", true});
    watch_->SetChosenKind(0x02005e100007, EKind::Printer);
}

void TExporterTest::cleanup()
{
    exporter_.reset();
    watch_.reset();
    RemoveFolder();
}

std::string TExporterTest::Expected(bool json) const
{
    const auto makers = watch_->Makers();
    const TMakerLookup maker = [&](std::string_view mac) { return makers->Lookup(mac); };
    const TRecognitionLookup recognition = [this](std::uint64_t mac) { return watch_->Recognition(mac); };
    if (json)
        return ExportJSON(watch_->History().MACList(), watch_->Names(), maker, LastSeenLookup(watch_->Presence()),
                          &watch_->Neighbours6(), &watch_->AutoNames(), recognition);
    std::string csv;
    ExportCSV(
        watch_->History().MACList(), watch_->Names(), maker, [&](std::string_view bytes) { csv += bytes; },
        LastSeenLookup(watch_->Presence()), &watch_->Neighbours6(), &watch_->AutoNames(), recognition);
    return csv;
}

void TExporterTest::writesTheWatchesStateAsTheCommandDoes_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("json");
    QTest::newRow("CSV") << QStringLiteral("out.csv") << false;
    QTest::newRow("JSON") << QStringLiteral("out.json") << true;
}

void TExporterTest::writesTheWatchesStateAsTheCommandDoes()
{
    QFETCH(QString, file);
    QFETCH(bool, json);
    QSignalSpy exported(exporter_.get(), &TExporter::Exported);
    QSignalSpy failed(exporter_.get(), &TExporter::Failed);
    exporter_->Export(file);
    QVERIFY(exported.wait(CheckWait));
    QCOMPARE(exported.front().front().toString(), file);
    QCOMPARE(failed.size(), 0);
    const std::string written = ReadAll(file);
    QVERIFY2(written.find("printer") != std::string::npos, written.c_str());
    // The private address would be a phone; the kind chosen by hand wins.
    QVERIFY2(written.find(json ? "\"kind\": \"printer\"" : ",printer,,,100\r\n") != std::string::npos, written.c_str());
    QCOMPARE(written, Expected(json));
}

void TExporterTest::failureIsToldAndWritesNothing()
{
    QSignalSpy exported(exporter_.get(), &TExporter::Exported);
    QSignalSpy failed(exporter_.get(), &TExporter::Failed);
    exporter_->Export(QStringLiteral("missing/out.csv"));
    QVERIFY(failed.wait(CheckWait));
    QVERIFY2(failed.front().front().toString().contains("missing/out.csv"),
             qPrintable(failed.front().front().toString()));
    QCOMPARE(exported.size(), 0);
    QVERIFY(!QFile::exists("missing"));
}

void TExporterTest::laterChangesStayOutOfAnExportAsked()
{
    // The export takes the state as it is asked for, while the watch goes on changing.
    const std::string before = Expected(false);
    QSignalSpy exported(exporter_.get(), &TExporter::Exported);
    exporter_->Export(QStringLiteral("out.csv"));
    watch_->SetDeviceName("00-00-0c-10-00-08", {"router", "", true});
    QVERIFY(exported.wait(CheckWait));
    QCOMPARE(ReadAll("out.csv"), before);
}

QTEST_GUILESS_MAIN(TExporterTest)
#include "exporter_test.moc"
