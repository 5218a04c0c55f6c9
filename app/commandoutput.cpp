#include "commandoutput.h"

#include <QCoreApplication>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "terminaltext.h"

namespace brellion {

void PrintError(const QString& text)
{
    std::fprintf(stderr, "brellion: %s\n", text.toLocal8Bit().constData());
}

void PrintError(const std::exception& error)
{
    // An error's text may run over lines ("File not found" and the file's name): each is cleaned.
    const std::string_view what = error.what();
    std::string text;
    for (std::size_t start = 0; start <= what.size();) {
        const std::size_t end = std::min(what.find('\n', start), what.size());
        if (start != 0)
            text += '\n';
        AppendTerminalSafe(text, what.substr(start, end - start));
        start = end + 1;
    }
    PrintError(QString::fromStdString(text));
}

int FlushOutput()
{
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        PrintError(QCoreApplication::translate("brellion::Commands", "standard output: %1")
                       .arg(QString::fromLocal8Bit(std::strerror(errno))));
        return 1;
    }
    return 0;
}

int PrintOutput(std::string_view text)
{
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) {
        PrintError(QCoreApplication::translate("brellion::Commands", "standard output: %1")
                       .arg(QString::fromLocal8Bit(std::strerror(errno))));
        return 1;
    }
    return FlushOutput();
}

}  // namespace brellion
