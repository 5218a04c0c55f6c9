#include "storewriter.h"

#include <QTimer>
#include <chrono>
#include <utility>

#include "historyerror.h"

namespace brellion {
namespace {

// What is heard at once, as many new addresses or names, goes in one transaction.
constexpr std::chrono::milliseconds CommitDelay{100};

template <typename T>
void Append(std::vector<T>& to, std::vector<T>& from)
{
    to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
}

}  // namespace

TStoreWriter::TStoreWriter(QObject* parent) : QObject(parent), commitSoon_(new QTimer(this))
{
    commitSoon_->setSingleShot(true);
    commitSoon_->setInterval(CommitDelay);
    connect(commitSoon_, &QTimer::timeout, this, &TStoreWriter::Commit);
}

void TStoreWriter::Open(TDeviceStore* store, std::exception_ptr openError)
{
    store_ = store;
    openError_ = std::move(openError);
    opened_ = true;
    Commit();
}

void TStoreWriter::Keep(TStoreBatch rows, TDeviceChanges what)
{
    Append(pending_.Sightings, rows.Sightings);
    Append(pending_.States, rows.States);
    Append(pending_.Intervals, rows.Intervals);
    Append(pending_.Events, rows.Events);
    Append(pending_.Addresses6, rows.Addresses6);
    Append(pending_.DroppedAddresses6, rows.DroppedAddresses6);
    Append(pending_.AutoNames, rows.AutoNames);
    Append(pending_.Signals, rows.Signals);
    Append(pending_.Recognitions, rows.Recognitions);
    pending_.Checkpoint |= rows.Checkpoint;
    changes_ |= what;
}

void TStoreWriter::CommitSoon()
{
    // Not put off again and again by a stream of news.
    if (!commitSoon_->isActive())
        commitSoon_->start();
}

void TStoreWriter::Commit()
{
    commitSoon_->stop();
    if (!opened_)
        return;
    emit Committing();
    if (pending_.Empty() && !changes_)
        return;
    // Without a store, or with one of a newer program, which is read but never written, nothing is kept.
    if (pending_.Empty() || store_ == nullptr || store_->ReadOnly()) {
        Tell(changes_);
        return;
    }
    const auto started = std::chrono::steady_clock::now();
    try {
        store_->Write(pending_);
    } catch (const THistoryError& error) {
        const bool busy = error.Code() == std::errc::device_or_resource_busy;
        const QString text = busy ? tr("The device store is busy with another program; it is written at the next check")
                                  : QString::fromLocal8Bit(error.what());
        // What changed here shows all the same; the rows and their events wait for the next commit.
        if (const TDeviceChanges shown = std::exchange(changes_, {}))
            emit DevicesChanged(shown);
        if (std::exchange(lastProblem_, text) == text)
            return;
        if (busy)
            emit Status(text);
        else
            emit Failed(text);
        return;
    }
    emit Flushed(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    if (!std::exchange(lastProblem_, QString()).isEmpty())
        emit Status({});
    const bool checkpoint = pending_.Checkpoint;
    Tell(changes_ | EDeviceChange::Stored);
    if (!checkpoint)
        return;
    // Else the log grows by every flush until SQLite's own checkpoint at about 4 MB.
    try {
        store_->Checkpoint();
    } catch (const THistoryError& error) {
        emit Failed(QString::fromLocal8Bit(error.what()));
    }
}

void TStoreWriter::Tell(TDeviceChanges what)
{
    const std::vector<TStoreEvent> events = std::exchange(pending_, {}).Events;
    changes_ = {};
    if (!events.empty())
        emit Events(events);
    if (what)
        emit DevicesChanged(what);
}

void TStoreWriter::Save(const std::function<void(TDeviceStore&)>& write)
{
    if (store_ != nullptr) {
        write(*store_);
        return;
    }
    if (openError_)
        std::rethrow_exception(openError_);
    throw THistoryError(std::make_error_code(std::errc::bad_file_descriptor), "The device store is not open yet");
}

}  // namespace brellion
