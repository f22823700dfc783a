/*
 * Opens the file through the document's byte window and records its size.
 */
#include "ide/HexDocument.h"

wxIMPLEMENT_DYNAMIC_CLASS(CHexDocument, CMyBaseDoc);

bool CHexDocument::DoOpenDocument(const wxString& path)
{
    m_data.Open(path);
    m_nSize = m_data.GetSize();
    return true;
}
