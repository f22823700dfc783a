#include "ide/ResImages.h"

#include <wx/artprov.h>
#include <wx/imagbmp.h>
#include <wx/image.h>
#include <wx/mstream.h>

#include "platform/ResourceModule.h"

wxIconBundle LoadResIcons(int id)
{
    // Windows may open before the start-up has added every image handler.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_ICO))
        wxImage::AddHandler(new wxICOHandler);
    std::vector<std::uint8_t> ico;
    wxIconBundle icons;
    if (platform::OwnResources().LoadIconFile(id, ico)) {
        wxMemoryInputStream stream(ico.data(), ico.size());
        const int count = wxImage::GetImageCount(stream, wxBITMAP_TYPE_ICO);
        for (int i = 0; i < count; ++i) {
            stream.SeekI(0);
            wxImage image(stream, wxBITMAP_TYPE_ICO, i);
            if (image.IsOk()) {
                wxIcon icon;
                icon.CopyFromBitmap(wxBitmap(image));
                icons.AddIcon(icon);
            }
        }
    }
    if (icons.IsEmpty())
        icons = wxArtProvider::GetIconBundle(wxART_EXECUTABLE_FILE, wxART_FRAME_ICON);
    return icons;
}
