#include "ide/FileExtInfoList.h"

#include <system_error>
#include <thread>
#include <wx/artprov.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/mimetype.h>

#include "ide/core/FileKindRules.h"

namespace {

constexpr int kIconSize = 16;

// The file-type database's icon of a MIME type, as a picture file.
wxImage IconOfFileType(wxFileType* type)
{
    wxImage image;
    wxIconLocation location;
    if (!type || !type->GetIcon(&location) || !location.IsOk())
        return image;
    const wxString file = location.GetFileName();
    if (!wxFileName::FileExists(file))
        return image;
    wxLogNull quiet; // a picture the image handlers cannot read is simply no icon
    if (!image.LoadFile(file) || !image.IsOk())
        return wxImage();
    if (image.GetWidth() != kIconSize || image.GetHeight() != kIconSize)
        image.Rescale(kIconSize, kIconSize, wxIMAGE_QUALITY_HIGH);
    return image;
}

} // namespace

CFileExtInfoList::CFileExtInfoList(IconSource source) : m_source(std::move(source))
{
    if (!m_source) {
        m_source = &CFileExtInfoList::DesktopIconOf;
        m_bGenericFallback = true;
    }
}

CFileExtInfoList::~CFileExtInfoList()
{
    m_entries.clear();
    m_imageList.RemoveAll();
}

void CFileExtInfoList::CreateImageList(unsigned bitmapId)
{
    m_bImageListMade = m_imageList.Create(kIconSize, kIconSize, true, 0);
    if (!m_bImageListMade)
        return;
    // No bitmap resource holds file-type images; start-up passes 0.
    (void)bitmapId;
}

wxImage CFileExtInfoList::DesktopIconOf(const wxString& path)
{
    wxMimeTypesManager* manager = wxTheMimeTypesManager;
    if (!manager)
        return wxImage();
    wxString ext = FileExtensionKey(path);
    if (ext.StartsWith("."))
        ext.erase(0, 1);
    wxImage image;
    if (!ext.empty()) {
        std::unique_ptr<wxFileType> type(manager->GetFileTypeFromExtension(ext));
        image = IconOfFileType(type.get());
    }
    return image;
}

wxImage CFileExtInfoList::GenericFileIcon()
{
    const wxSize size(kIconSize, kIconSize);
    wxBitmap bitmap;
    // Names of the icon theme, which the GTK art provider looks up as they
    // are; the stock normal-file image when the theme has neither.
    for (const char* name : {"text-x-generic", "application-octet-stream"}) {
        bitmap = wxArtProvider::GetBitmap(name, wxART_LIST, size);
        if (bitmap.IsOk())
            break;
    }
    if (!bitmap.IsOk())
        bitmap = wxArtProvider::GetBitmap(wxART_NORMAL_FILE, wxART_LIST, size);
    if (!bitmap.IsOk())
        return wxImage();
    wxImage image = bitmap.ConvertToImage();
    if (image.GetWidth() != kIconSize || image.GetHeight() != kIconSize)
        image.Rescale(kIconSize, kIconSize, wxIMAGE_QUALITY_HIGH);
    return image;
}

void CFileExtInfoList::IconWorkerThread(CFileExtInfo* entry, const IconSource* source)
{
    entry->m_image = (*source)(entry->m_strPath);
}

bool CFileExtInfoList::FetchExtensionIcon(const wxString& path, CFileExtInfo* entry)
{
    entry->m_strExt = FileExtensionKey(path);
    entry->m_strPath = path;
    try {
        // The join is the hand-over: everything the worker wrote is visible
        // once it returns.
        std::thread worker(&CFileExtInfoList::IconWorkerThread, entry, &m_source);
        worker.join();
    } catch (const std::system_error&) {
        return false; // no thread: no icon this time, asked again next time
    }
    // Like the Windows shell, a type the desktop has no icon for still gets
    // the generic icon of a file (the file-type database gives none for
    // types it does not know, nor for application/octet-stream).
    if (!entry->m_image.IsOk() && m_bGenericFallback)
        entry->m_image = GenericFileIcon();
    // Icons are GUI objects: made here, on the UI thread.
    if (entry->m_image.IsOk())
        entry->m_hIcon.CopyFromBitmap(wxBitmap(entry->m_image));
    entry->m_image = wxImage();
    return entry->m_hIcon.IsOk();
}

CFileExtInfo* CFileExtInfoList::LookupExtensionIcon(const wxString& path)
{
    const wxString key = FileExtensionKey(path);
    for (const auto& entry : m_entries)
        if (entry->m_strExt == key)
            return entry.get();

    auto entry = std::make_unique<CFileExtInfo>();
    if (!FetchExtensionIcon(path, entry.get()))
        return nullptr;
    // Entries that obtained an icon stand in the image list in the order
    // they were added; one the list refuses stays cached with -1.
    entry->m_nImage = m_bImageListMade ? m_imageList.Add(entry->m_hIcon) : -1;
    m_entries.push_back(std::move(entry));
    return m_entries.back().get();
}
