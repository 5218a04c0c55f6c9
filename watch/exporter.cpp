#include "exporter.h"

#include <QFile>
#include <exception>
#include <memory>
#include <unordered_map>
#include <utility>

#include "devicelisting.h"
#include "export.h"
#include "recognitioninput.h"
#include "watch.h"

namespace brellion {
namespace {

// What an export writes, copied so that the watch goes on meanwhile.
struct TExportContents {
    TMACList History;
    TDeviceNames Names;
    TPresence Presence;
    TNeighbours6 Addresses6;
    TAutoNames AutoNames;
    std::shared_ptr<const TMakerTable> Makers;
    TSignalBook Signals;
    std::unordered_map<std::uint64_t, EKind> ChosenKinds;
    std::shared_ptr<const TRecognizer> Recognizer;
};

void CopyHistory(const TMACList& history, TMACList& copy)
{
    for (std::size_t i = 0; i < history.Count(); ++i)
        copy.Add(history[i].MAC().View(), history[i].IPs.Entries().front()).IPs = history[i].IPs;
}

}  // namespace

TExporter::TExporter(TWatch& watch, QObject* parent) : QObject(parent), watch_(watch)
{
    connect(&watch_, &TWatch::DevicesChanged, this, [this](TDeviceChanges what) {
        if (!what.testFlag(EDeviceChange::Makers))
            return;
        for (const QString& file : std::exchange(waiting_, {}))
            Write(file);
    });
}

TExporter::~TExporter() = default;

void TExporter::Export(const QString& file)
{
    if (watch_.Makers() == nullptr)
        waiting_ << file;
    else
        Write(file);
}

void TExporter::Write(const QString& file)
{
    auto contents = std::make_shared<TExportContents>();
    CopyHistory(watch_.History().MACList(), contents->History);
    contents->Names = watch_.Names();
    contents->Presence = watch_.Presence();
    contents->Addresses6 = watch_.Neighbours6();
    contents->AutoNames = watch_.AutoNames();
    contents->Makers = watch_.Makers();
    contents->Signals = watch_.Signals();
    contents->ChosenKinds = watch_.ChosenKinds();
    contents->Recognizer = watch_.Recognizer();
    // One export at a time; the one before is done long before a user asks again.
    if (run_.joinable())
        run_.join();
    run_ = std::jthread([this, contents, file] {
        QString failure;
        try {
            // Without rules every device is unknown, as in the window.
            const TRecognitionLookup recognition =
                contents->Recognizer != nullptr
                    ? RecognitionLookup(*contents->Recognizer, contents->Makers.get(), contents->Addresses6,
                                        contents->AutoNames, contents->Signals, contents->ChosenKinds)
                    : TRecognitionLookup();
            ExportHistory(
                contents->History, contents->Names, [&](std::string_view mac) { return contents->Makers->Lookup(mac); },
                QFile::encodeName(file).toStdString(), LastSeenLookup(contents->Presence), &contents->Addresses6,
                &contents->AutoNames, recognition);
        } catch (const std::exception& error) {
            failure = QString::fromLocal8Bit(error.what());
        }
        QMetaObject::invokeMethod(
            this,
            [this, file, failure] {
                if (failure.isEmpty())
                    emit Exported(file);
                else
                    emit Failed(failure);
            },
            Qt::QueuedConnection);
    });
}

}  // namespace brellion
