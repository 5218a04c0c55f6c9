#pragma once

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <pwd.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "postgres.h"
#include "testkit.h"

namespace brellion {

inline const std::filesystem::path PostgresBin = "/usr/lib/postgresql/15/bin";

// A PostgreSQL cluster of its own in a temporary folder, serving one database on a socket in that
// folder only (no TCP unless the server's options given say otherwise); stopped and removed with the
// object. Under root its programs run as nobody, since PostgreSQL refuses to run as root.
class TPostgresCluster final {
public:
    explicit TPostgresCluster(std::vector<std::string> options = {}) : options_(std::move(options))
    {
        if (!std::filesystem::exists(PostgresBin / "postgres"))
            throw std::runtime_error("PostgreSQL 15 is not installed");
        std::filesystem::permissions(folder_.Path(), std::filesystem::perms::all);
        if (::geteuid() == 0)
            if (::chown(folder_.Path().c_str(), NobodyUid(), NobodyGid()) != 0)
                throw std::runtime_error("cannot hand the cluster's folder to nobody");
        Run({PostgresBin / "initdb", "-D", Data(), "-U", "brellion", "--auth=trust", "--no-sync", "-E", "UTF8",
             "--locale=C"});
        Start();
        pg::TConnection(Server("postgres")).Execute("CREATE DATABASE central");
    }
    ~TPostgresCluster() { Stop(); }
    TPostgresCluster(const TPostgresCluster&) = delete;
    TPostgresCluster& operator=(const TPostgresCluster&) = delete;

    // The database's connection string.
    std::string ConnInfo() const { return Server("central"); }
    std::string Port() const { return std::to_string(20000 + ::getpid() % 20000); }
    std::filesystem::path DataFolder() const { return folder_.Path() / "data"; }
    // Who the server runs as.
    static uid_t ServerUid() { return ::geteuid() == 0 ? NobodyUid() : ::geteuid(); }
    static gid_t ServerGid() { return ::geteuid() == 0 ? NobodyGid() : ::getegid(); }
    const std::filesystem::path& Folder() const { return folder_.Path(); }

    void Start()
    {
        if (pid_ > 0)
            return;
        std::vector<std::string> command{PostgresBin / "postgres", "-D", Data(),     "-k",
                                         folder_.Path().string(),  "-p", Port(),     "-c",
                                         "listen_addresses=",      "-c", "fsync=off"};
        command.insert(command.end(), options_.begin(), options_.end());
        pid_ = Spawn(command);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (true) {
            try {
                pg::TConnection probe(Server("postgres"));
                return;
            } catch (const THistoryError&) {
                if (std::chrono::steady_clock::now() > deadline) {
                    Stop();
                    throw std::runtime_error("PostgreSQL did not start");
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
    }

    // A fast shutdown: clients are cut off.
    void Stop()
    {
        // The guard also matters for kill, which takes -1 as every process it may signal and 0 as
        // the caller's own group.
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGINT);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }

    // Stops the server and its backends where they are, as a hung machine would, and lets them go on.
    void Freeze() { Signal(SIGSTOP); }
    void Thaw() { Signal(SIGCONT); }

private:
    static uid_t NobodyUid() { return ::getpwnam("nobody")->pw_uid; }
    static gid_t NobodyGid() { return ::getpwnam("nobody")->pw_gid; }

    std::string Data() const { return (folder_.Path() / "data").string(); }
    std::string Server(const std::string& database) const
    {
        return "host=" + folder_.Path().string() + " port=" + Port() + " user=brellion dbname=" + database;
    }

    // Starts the program, as nobody under root.
    pid_t Spawn(const std::vector<std::string>& arguments) const
    {
        std::vector<char*> argv;
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        const uid_t uid = ServerUid();
        const gid_t gid = ServerGid();
        const std::string log = (folder_.Path() / "postgres.log").string();
        const pid_t pid = ::fork();
        if (pid == 0) {
            // The server's chatter goes to a file in its folder rather than into the test's output.
            const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            if (out >= 0) {
                ::dup2(out, 1);
                ::dup2(out, 2);
            }
            if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0))
                ::_exit(126);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        if (pid < 0)
            throw std::runtime_error("fork failed");
        return pid;
    }

    // The server first, so that it starts no backend the signal misses.
    void Signal(int signal) const
    {
        ::kill(pid_, signal);
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            std::string stat;
            std::getline(std::ifstream(entry.path() / "stat"), stat);
            // The parent is the second field after the command, which may hold spaces.
            const std::size_t end = stat.rfind(')');
            if (end == std::string::npos)
                continue;
            char state = 0;
            int parent = 0;
            if (std::sscanf(stat.c_str() + end + 1, " %c %d", &state, &parent) == 2 && parent == pid_)
                ::kill(std::stoi(entry.path().filename().string()), signal);
        }
    }

    void Run(const std::vector<std::string>& arguments) const
    {
        const pid_t pid = Spawn(arguments);
        int status = 0;
        ::waitpid(pid, &status, 0);
        // A program that could not be started also ends up here, as Spawn's child then exits with
        // 126 or 127.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            throw std::runtime_error(arguments.front() + " failed");
    }

    std::vector<std::string> options_;
    // Destroyed after the destructor's body has run, so the server has ended before its files are
    // removed.
    TTempFolder folder_;
    pid_t pid_ = -1;
};

}  // namespace brellion
