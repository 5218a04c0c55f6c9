#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>

#include "devicestore.h"

namespace brellion {

// A sqlite3 shell holding a write transaction on the store in the current folder until it goes,
// as another program may.
class THeldStore final {
public:
    THeldStore()
    {
        shell_.start(QStringLiteral("sqlite3"),
                     {QStringLiteral("-batch"), QString::fromStdString(DeviceStoreFileName)});
        shell_.waitForStarted();
        shell_.write("BEGIN IMMEDIATE;\nSELECT 'held';\n");
        QByteArray said;
        while (!said.contains("held") && shell_.waitForReadyRead(10000))
            said += shell_.readAllStandardOutput();
        Held = said.contains("held");
    }
    ~THeldStore()
    {
        shell_.closeWriteChannel();
        shell_.waitForFinished();
    }
    THeldStore(const THeldStore&) = delete;
    THeldStore& operator=(const THeldStore&) = delete;

    bool Held = false;

private:
    QProcess shell_;
};

}  // namespace brellion
