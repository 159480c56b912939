// A program started by a test: its arguments and extra environment, its standard output
// and error read through pipes, and its end waited for with a limit that only stops a
// hang (nothing here measures speed). The destructor kills a program still running.
#pragma once

#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

// Generous limits that only stop a hang; nothing here measures speed.
constexpr int HANG_MS = 10000;

class ChildProcess {
public:
    ChildProcess(const std::string& program, const std::vector<std::string>& args,
                 const std::vector<std::string>& env = {}) {
        int out[2], err[2];
        if (pipe(out) != 0) return;
        if (pipe(err) != 0) {
            close(out[0]);
            close(out[1]);
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], STDOUT_FILENO);
            dup2(err[1], STDERR_FILENO);
            close(out[0]);
            close(out[1]);
            close(err[0]);
            close(err[1]);
            for (const std::string& kv : env) putenv(const_cast<char*>(kv.c_str()));
            std::vector<char*> argv;
            argv.push_back(const_cast<char*>(program.c_str()));
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
        close(out[1]);
        close(err[1]);
        stdout_ = out[0];
        stderr_ = err[0];
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess() {
        if (pid_ > 0 && !reaped_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (stdout_ >= 0) close(stdout_);
        if (stderr_ >= 0) close(stderr_);
    }

    // The first line on stdout, or "" when the program ends or says nothing in time.
    std::string ReadyLine() {
        std::string line;
        char c;
        while (line.find('\n') == std::string::npos) {
            pollfd pfd{stdout_, POLLIN, 0};
            if (poll(&pfd, 1, HANG_MS) <= 0 || read(stdout_, &c, 1) != 1) return "";
            line += c;
        }
        line.pop_back();
        return line;
    }

    // What stdout says until it holds text; false if it closes or takes too long first.
    bool ReadOutUntil(std::string& out, const std::string& text) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(HANG_MS);
        while (out.find(text) == std::string::npos) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd pfd{stdout_, POLLIN, 0};
            char buffer[512];
            if (left.count() <= 0 || poll(&pfd, 1, static_cast<int>(left.count())) <= 0)
                return false;
            ssize_t n = read(stdout_, buffer, sizeof buffer);
            if (n <= 0) return false;
            out.append(buffer, static_cast<size_t>(n));
        }
        return true;
    }

    // Everything on stdout and stderr until both close; false if that takes too long.
    bool ReadAll(std::string& out, std::string& err) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(HANG_MS);
        pollfd fds[2] = {{stdout_, POLLIN, 0}, {stderr_, POLLIN, 0}};
        std::string* into[2] = {&out, &err};
        int open = 2;
        while (open > 0) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || poll(fds, 2, static_cast<int>(left.count())) <= 0)
                return false;
            for (int i = 0; i < 2; ++i) {
                if (fds[i].fd < 0 || fds[i].revents == 0) continue;
                char buffer[512];
                ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
                if (n > 0) {
                    into[i]->append(buffer, static_cast<size_t>(n));
                } else {
                    fds[i].fd = -1;
                    --open;
                }
            }
        }
        return true;
    }

    // Exit status after SIGTERM (when asked) or -1 if it does not end in time.
    int Wait(bool terminate) {
        if (terminate) kill(pid_, SIGTERM);
        for (int waited = 0; waited < HANG_MS; waited += 10) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                reaped_ = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }

private:
    pid_t pid_ = -1;
    int stdout_ = -1;
    int stderr_ = -1;
    bool reaped_ = false;
};
