// The GUI side of the platform's dialog seams: message boxes and the save
// dialog as real wx dialogs. A call from a worker thread is handed to the UI
// thread and waits there for the answer, as a sent message would.
#pragma once

namespace platform {

// Installs the wx handlers. Call once, after the wx application is up.
void InstallGuiDialogs();

} // namespace platform
