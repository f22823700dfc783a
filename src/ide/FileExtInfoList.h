// The file-type icon cache: one small icon per file extension, as the
// desktop's file-type database gives it, kept both as an icon (for document
// frames) and in a 16 x 16 image list that the project lists show directly.
// The application object owns the one cache of the program; list controls
// that show its image list share it and never destroy it.
#pragma once

#include <functional>
#include <list>
#include <memory>
#include <wx/icon.h>
#include <wx/image.h>
#include <wx/imaglist.h>
#include <wx/string.h>

// One cached file type; owned by the cache.
class CFileExtInfo
{
public:
    wxIcon m_hIcon;     // not IsOk() when none was obtained
    int m_nImage = -1;  // index in the cache's image list; -1 until fetched or when refused
    wxString m_strPath; // the path the entry was made for
    wxString m_strExt;  // the key: lower-cased extension with its dot, or empty
    wxImage m_image;    // what the worker found, made into m_hIcon by the UI thread
};

class CFileExtInfoList
{
public:
    // Finds a 16 x 16 picture for a path's file type; runs on a worker
    // thread, so it must not touch windows. An invalid image means none.
    using IconSource = std::function<wxImage(const wxString& path)>;

    // source: where icons come from; when empty, the desktop's file-type
    // database, with the desktop's generic file icon for every type that has
    // none of its own. Tests pass their own.
    explicit CFileExtInfoList(IconSource source = IconSource());
    ~CFileExtInfoList();
    CFileExtInfoList(const CFileExtInfoList&) = delete;
    CFileExtInfoList& operator=(const CFileExtInfoList&) = delete;

    // Makes the image list; with a non-zero id also adds that bitmap's
    // images (not used: start-up passes 0).
    void CreateImageList(unsigned bitmapId);

    // The entry of the path's extension, fetched the first time the type is
    // seen; null when no icon could be had (then nothing is cached and the
    // next lookup asks again).
    CFileExtInfo* LookupExtensionIcon(const wxString& path);

    // Fills the entry on a worker thread and waits for it; true when an icon
    // was obtained.
    bool FetchExtensionIcon(const wxString& path, CFileExtInfo* entry);

    wxImageList m_imageList;

    // How many entries are cached.
    size_t GetCount() const { return m_entries.size(); }

    // The desktop's icon for a path's file type, scaled to 16 x 16; invalid
    // when the file-type database has none.
    static wxImage DesktopIconOf(const wxString& path);

    // The desktop's 16 x 16 icon of a file of no particular type: the icon
    // theme's "text-x-generic" or "application-octet-stream", else the
    // toolkit's normal-file image. UI thread only.
    static wxImage GenericFileIcon();

private:
    static void IconWorkerThread(CFileExtInfo* entry, const IconSource* source);

    IconSource m_source;
    bool m_bGenericFallback = false;
    bool m_bImageListMade = false;
    std::list<std::unique_ptr<CFileExtInfo>> m_entries;
};
