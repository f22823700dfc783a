// The modal "Main window style" dialog: full screen, automatic or fixed size,
// and the caption, status bar, box and frame switches of the output program's
// main window.
//
// The project property form's Style button makes one for a single modal run.
// It copies the project's nine style values in when it opens and writes them
// back only on OK; it neither saves the project nor touches the form.
#pragma once

#include <wx/dialog.h>

class CPhpProject;
class wxCheckBox;
class wxSpinButton;
class wxSpinEvent;
class wxTextCtrl;

class CDlgWindowStyle : public wxDialog
{
public:
    enum {
        IDC_AUTO_SIZE = 1016,
        IDC_CX = 1018,
        IDC_CY = 1019,
        IDC_CY_LABEL = 1020,
        IDC_CX_LABEL = 1021,
        IDC_CX_SPIN = 1022,
        IDC_CY_SPIN = 1023,
        IDC_RESIZE = 1025,
        IDC_FULL_SCREEN = 1026,
        IDC_MIN_BOX = 1027,
        IDC_MAX_BOX = 1028,
        IDC_STATUS = 1029,
        IDC_CAPTURE = 1030
    };

    CDlgWindowStyle(wxWindow* parent, CPhpProject& project);

    wxCheckBox* m_btnAutoSize;
    wxCheckBox* m_btnFullScreen;
    bool m_bFullScreen;
    bool m_bAutoSize;
    int m_cx;
    int m_cy;
    bool m_bCapture;
    bool m_bStatus;
    bool m_bMaxBox;
    bool m_bMinBox;
    bool m_bResize;

    // Fields to controls (save false) or controls to fields (save true).
    // Taking the values fails when a size edit holds no integer: the user is
    // told, the focus goes to that edit and the fields keep what they had.
    bool DoDataExchange(bool save);

    // The enable rules of the two size check boxes.
    void OnAutoSize();
    void OnFullScreen();

private:
    void CreateControls();
    void OnInitDialog(wxInitDialogEvent& event);
    void OnOK(wxCommandEvent& event);
    void OnSpin(wxSpinEvent& event);
    void SyncSpin(int editId);
    void EnableControls(std::initializer_list<int> ids, bool enable);

    CPhpProject& m_project;
};
