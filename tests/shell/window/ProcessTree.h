// The processes a program started, as the window tests and the start-up
// benchmark follow them: the shell's server (Halvex) and the PHP server below
// it, and whether they have ended.
#pragma once

#include <algorithm>
#include <signal.h>
#include <vector>

#include "platform/Process.h"

namespace processtree {

// Every process below pid, children first found first.
inline std::vector<platform::ProcessId> DescendantsOf(platform::ProcessId pid)
{
    std::vector<platform::ProcessEntry> table;
    platform::SnapshotProcesses(table);
    std::vector<platform::ProcessId> found{pid};
    for (size_t i = 0; i < found.size(); ++i)
        for (const platform::ProcessEntry& entry : table)
            if (entry.parentId == found[i])
                found.push_back(entry.id);
    found.erase(found.begin());
    return found;
}

// True when none of the processes runs any more (gone, or a zombie whose
// parent has gone too).
inline bool AllGone(const std::vector<platform::ProcessId>& processes)
{
    return std::all_of(processes.begin(), processes.end(), [](platform::ProcessId id) {
        return kill(id, 0) != 0 || platform::ParentProcessId(id) == 0;
    });
}

} // namespace processtree
