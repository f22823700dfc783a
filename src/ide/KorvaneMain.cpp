// The korvane program: creates the application object and runs it.
// (wxGetApp() is defined with the application class, so that test programs
// can run a CKorvaneApp of their own.)
#include "ide/KorvaneApp.h"

namespace {

wxAppConsole* CreateKorvaneApp()
{
    wxAppConsole::CheckBuildOptions(WX_BUILD_OPTIONS_SIGNATURE, "korvane");
    return new CKorvaneApp;
}

wxAppInitializer g_korvaneAppInitializer(CreateKorvaneApp);

} // namespace

wxIMPLEMENT_WXWIN_MAIN
