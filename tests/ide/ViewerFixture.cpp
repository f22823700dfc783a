/*
 * Sets up and tears down the environment of the viewer tests. Setup builds a document manager with
 * hex and image templates, and a shown AUI parent frame made the top window. Teardown closes the
 * documents and puts the previous top window back.
 */
#include "ViewerFixture.h"

#include <wx/app.h>
#include <wx/utils.h>

#include "ide/HexDocument.h"
#include "ide/HexView.h"
#include "ide/ImageDocument.h"
#include "ide/ImageView.h"
#include "ide/SiteFileTemplate.h"

ViewerFixture::ViewerFixture()
{
    wxInitAllImageHandlers();
    m_pPreviousTop = wxTheApp->GetTopWindow();
    m_pManager = new wxDocManager;
    m_pHexTemplate = new CSiteFileTemplate(m_pManager, CLASSINFO(CHexDocument), CLASSINFO(CHexView));
    m_pImageTemplate = new CSiteFileTemplate(m_pManager, CLASSINFO(CImageDocument), CLASSINFO(CImageView));
    m_pFrame = new wxDocParentFrameAny<wxAuiMDIParentFrame>(m_pManager, nullptr, wxID_ANY, "viewers",
                                                            wxPoint(0, 0), wxSize(640, 480));
    wxTheApp->SetTopWindow(m_pFrame);
    m_pFrame->Show();
    Pump();
}

ViewerFixture::~ViewerFixture()
{
    m_pManager->CloseDocuments(true);
    m_pFrame->Destroy();
    // Destroy only schedules the frame's deletion; pumping lets it happen before the top window is
    // reset and the manager is deleted.
    Pump();
    wxTheApp->SetTopWindow(m_pPreviousTop);
    delete m_pManager;
}

void ViewerFixture::Pump()
{
    for (int i = 0; i < 5; ++i) {
        wxTheApp->Yield(true);
        wxTheApp->ProcessIdle();
        wxMilliSleep(2);
    }
}
