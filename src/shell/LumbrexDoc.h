// The shell's one document: empty, never read from or written to a file. It
// exists so that the document template makes the main frame and the view,
// as the document/view framework does for every program built on it. The
// document manager owns it.
#pragma once

#include <wx/docview.h>

class CLumbrexDoc : public wxDocument
{
public:
    CLumbrexDoc() = default;

private:
    wxDECLARE_DYNAMIC_CLASS(CLumbrexDoc);
};
