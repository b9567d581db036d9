// Runs orvik-convert as a user would: a process of its own with arguments, a
// working directory, maybe another user's identity, standard output and
// error caught in files, and the exit status or the signal that ended it.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/viewer_fixture.h"

namespace convert_test {

struct Identity {
    uid_t uid;
    gid_t gid;
};

// The one the tests run as, and the unprivileged user a root run switches
// to for the cases that need one.
inline Identity Me() { return {geteuid(), getegid()}; }
inline bool RunningAsRoot() { return geteuid() == 0; }
constexpr Identity kNobody{65534, 65534};
// The user the cases "as a user" run as: ourselves, or nobody when we are root.
inline Identity User() { return RunningAsRoot() ? kNobody : Me(); }

struct Spec {
    explicit Spec(std::vector<std::string> arguments) : args(std::move(arguments)) {}
    std::vector<std::string> args;
    std::string cwd;                                            // empty: ours
    std::vector<std::pair<std::string, std::string>> env;      // set in the child
    std::string stdinFrom;                                      // a file as standard input; empty: ours
    Identity as = Me();
};

struct Outcome {
    int status = -1;   // exit status, -1 when a signal ended it
    int signal = 0;
    std::string out, err;
};

// Runs the converter with spec; whileRunning (when given) is called with the
// child's pid before it is waited for. Output goes through files in scratch.
inline Outcome RunConverter(const Spec& spec, const std::filesystem::path& scratch,
                            const std::function<void(pid_t)>& whileRunning = {}) {
    std::string outPath = (scratch / "stdout.txt").string(), errPath = (scratch / "stderr.txt").string();
    pid_t pid = fork();
    if (pid == 0) {
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0) _exit(120);
        dup2(out, 1);
        dup2(err, 2);
        if (!spec.stdinFrom.empty()) {
            int in = open(spec.stdinFrom.c_str(), O_RDONLY);
            if (in < 0) _exit(124);
            dup2(in, 0);
        }
        // As a shell starts a program: every signal at its default.
        for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) signal(sig, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        for (const auto& [name, value] : spec.env) setenv(name.c_str(), value.c_str(), 1);
        umask(022);
        if (spec.as.uid != geteuid()) {
            if (setgroups(0, nullptr) != 0 || setgid(spec.as.gid) != 0 || setuid(spec.as.uid) != 0) _exit(121);
        }
        if (!spec.cwd.empty() && chdir(spec.cwd.c_str()) != 0) _exit(122);
        std::vector<char*> argv;
        std::string bin = ORVIK_CONVERT_BIN;
        argv.push_back(bin.data());
        std::vector<std::string> args = spec.args;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(bin.c_str(), argv.data());
        _exit(123);
    }
    Outcome r;
    if (pid < 0) return r;
    if (whileRunning) whileRunning(pid);
    int raw = 0;
    while (waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(raw)) r.status = WEXITSTATUS(raw);
    if (WIFSIGNALED(raw)) r.signal = WTERMSIG(raw);
    r.out = orvik_test::ReadText(outPath);
    r.err = orvik_test::ReadText(errPath);
    return r;
}

// The hidden files in a folder: what a save may leave behind (the test
// folders hold no hidden file of their own).
inline std::vector<std::string> Temporaries(const std::filesystem::path& folder) {
    std::vector<std::string> found;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
        std::string name = e.path().filename().string();
        if (name[0] == '.') found.push_back(name);
    }
    return found;
}

}  // namespace convert_test
