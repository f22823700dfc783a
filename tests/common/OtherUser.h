// Runs a piece of a test as a user without root's powers, so that a folder
// without read permission really cannot be read: as root, in a child process
// that drops to the user "nobody" (65534); as any other user, right here.
// The body follows the rules of RunInChild; what it touches must be open to
// other users.
#pragma once

#include <grp.h>
#include <unistd.h>

#include "common/ChildRun.h"

namespace korvtest {

inline std::string RunWithoutRoot(const std::function<std::string()>& body)
{
    if (geteuid() != 0)
        return body();
    return RunInChild([&]() -> std::string {
        if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
            return "cannot drop root";
        return body();
    });
}

} // namespace korvtest
