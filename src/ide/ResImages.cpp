/*
 * Loads icon groups from the program's own resources into wx icon bundles, and gives commands
 * their 16 x 16 menu and toolbar bitmaps. LoadResIcons reads an icon file's bytes and decodes each
 * image in it from memory. CommandBitmap uses LoadResIcons only for Test Project; every other
 * command is looked up in a fixed table of stock art ids.
 */
#include "ide/ResImages.h"

#include <wx/artprov.h>
#include <wx/imagbmp.h>
#include <wx/image.h>
#include <wx/mstream.h>

#include "korvane_ids.h"

#include "ide/CommandIds.h"
#include "platform/ResourceModule.h"

wxIconBundle LoadResIcons(int id)
{
    // Windows may open before the start-up has added every image handler.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_ICO))
        wxImage::AddHandler(new wxICOHandler);
    // Receives the icon group's bytes as one ICO file; it stays empty when the group is missing.
    std::vector<std::uint8_t> ico;
    wxIconBundle icons;
    if (platform::OwnResources().LoadIconFile(id, ico)) {
        wxMemoryInputStream stream(ico.data(), ico.size());
        const int count = wxImage::GetImageCount(stream, wxBITMAP_TYPE_ICO);
        for (int i = 0; i < count; ++i) {
            // Each wxImage constructor reads from the stream's current position, so the stream is
            // rewound before each image index is decoded.
            stream.SeekI(0);
            wxImage image(stream, wxBITMAP_TYPE_ICO, i);
            if (image.IsOk()) {
                wxIcon icon;
                icon.CopyFromBitmap(wxBitmap(image));
                icons.AddIcon(icon);
            }
        }
    }
    // No image could be decoded (or the group is missing), so stock art stands in and the bundle
    // is never empty.
    if (icons.IsEmpty())
        icons = wxArtProvider::GetIconBundle(wxART_EXECUTABLE_FILE, wxART_FRAME_ICON);
    return icons;
}

wxBitmap CommandBitmap(int id)
{
    using namespace ide;
    struct CommandArt
    {
        int id;
        const char* art;
    };
    // Looked up by command id; Project stop and Document stop share the same cross mark.
    static const CommandArt images[] = {
        {ID_NEW_PROJECT, wxART_NEW},
        {ID_OPEN_PROJECT, wxART_FILE_OPEN},
        {ID_SAVE_PROJECT, wxART_FILE_SAVE},
        {ID_EDIT_CUT, wxART_CUT},
        {ID_EDIT_COPY, wxART_COPY},
        {ID_EDIT_PASTE, wxART_PASTE},
        {ID_EDIT_UNDO, wxART_UNDO},
        {ID_EDIT_REDO, wxART_REDO},
        {ID_TEST_PROJECT, wxART_GO_FORWARD},
        {ID_PROJECT_STOP, wxART_CROSS_MARK},
        {ID_DOCUMENT_STOP, wxART_CROSS_MARK},
        {ID_BUILD_PROJECT, wxART_EXECUTABLE_FILE},
        {ID_PROJECT_PROPERTY, wxART_REPORT_VIEW},
        {ID_CHECK_PHP_INI, wxART_TIP},
        {ID_APP_ABOUT, wxART_HELP_BOOK},
        {ID_DONT_EXCLUDED_VIEW, wxART_UNDO},
        {ID_HELP_TOPICS, wxART_HELP},
    };
    // The theme's arrow is grey, as its disabled form is: Test Project has a
    // green image of its own, which greys out clearly when disabled.
    if (id == ID_TEST_PROJECT) {
        const wxIcon icon =
            LoadResIcons(IDI_TEST_PROJECT).GetIcon(wxSize(16, 16), wxIconBundle::FALLBACK_NONE);
        if (icon.IsOk())
            return wxBitmap(icon);
    }
    // A linear search that returns the first entry with the id.
    for (const CommandArt& image : images) {
        if (image.id == id)
            return wxArtProvider::GetBitmap(image.art, wxART_TOOLBAR, wxSize(16, 16));
    }
    return wxBitmap();
}
