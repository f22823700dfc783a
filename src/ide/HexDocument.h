// The read-only hex viewer's document: a site file that neither the text
// editor nor the image viewer takes, shown byte by byte. It reads the file
// through a small moving window rather than holding it. The document manager
// owns it (template 131).
#pragma once

#include <cstdint>

#include "ide/MyBaseDoc.h"
#include "ide/core/HexFileWindow.h"

class CHexDocument : public CMyBaseDoc
{
public:
    CHexDocument() = default;

    // Nothing can be saved: the file's contents stay as they are.
    bool Save() override { return true; }
    bool SaveAs() override { return true; }

    // The file's size when it was opened; 0 when it could not be opened.
    uint64_t m_nSize = 0;
    CHexFileWindow m_data;

protected:
    // Always true, so that a file that cannot be read opens as an empty
    // viewer.
    bool DoOpenDocument(const wxString& path) override;

private:
    wxDECLARE_DYNAMIC_CLASS(CHexDocument);
};
