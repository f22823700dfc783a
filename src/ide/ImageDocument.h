// The image viewer's document: a picture file shown read-only. Opening only
// checks that the file can be read; the view decodes the picture from the
// document's path. The document manager owns it (template 130).
#pragma once

#include "ide/MyBaseDoc.h"

class CImageDocument : public CMyBaseDoc
{
public:
    CImageDocument() = default;

    // Nothing can be saved: the file's contents stay as they are.
    bool Save() override { return true; }
    bool SaveAs() override { return true; }

private:
    wxDECLARE_DYNAMIC_CLASS(CImageDocument);
};
