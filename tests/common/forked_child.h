// A test's work in a forked child: as the user nobody, where behaviour depends on
// permissions (tests run as root, who may open and read everything), and with what the
// child writes on standard error caught.
#pragma once

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

// Drops this process to nobody: no supplementary groups (root's would stay with it
// otherwise), then nobody's group and user. False when any step fails.
inline bool BecomeNobody() {
    const passwd* nobody = ::getpwnam("nobody");
    return nobody != nullptr && ::setgroups(0, nullptr) == 0 && ::setgid(nobody->pw_gid) == 0 &&
           ::setuid(nobody->pw_uid) == 0;
}

// Runs `work` in a forked child that ends with work's result, and returns what the child
// wrote on standard error; `status` gets the child's wait status (-1 when it could not
// be started or waited for).
inline std::string StandardErrorOfChild(const std::function<int()>& work, int* status) {
    *status = -1;
    int err[2];
    if (::pipe(err) != 0) return "";
    pid_t child = ::fork();
    if (child == 0) {
        ::close(err[0]);
        ::dup2(err[1], STDERR_FILENO);
        ::close(err[1]);
        ::_exit(work());
    }
    ::close(err[1]);
    std::string said;
    char buf[512];
    for (ssize_t n; child > 0 && (n = ::read(err[0], buf, sizeof buf)) > 0;)
        said.append(buf, static_cast<size_t>(n));
    ::close(err[0]);
    if (child > 0 && ::waitpid(child, status, 0) != child) *status = -1;
    return said;
}

// Runs `work` in a forked child as nobody; true when the drop worked and work returned 0.
inline bool AsNobody(const std::function<bool()>& work) {
    pid_t child = ::fork();
    if (child == 0) {
        if (!BecomeNobody()) ::_exit(2);
        ::_exit(work() ? 0 : 1);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
