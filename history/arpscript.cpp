#include "arpscript.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <vector>
#include <unistd.h>

#include "historyerror.h"

extern char** environ;

namespace brellion {
namespace {

bool IsExecutableFile(const std::filesystem::path& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

class TSpawnSetup final {
public:
    TSpawnSetup()
    {
        posix_spawn_file_actions_init(&actions);
        for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
            posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0);
        posix_spawnattr_init(&attributes);
        sigset_t none;
        sigemptyset(&none);
        sigset_t all;
        sigfillset(&all);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setsigdefault(&attributes, &all);
        posix_spawnattr_setpgroup(&attributes, 0);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    TSpawnSetup(const TSpawnSetup&) = delete;
    TSpawnSetup& operator=(const TSpawnSetup&) = delete;
    ~TSpawnSetup()
    {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }

    posix_spawn_file_actions_t actions{};
    posix_spawnattr_t attributes{};
};

// True once the process has ended and been reaped.
bool Reaped(pid_t pid)
{
    int status = 0;
    pid_t result;
    do
        result = ::waitpid(pid, &status, WNOHANG);
    while (result < 0 && errno == EINTR);
    return result != 0;
}

void EndGroup(pid_t pid)
{
    ::kill(-pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

// Past as many links as this the system gives up starting the script.
constexpr int MaxLinks = 40;

bool TrustedOwner(uid_t owner)
{
    return owner == 0 || owner == ::geteuid();
}

[[noreturn]] void Refuse(const std::filesystem::path& script, const std::filesystem::path& culprit,
                         const std::string& reason)
{
    throw THistoryError(std::make_error_code(std::errc::permission_denied), "The capture script \"" + script.string() + "\" was not run: \"" +
                                    culprit.string() + "\" " + reason);
}

void CheckEntry(const std::filesystem::path& script, const std::filesystem::path& entry, const struct stat& status)
{
    if (!TrustedOwner(status.st_uid))
        Refuse(script, entry, "belongs to user " + std::to_string(status.st_uid) + ", neither you nor root");
    // In a sticky folder only an entry's owner may replace it, and every entry is checked for its owner.
    const bool sticky = S_ISDIR(status.st_mode) && (status.st_mode & S_ISVTX) != 0;
    if (!S_ISLNK(status.st_mode) && (status.st_mode & (S_IWGRP | S_IWOTH)) != 0 && !sticky)
        Refuse(script, entry, "can be changed by users other than its owner");
}

void PushComponents(std::vector<std::string>& pending, const std::filesystem::path& path)
{
    const auto relative = path.relative_path();
    std::vector<std::string> components(relative.begin(), relative.end());
    pending.insert(pending.end(), components.rbegin(), components.rend());
}

// Walks the path as the system will when starting the script, links included, and refuses it if
// anyone but this user or root could change a folder on the way or the file at its end. A path
// that leads nowhere is left for the start to fail.
void CheckScriptIsSafe(const std::filesystem::path& script)
{
    if (!IsExecutableFile(script))
        return;
    std::error_code error;
    const auto absolute = std::filesystem::absolute(script, error);
    if (error)
        return;
    std::filesystem::path current = "/";
    struct stat status {};
    if (::lstat(current.c_str(), &status) != 0)
        return;
    CheckEntry(script, current, status);
    std::vector<std::string> pending;
    PushComponents(pending, absolute);
    int links = 0;
    while (!pending.empty()) {
        const std::string name = std::move(pending.back());
        pending.pop_back();
        if (name.empty() || name == ".")
            continue;
        if (name == "..") {
            current = current.parent_path();
            continue;
        }
        const auto next = current / name;
        if (::lstat(next.c_str(), &status) != 0)
            return;
        CheckEntry(script, next, status);
        if (S_ISLNK(status.st_mode)) {
            const auto target = std::filesystem::read_symlink(next, error);
            if (error || ++links > MaxLinks)
                return;
            if (target.is_absolute())
                current = "/";
            PushComponents(pending, target);
            continue;
        }
        if (!S_ISDIR(status.st_mode))
            return;
        current = next;
    }
}

std::string SecondsText(std::chrono::milliseconds duration)
{
    char text[32];
    const double seconds = std::chrono::duration<double>(duration).count();
    std::snprintf(text, sizeof text, duration.count() % 1000 == 0 ? "%.0f seconds" : "%.1f seconds", seconds);
    return text;
}

}  // namespace

std::filesystem::path ProgramFolder()
{
    std::error_code error;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : program.parent_path();
}

std::optional<std::filesystem::path> FindArpScript(const std::filesystem::path& programFolder,
                                                   const std::filesystem::path& workingFolder,
                                                   std::string_view searchPath)
{
    std::vector<std::filesystem::path> folders{programFolder, workingFolder};
    for (std::size_t start = 0; start <= searchPath.size();) {
        const std::size_t end = std::min(searchPath.find(':', start), searchPath.size());
        // An empty entry of the search path means the working directory.
        const std::string_view folder = searchPath.substr(start, end - start);
        folders.emplace_back(folder.empty() ? workingFolder : std::filesystem::path(folder));
        start = end + 1;
    }
    for (const auto& folder : folders) {
        if (folder.empty())
            continue;
        auto candidate = folder / ArpScriptName;
        if (IsExecutableFile(candidate))
            return candidate;
    }
    if (!programFolder.empty() && IsExecutableFile(programFolder / DefaultArpScript))
        return programFolder / DefaultArpScript;
    return std::nullopt;
}

void RunArpScript(std::chrono::milliseconds timeLimit, std::stop_token stop)
{
    std::error_code error;
    const char* searchPath = std::getenv("PATH");
    const auto script = FindArpScript(ProgramFolder(), std::filesystem::current_path(error),
                                      searchPath != nullptr ? searchPath : "");
    if (script)
        RunScript(*script, timeLimit, std::move(stop));
}

void RunScript(const std::filesystem::path& script, std::chrono::milliseconds timeLimit, std::stop_token stop)
{
    CheckScriptIsSafe(script);
    TSpawnSetup setup;
    std::string program = script.string();
    char* argv[] = {program.data(), nullptr};
    pid_t pid = 0;
    if (::posix_spawn(&pid, program.c_str(), &setup.actions, &setup.attributes, argv, environ) != 0)
        return;

    const auto deadline = std::chrono::steady_clock::now() + timeLimit;
    auto pause = std::chrono::milliseconds(1);
    while (!Reaped(pid)) {
        if (stop.stop_requested()) {
            EndGroup(pid);
            return;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            EndGroup(pid);
            throw THistoryError(std::make_error_code(std::errc::timed_out), "The capture script \"" + program + "\" did not finish within " +
                                               SecondsText(timeLimit) + " and was stopped");
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
}

}  // namespace brellion
