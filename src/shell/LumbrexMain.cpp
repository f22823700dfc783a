// The Lumbrex program: creates the application object and runs it.
// (wxGetApp() is defined with the application class, so that test programs
// can run a CLumbrexApp of their own.)
#include "shell/LumbrexApp.h"

namespace {

wxAppConsole* CreateLumbrexApp()
{
    wxAppConsole::CheckBuildOptions(WX_BUILD_OPTIONS_SIGNATURE, "Lumbrex");
    return new CLumbrexApp;
}

wxAppInitializer g_lumbrexAppInitializer(CreateLumbrexApp);

} // namespace

wxIMPLEMENT_WXWIN_MAIN
