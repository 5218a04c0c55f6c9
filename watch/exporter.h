#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <thread>

namespace brellion {

class TWatch;

// Writes the watch's history with names and makers to a file on a thread of its own, so that a
// large history never holds up the window; what is written is the watch's state when asked.
class TExporter final : public QObject {
    Q_OBJECT

public:
    explicit TExporter(TWatch& watch, QObject* parent = nullptr);
    ~TExporter() override;

    // CSV or JSON by the file's ending; waits for the makers' table when it is not read yet.
    void Export(const QString& file);

signals:
    void Exported(const QString& file);
    void Failed(const QString& text);

private:
    void Write(const QString& file);

    TWatch& watch_;
    // Files asked for before the makers' table was read.
    QStringList waiting_;
    // Last, so that a running export ends before the rest goes.
    std::jthread run_;
};

}  // namespace brellion
