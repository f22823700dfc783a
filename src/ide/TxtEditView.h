// The text document's view: hosts the editor window over the whole frame,
// loads the file into it, picks the code page and the lexer, groups typing
// into undo steps, highlights braces, folds on margin clicks and carries the
// Edit menu's commands. The document manager owns the view; the view's
// frame owns the editor window, which the view destroys when it goes.
#pragma once

#include <string>
#include <wx/docview.h>
#include <wx/weakref.h>

#include "ide/ScintillaWnd.h"

class wxStyledTextEvent;

class CTxtEditView : public wxView
{
public:
    CTxtEditView() = default;
    ~CTxtEditView() override;

    // Makes the frame and the editor.
    bool OnCreate(wxDocument* doc, long flags) override;
    // The first update after the document opened loads the file; later
    // ones only repaint.
    void OnUpdate(wxView* sender, wxObject* hint) override;
    // The editor covers the view and paints itself.
    void OnDraw(wxDC*) override {}

    // Loads the document's file into the editor with its code page and
    // lexer, and forgets the load's undo step.
    virtual void OnInitialUpdate();
    // Shows the file's bytes, read again, in place of the editor's text; they
    // become the document's saved text. The caret and the scroll position
    // stay where they were, as far as the new text reaches.
    void ShowFileText(const std::string& bytes);
    // The editor's notifications: undo grouping, modified state, braces,
    // folding.
    virtual void OnNotify(wxStyledTextEvent& event);

    // The FileKind found for the file when the extension did not already
    // select the HTML lexer; -1 otherwise.
    int m_nFileKind = -1;
    // Owned by the frame; cleared when the frame goes first.
    wxWeakRef<CScintillaWnd> m_pEditor;

private:
    // The document's modified flag follows the editor's, and the caption
    // follows the document.
    void SyncModifiedState();
    // The editor covers the frame's client area with its edge outside it.
    void OnSize(wxSizeEvent& event);

    void OnEditUndo(wxCommandEvent& event);
    void OnEditRedo(wxCommandEvent& event);
    void OnEditCut(wxCommandEvent& event);
    void OnEditCopy(wxCommandEvent& event);
    void OnEditPaste(wxCommandEvent& event);
    void OnUpdateEditUndo(wxUpdateUIEvent& event);
    void OnUpdateEditRedo(wxUpdateUIEvent& event);
    void OnUpdateEditCutCopy(wxUpdateUIEvent& event);
    void OnUpdateEditPaste(wxUpdateUIEvent& event);

    bool m_bInitialUpdateDone = false;

    wxDECLARE_DYNAMIC_CLASS(CTxtEditView);
    wxDECLARE_EVENT_TABLE();
};
