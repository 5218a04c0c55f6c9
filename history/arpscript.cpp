#include "arpscript.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <mutex>
#include <poll.h>
#include <pwd.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "accesslist.h"
#include "historyerror.h"

extern char** environ;

namespace brellion {
namespace {

bool IsExecutableFile(const std::filesystem::path& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

class TSpawnSetup final {
public:
    explicit TSpawnSetup(int errorOutput)
    {
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, errorOutput, STDERR_FILENO);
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

// The wait status once the process has ended and been reaped.
std::optional<int> Reaped(pid_t pid)
{
    int status = 0;
    pid_t result;
    do
        result = ::waitpid(pid, &status, WNOHANG);
    while (result < 0 && errno == EINTR);
    if (result == 0)
        return std::nullopt;
    return result < 0 ? 0 : status;
}

// The script's standard error: the first bytes kept, the rest read and dropped so it never blocks.
class TErrorOutput final {
public:
    TErrorOutput()
    {
        if (::pipe2(fds_, O_CLOEXEC) != 0)
            throw IOErrorFromErrno(errno);
        ::fcntl(fds_[0], F_SETFL, O_NONBLOCK);
    }
    TErrorOutput(const TErrorOutput&) = delete;
    TErrorOutput& operator=(const TErrorOutput&) = delete;
    ~TErrorOutput()
    {
        for (int fd : fds_)
            if (fd >= 0)
                ::close(fd);
    }

    int WriteEnd() const { return fds_[1]; }
    void CloseWriteEnd()
    {
        ::close(fds_[1]);
        fds_[1] = -1;
    }

    // Reads what is there, waiting up to the pause for something to come.
    void Drain(std::chrono::milliseconds pause)
    {
        if (fds_[0] < 0) {
            std::this_thread::sleep_for(pause);
            return;
        }
        pollfd wanted{fds_[0], POLLIN, 0};
        if (pause.count() > 0 && ::poll(&wanted, 1, static_cast<int>(pause.count())) <= 0)
            return;
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(fds_[0], buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return;
            if (n == 0) {
                ::close(fds_[0]);
                fds_[0] = -1;
                return;
            }
            text_.append(buffer, std::min(static_cast<std::size_t>(n), Kept - std::min(Kept, text_.size())));
        }
    }

    std::string FirstLine() const
    {
        std::string line = text_.substr(0, text_.find('\n'));
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        return line;
    }

private:
    static constexpr std::size_t Kept = 4096;
    int fds_[2] = {-1, -1};
    std::string text_;
};

// Whether a process of the group still runs; zombies left to an init that does not reap count as gone.
bool GroupRuns(pid_t group)
{
    if (::kill(-group, 0) != 0 && errno == ESRCH)
        return false;
    std::error_code error;
    for (std::filesystem::directory_iterator entries("/proc", error), end; !error && entries != end;
         entries.increment(error)) {
        std::ifstream statFile(entries->path() / "stat");
        std::string stat;
        if (!std::getline(statFile, stat))
            continue;
        const auto nameEnd = stat.rfind(')');
        if (nameEnd == std::string::npos)
            continue;
        std::istringstream fields(stat.substr(nameEnd + 1));
        char state = 0;
        long parent = 0;
        long processGroup = 0;
        if (fields >> state >> parent >> processGroup && processGroup == group && state != 'Z' && state != 'X')
            return true;
    }
    return false;
}

// Past this the script, asked to end, is made to.
constexpr std::chrono::seconds EndGrace{2};

// Asks the script's whole group to end, so its own clean-up runs; what is still there after the
// grace time is killed.
void EndGroup(pid_t pid, TErrorOutput& errors)
{
    ::kill(-pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + EndGrace;
    bool reaped = false;
    while (std::chrono::steady_clock::now() < deadline) {
        reaped = reaped || Reaped(pid);
        if (reaped && !GroupRuns(pid))
            return;
        errors.Drain(std::chrono::milliseconds(10));
    }
    ::kill(-pid, SIGKILL);
    int status = 0;
    while (!reaped && ::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

// The private group of a user is the user's primary group, named as the user, and shared by
// no one: no members listed and no other user's primary group.
bool IsPrivateGroupOf(gid_t group, uid_t owner)
{
    std::vector<char> buffer(16 * 1024);
    passwd user{};
    passwd* found = nullptr;
    if (::getpwuid_r(owner, &user, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
        user.pw_gid != group)
        return false;
    const std::string name = user.pw_name;
    std::vector<char> groupBuffer(64 * 1024);
    struct group entry {};
    struct group* groupFound = nullptr;
    if (::getgrgid_r(group, &entry, groupBuffer.data(), groupBuffer.size(), &groupFound) != 0 ||
        groupFound == nullptr || name != entry.gr_name || (entry.gr_mem != nullptr && entry.gr_mem[0] != nullptr))
        return false;
    // The enumeration of users is one shared cursor in the C library.
    static std::mutex enumeration;
    const std::lock_guard lock(enumeration);
    ::setpwent();
    bool shared = false;
    passwd other{};
    passwd* next = nullptr;
    while (!shared && ::getpwent_r(&other, buffer.data(), buffer.size(), &next) == 0 && next != nullptr)
        shared = other.pw_gid == group && other.pw_uid != owner;
    ::endpwent();
    return !shared;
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
    throw THistoryError(
        std::make_error_code(std::errc::permission_denied),
        "The capture script \"" + script.string() + "\" was not run: \"" + culprit.string() + "\" " + reason);
}

void CheckEntry(const std::filesystem::path& script, const std::filesystem::path& entry, const struct stat& status)
{
    if (!TrustedOwner(status.st_uid))
        Refuse(script, entry, "belongs to user " + std::to_string(status.st_uid) + ", neither you nor root");
    // In a sticky folder only an entry's owner may replace it, and every entry is checked for its owner.
    const bool sticky = S_ISDIR(status.st_mode) && (status.st_mode & S_ISVTX) != 0;
    const bool othersWrite = (status.st_mode & S_IWOTH) != 0;
    const bool groupWrite = (status.st_mode & S_IWGRP) != 0 && !IsPrivateGroupOf(status.st_gid, status.st_uid);
    if (!S_ISLNK(status.st_mode) && !sticky &&
        (othersWrite || groupWrite || AccessListLetsOthersWrite(entry, status.st_uid, IsPrivateGroupOf)))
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
    const auto script =
        FindArpScript(ProgramFolder(), std::filesystem::current_path(error), searchPath != nullptr ? searchPath : "");
    if (script)
        RunScript(*script, timeLimit, std::move(stop));
}

void RunScript(const std::filesystem::path& script, std::chrono::milliseconds timeLimit, std::stop_token stop)
{
    CheckScriptIsSafe(script);
    TErrorOutput errors;
    TSpawnSetup setup(errors.WriteEnd());
    std::string program = script.string();
    char* argv[] = {program.data(), nullptr};
    pid_t pid = 0;
    int failure = ::posix_spawn(&pid, program.c_str(), &setup.actions, &setup.attributes, argv, environ);
    if (failure == ENOEXEC) {
        // A script without a "#!" line is a shell script, as for the shell and execvp.
        std::string shell = "/bin/sh";
        char* shellArgv[] = {shell.data(), program.data(), nullptr};
        failure = ::posix_spawn(&pid, shell.c_str(), &setup.actions, &setup.attributes, shellArgv, environ);
    }
    errors.CloseWriteEnd();
    if (failure != 0)
        return;

    const auto deadline = std::chrono::steady_clock::now() + timeLimit;
    auto pause = std::chrono::milliseconds(1);
    std::optional<int> status;
    while (!(status = Reaped(pid))) {
        if (stop.stop_requested()) {
            EndGroup(pid, errors);
            return;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            EndGroup(pid, errors);
            throw THistoryError(std::make_error_code(std::errc::timed_out),
                                "The capture script \"" + program + "\" did not finish within " +
                                    SecondsText(timeLimit) + " and was stopped");
        }
        errors.Drain(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
    if (WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
        return;
    // What it wrote before it ended; a child it left running may hold the pipe open, so no waiting.
    errors.Drain(std::chrono::milliseconds(0));
    std::string text = "The capture script \"" + program + "\" ";
    if (WIFSIGNALED(*status))
        text += "was ended by signal " + std::to_string(WTERMSIG(*status));
    else
        text += "failed with status " + std::to_string(WEXITSTATUS(*status));
    if (const std::string line = errors.FirstLine(); !line.empty())
        text += ": " + line;
    throw THistoryError(std::make_error_code(std::errc::io_error), text);
}

}  // namespace brellion
