#include <QCoreApplication>
#include <QFile>
#include <cstdio>
#include <exception>
#include <string>
#include <termios.h>
#include <unistd.h>

#include "commands.h"
#include "startsettings.h"
#include "terminaltext.h"
#include "webusers.h"

namespace brellion {
namespace {

void PrintError(const QString& text)
{
    std::fprintf(stderr, "brellion: %s\n", qPrintable(text));
}

std::string ReadLine()
{
    std::string line;
    for (int c = std::getchar(); c != EOF && c != '\n'; c = std::getchar())
        line += static_cast<char>(c);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

// A line from the terminal with its echo off; from a pipe as it comes, for scripts.
std::string ReadPassword(const QString& prompt)
{
    termios old{};
    const bool terminal = ::isatty(STDIN_FILENO) != 0 && ::tcgetattr(STDIN_FILENO, &old) == 0;
    if (!terminal)
        return ReadLine();
    std::fprintf(stderr, "%s", qPrintable(prompt));
    termios quiet = old;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    std::string line = ReadLine();
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &old);
    std::fprintf(stderr, "\n");
    return line;
}

std::filesystem::path UsersFile()
{
    return QFile::encodeName(ReadStartSettings().Web.UsersFile).toStdString();
}

}  // namespace

int WebUserCommand(const QString& name)
{
    try {
        const std::string password =
            ReadPassword(QCoreApplication::translate("brellion::Commands", "Password for %1: ").arg(name));
        const std::string again =
            ::isatty(STDIN_FILENO) != 0
                ? ReadPassword(QCoreApplication::translate("brellion::Commands", "The same again: "))
                : password;
        if (password != again) {
            PrintError(QCoreApplication::translate("brellion::Commands", "the two passwords differ; nothing changed"));
            return 1;
        }
        SetWebPassword(UsersFile(), name.toStdString(), password);
        return 0;
    } catch (const std::exception& error) {
        PrintError(QString::fromStdString(TerminalSafe(error.what())));
        return 1;
    }
}

int WebTokenCommand(const QString& name)
{
    try {
        const std::string token = NewWebToken(UsersFile(), name.toStdString());
        std::printf("%s\n", token.c_str());
        return std::fflush(stdout) == 0 ? 0 : 1;
    } catch (const std::exception& error) {
        PrintError(QString::fromStdString(TerminalSafe(error.what())));
        return 1;
    }
}

}  // namespace brellion
