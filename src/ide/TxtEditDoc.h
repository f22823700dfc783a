// The text document: one site file (HTML with PHP, script, style sheet, XML
// or plain text) edited in the text view's editor window. The document keeps
// the text as it was last loaded or saved and counts as modified exactly
// while the editor's text differs from it. The document manager owns it
// (template 129); its view loads the file.
#pragma once

#include <string>

#include "ide/MyBaseDoc.h"

class CScintillaWnd;

class CTxtEditDoc : public CMyBaseDoc
{
public:
    CTxtEditDoc();
    ~CTxtEditDoc() override;

    // The editor's text differs from the text last loaded or saved; false
    // without a view and once the document is closing.
    bool IsModified() const override;
    // Writes the editor's text to the path. A file that cannot be written
    // is reported and the document stays modified.
    bool OnSaveDocument(const wxString& path) override;
    // Asks "Save changes to ...?" while the document is modified: Yes saves
    // (closing goes on only if that succeeds), No goes on, Cancel stops.
    bool OnSaveModified() override;
    // Once the close has been decided, the text is discarded: the views'
    // own close steps that follow must not ask again.
    bool OnCloseDocument() override;

    // Whether the file no longer holds the text last loaded or saved, as
    // another program has changed it; onDisk: what it holds. False when it
    // cannot be read.
    bool IsChangedElsewhere(std::string& onDisk) const;
    // Reads the file again when the document has no changes of its own and
    // another program has changed the file.
    void ReloadIfChangedElsewhere();

    // The editor's text at the last load or save, as the bytes that were
    // read or written.
    std::string m_strSavedText;

private:
    // Set by OnCloseDocument: nothing is left to save.
    bool m_bClosing = false;

    // The editor of the first view, or null.
    CScintillaWnd* GetEditor() const;
    // Save (57603) always writes the file, modified or not.
    void OnFileSave(wxCommandEvent& event);

    wxDECLARE_DYNAMIC_CLASS(CTxtEditDoc);
    wxDECLARE_EVENT_TABLE();
};
