// The project property form: the upper pane of the property document, in
// which the user sets what a build makes of the current project (destination
// folder, start page, Internet-Explorer mode, output name, icon, window
// style, splash image, version texts), under a small header page from
// korvane's own resources.
//
// The document template creates it as the document's view; it creates the
// property frame and its own form window. The controls are the working copy
// of the values: filled from the project when the form is made and after
// another project is loaded, written back before a save, build or test run,
// and when the view closes. Nothing is checked here.
#pragma once

#include <vector>
#include <wx/docview.h>
#include <wx/panel.h>
#include <wx/scrolwin.h>

class wxBitmapButton;
class wxButton;
class wxCheckBox;
class wxOwnerDrawnComboBox;
class wxHtmlWindow;
class wxTextCtrl;
class wxUpdateUIEvent;

class CSetupView : public wxView
{
public:
    enum {
        IDC_DES_FOLDER = 1001,
        IDC_START_PAGE = 1002,
        IDC_PRODUCT_BOX = 1003,
        IDC_VERSION_LABEL = 1004,
        IDC_SPLASH_IMAGE = 1005,
        IDC_HEADER = 1007,
        IDC_PRODUCT_NAME = 1012,
        IDC_VERSION = 1013,
        IDC_COMPANY_NAME = 1014,
        IDC_COPYRIGHT = 1015,
        IDC_COMMENTS = 1017,
        IDC_STYLE = 1024,
        IDC_USE_IE_FRAME = 1031,
        IDC_EXE_FILE_NAME = 1101,
        IDC_ICON = 1107
    };

    CSetupView();
    ~CSetupView() override;

    bool OnCreate(wxDocument* doc, long flags) override;
    bool OnClose(bool deleteWindow) override;
    void OnDraw(wxDC*) override {}

    // Creates the form window in parent; the property frame calls it.
    bool CreateViewWindow(wxWindow* parent);
    wxWindow* GetViewWindow() const;

    // Fills the start-page list from folder and every control from the
    // current project.
    void LoadFromProject(const wxString& folder);
    // Writes every control into the current project, as typed.
    void StoreToProject();
    void ShowHeaderPage();

    // Command 1107: choose the output program's icon file.
    void OnIcon(wxCommandEvent& event);
    // Command 1024: the main window style dialog.
    void OnStyle(wxCommandEvent& event);

    wxString m_strIconPath;
    wxButton* m_btnIcon;
    wxButton* m_btnStyle;
    wxTextCtrl* m_editDesFolder;
    wxTextCtrl* m_editSplashImage;
    // The start page, typed or picked from the site folder's own files. Its
    // list draws only the rows in view: GTK's own combo box makes a menu item
    // of every row, which a site with thousands of top-level files pays
    // for in seconds when the form is filled and again when the list first
    // opens.
    wxOwnerDrawnComboBox* m_comboStartPage;
    wxCheckBox* m_checkUseIEFrame;
    wxTextCtrl* m_editVersion;
    wxTextCtrl* m_editExeFileName;
    wxTextCtrl* m_editProductName;
    wxTextCtrl* m_editComments;
    wxTextCtrl* m_editCompanyName;
    wxTextCtrl* m_editCopyright;
    wxHtmlWindow* m_wndHeader;

    // The form's edit that has the keyboard focus; null elsewhere (the
    // start-page combo's edit field does not count).
    wxTextCtrl* FocusedEdit() const;

private:
    // Where a control sits in dialog units, and how it follows the view's
    // width.
    enum class Resize { Fixed, Stretch, Move };
    struct Placement
    {
        wxWindow* window;
        wxRect rect;
        Resize rule;
    };

    void CreateControls();
    void BindFormEvents(bool bind);
    void OnFormSize(wxSizeEvent& event);
    void LayOut();
    void OnEditCommand(wxCommandEvent& event);
    // Undoes a change of the version edit that leaves its mask's form; a
    // text that did not fit the mask before the change is not held to it.
    void OnVersionText(wxCommandEvent& event);
    void OnUpdateEditCommand(wxUpdateUIEvent& event);

    wxScrolled<wxPanel>* m_pForm;
    // The version edit's text as last taken.
    wxString m_strVersionShown;
    std::vector<Placement> m_placements;

    wxDECLARE_DYNAMIC_CLASS(CSetupView);
};
