#pragma once
// Runs a check as a user without privileges, so that file permissions apply:
// as root (which reads a file of mode 000 all the same) the check runs in a
// child process that gives up root for the unprivileged "nobody" account,
// after `folder` was handed to that account; otherwise it runs here. The
// check returns "" or what went wrong.

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace pixmira::test {

inline std::string runUnprivileged(const std::filesystem::path& folder, const std::function<std::string()>& check)
{
    if (::geteuid() != 0)
        return check();
    constexpr uid_t nobody = 65534;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (::lchown(entry.path().c_str(), nobody, nobody) != 0)
            return "cannot hand " + entry.path().string() + " over";
    if (::chown(folder.c_str(), nobody, nobody) != 0)
        return "cannot hand " + folder.string() + " over";
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        std::string problem;
        if (::setgid(nobody) != 0 || ::setuid(nobody) != 0)
            problem = "cannot become nobody";
        else
            problem = check();
        [[maybe_unused]] const ssize_t written = ::write(pipeFds[1], problem.data(), problem.size());
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string problem;
    char buffer[512];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        problem.append(buffer, static_cast<size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // The folder goes back to its owner, who removes it.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        [[maybe_unused]] const int ignored = ::lchown(entry.path().c_str(), 0, 0);
    [[maybe_unused]] const int ignored = ::chown(folder.c_str(), 0, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return problem + " (the check ended abnormally)";
    return problem;
}

} // namespace pixmira::test
