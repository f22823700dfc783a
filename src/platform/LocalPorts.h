// Local port probe of the runtime shell's free-port search.
#pragma once

namespace platform {

// True when both a TCP and then a UDP socket can be bound to 127.0.0.1 at
// port. Nothing listens or connects, no address reuse is asked for, and both
// sockets are closed again (UDP first). The UDP bind is tried only when the
// TCP bind succeeded.
bool IsPortFree(int port);

} // namespace platform
