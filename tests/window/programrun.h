#pragma once

#include <QByteArray>
#include <QProcess>
#include <QSignalSpy>
#include <QStringList>

namespace brellion {

// What a run of the real program answered; Exit is -1 when it crashed or did not end in time.
struct TRun {
    int Exit = -1;
    QByteArray Out;
    QByteArray Err;
};

// Runs the real program in folder while the test's event loop keeps turning, so that a window of
// the test can answer it; killed when it has not ended within 30 s.
inline TRun RunProgram(const QStringList& arguments, const QString& folder, const QProcessEnvironment& environment)
{
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setProgram(QStringLiteral(BRELLION_PROGRAM));
    program.setArguments(arguments);
    program.setWorkingDirectory(folder);
    QSignalSpy finished(&program, &QProcess::finished);
    program.start();
    if (!finished.wait(30000)) {
        program.kill();
        program.waitForFinished();
        return {};
    }
    return {program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1, program.readAllStandardOutput(),
            program.readAllStandardError()};
}

}  // namespace brellion
