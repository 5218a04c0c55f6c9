#pragma once

#include <QObject>
#include <QString>
#include <exception>
#include <functional>
#include <vector>

#include "devicechanges.h"
#include "devicestore.h"

class QTimer;

namespace brellion {

// The device store's one writer: the parts hand it their rows, and it writes them in one
// transaction when asked, or soon after a part asks for that. Events are told only once the
// transaction that holds them has committed. A store held by another writer costs one status line,
// and what it could not take waits, with its events, for the next commit.
class TStoreWriter final : public QObject {
    Q_OBJECT

public:
    explicit TStoreWriter(QObject* parent = nullptr);

    // Takes the store that was opened, which must outlive this, or none with the error that kept it
    // from opening; until then rows only wait.
    void Open(TDeviceStore* store, std::exception_ptr openError);
    // Adds rows to the next commit; what tells what they change as shown.
    void Keep(TStoreBatch rows, TDeviceChanges what = {});
    // Writes what waits in one transaction, then tells what it wrote; folds the store's log into
    // its file when the rows ask for it.
    void Commit();
    // A commit within a moment, so that much heard at once goes together.
    void CommitSoon();
    // Writes the user's own change at once, apart from the rows that wait; raises when the store is
    // not open or refuses it.
    void Save(const std::function<void(TDeviceStore&)>& write);

signals:
    // A commit begins: a part that gathers its rows hands them over now, once for the commit.
    void Committing();
    // Events of the journal once committed, in order, each once.
    void Events(const std::vector<brellion::TStoreEvent>& events);
    void DevicesChanged(brellion::TDeviceChanges what);
    // A transaction was written, in this many seconds.
    void Flushed(double seconds);
    // A line for the status bar, or empty when the last trouble is over.
    void Status(const QString& text);
    void Failed(const QString& text);

private:
    // Tells what was committed, or dropped without a store to keep it.
    void Tell(TDeviceChanges what);

    TDeviceStore* store_ = nullptr;
    std::exception_ptr openError_;
    bool opened_ = false;
    TStoreBatch pending_;
    TDeviceChanges changes_;
    QTimer* commitSoon_;
    QString lastProblem_;
};

}  // namespace brellion
