// A document manager of its own with the hex and image templates and an AUI
// main frame that is the application's top window while a test runs, so
// that the viewers open real frames and tabs without the whole IDE.
#pragma once

#include <wx/aui/aui.h>
#include <wx/docmdi.h>
#include <wx/docview.h>

#include "common/ResourceFixture.h"

class ViewerFixture
{
public:
    ViewerFixture();
    ~ViewerFixture();
    ViewerFixture(const ViewerFixture&) = delete;
    ViewerFixture& operator=(const ViewerFixture&) = delete;

    // Lets the window system and the idle handlers catch up.
    static void Pump();

    size_t DocumentCount() const { return m_pManager->GetDocumentsVector().size(); }
    wxString Path(const std::string& name) const { return m_temp / name; }

    korvtest::TempFolder m_temp;
    wxDocManager* m_pManager = nullptr;
    wxDocTemplate* m_pHexTemplate = nullptr;
    wxDocTemplate* m_pImageTemplate = nullptr;
    wxAuiMDIParentFrame* m_pFrame = nullptr;

private:
    wxWindow* m_pPreviousTop = nullptr;
};
