// The application object of the IDE's tests: a real CKorvaneApp whose
// start-up does not run by itself. A test that needs the IDE up calls
// InitInstance (and ExitInstance) with an IDE folder of its own.
#pragma once

#include "ide/KorvaneApp.h"

class CKorvaneTestApp : public CKorvaneApp
{
public:
    // A failed wx assertion fails the test instead of opening a dialog.
    // A failed wx assertion fails the test, and logged errors go to the
    // test output: no dialog waits for a user.
    bool OnInit() override;
    int OnExit() override { return 0; }

    // The IDE folder that InitInstance takes; the test program's own folder
    // until a test sets it. Ends in "/".
    wxString m_strTestIdeFolder;

protected:
    wxString GetProgramPath() const override;
};

CKorvaneTestApp& TestApp();
