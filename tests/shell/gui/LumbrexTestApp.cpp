// The application object of the shell's GUI tests: a real CLumbrexApp, so
// that the shell's windows find the members they read, but without the
// start-up. Tests fill in the settings they need.
#include "shell/LumbrexApp.h"

namespace {

class CLumbrexTestApp : public CLumbrexApp
{
public:
    bool OnInit() override { return true; }
    int OnExit() override { return 0; }
};

wxAppConsole* CreateTestApp()
{
    return new CLumbrexTestApp;
}

wxAppInitializer g_testAppInitializer(CreateTestApp);

} // namespace
