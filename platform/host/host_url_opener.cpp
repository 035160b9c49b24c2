/*
 * Starts the opener program for links with an allowed scheme and keeps the child's process id
 * until it has been reaped, so that finished openers do not stay behind as zombies.
 */
#include "platform/host/host_url_opener.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstring>

#include "engine/log.h"
#include "platform/link_schemes.h"

extern char** environ;

namespace platform {

HostUrlOpener::HostUrlOpener(std::string opener_program) : program_(std::move(opener_program)) {}

HostUrlOpener::~HostUrlOpener() {
    ReapFinished();
}

bool HostUrlOpener::IsAllowedScheme(std::string_view url) {
    return IsAllowedLinkScheme(url);
}

void HostUrlOpener::Open(std::string_view url) {
    ReapFinished();
    if (!IsAllowedScheme(url)) {
        engine::LogWarning("Not opening \"" + std::string(url) +
                           "\": only web, mail and phone links are handed to the system");
        return;
    }
    // A string_view need not end in a null character, and argv needs writable, terminated strings.
    std::string argument(url);
    char* argv[] = {program_.data(), argument.data(), nullptr};
    pid_t child = 0;
    const int error = posix_spawnp(&child, program_.c_str(), nullptr, nullptr, argv, environ);
    if (error != 0) {
        engine::LogError("Could not start " + program_ + ": " + std::strerror(error));
        return;
    }
    children_.push_back(child);
}

void HostUrlOpener::ReapFinished() {
    // With WNOHANG, waitpid gives 0 while the child still runs, which keeps it listed; its id once
    // reaped, or -1 on an error, drops it.
    std::erase_if(children_, [](pid_t child) {
        int status = 0;
        return waitpid(child, &status, WNOHANG) != 0;
    });
}

void HostUrlOpener::WaitForChildren() {
    for (pid_t child : children_) {
        int status = 0;
        waitpid(child, &status, 0);
    }
    children_.clear();
}

}  // namespace platform
