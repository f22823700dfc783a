// Anonymous pipes for talking to a child process's standard streams.
//
// Both ends are made close-on-exec: a child gets only the ends that are
// handed to it explicitly (SpawnOptions), so when we end, the child sees end
// of file on its input instead of keeping a copy of our end alive. Ends are
// plain descriptors, -1 when unset.
#pragma once

#include <cstddef>

namespace platform {

// Makes a pipe; false (and both ends -1) when the system cannot.
bool CreatePipe(int& readEnd, int& writeEnd);

// Closes fd when it is set and sets it to -1.
void ClosePipeEnd(int& fd);

// One read of at most size bytes, retried when a signal interrupts it.
// The byte count, 0 at end of file, -1 on failure.
long ReadPipeOnce(int fd, void* buffer, std::size_t size);

// What the timed ReadPipeOnce returns when nothing came within the time.
constexpr long kPipeTimedOut = -2;

// As ReadPipeOnce, but waits at most timeoutMs (0: not at all) for the pipe
// to have bytes or its end; kPipeTimedOut when the time ran out first.
long ReadPipeOnce(int fd, void* buffer, std::size_t size, int timeoutMs);

// Writes all bytes. A reader that has gone away makes it return false
// instead of ending the program with SIGPIPE.
bool WritePipe(int fd, const void* data, std::size_t size);

} // namespace platform
