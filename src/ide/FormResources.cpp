#include "ide/FormResources.h"

#include "platform/ResourceModule.h"
#include "platform/WholeFile.h"

#include <wx/image.h>
#include <wx/log.h>
#include <wx/mstream.h>

namespace {

constexpr unsigned kHtmlType = 23;

// Picks the square image of the wanted size out of .ico bytes.
wxBitmap IconOfSize(const void* data, size_t length, int size)
{
    if (!wxImage::FindHandler(wxBITMAP_TYPE_ICO))
        wxImage::AddHandler(new wxICOHandler);
    wxLogNull quiet; // a damaged file is reported by the result alone
    wxMemoryInputStream counter(data, length);
    const int count = wxImage::GetImageCount(counter, wxBITMAP_TYPE_ICO);
    wxImage first;
    for (int index = 0; index < count; ++index) {
        wxMemoryInputStream stream(data, length);
        wxImage image;
        if (!image.LoadFile(stream, wxBITMAP_TYPE_ICO, index))
            continue;
        if (image.GetWidth() == size && image.GetHeight() == size)
            return wxBitmap(image);
        if (!first.IsOk())
            first = image;
    }
    if (!first.IsOk())
        return wxBitmap();
    return wxBitmap(first.Scale(size, size, wxIMAGE_QUALITY_HIGH));
}

} // namespace

std::string LoadResourceHtml(unsigned id)
{
    const std::vector<std::uint8_t>* data =
        platform::OwnResources().Find(platform::ResId(kHtmlType), platform::ResId(static_cast<int>(id)));
    return data ? std::string(data->begin(), data->end()) : std::string();
}

wxBitmap LoadIconFile(const wxString& path, int size)
{
    // The project or the user names the file: whatever is there (a named
    // pipe, a device) must neither hold the IDE up nor raise wx's own error
    // box; only a regular file is read.
    std::string bytes;
    if (!platform::ReadWholeFile(path, bytes) || bytes.empty() || bytes.size() > 16 * 1024 * 1024)
        return wxBitmap();
    return IconOfSize(bytes.data(), bytes.size(), size);
}
