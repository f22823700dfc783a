#include "ide/ProjectFileIcons.h"

#include "ide/FileExtInfoList.h"
#include "ide/KorvaneApp.h"

wxImageList* ProjectFileImages()
{
    CFileExtInfoList* cache = theApp.m_pFileExtInfoList;
    return cache ? &cache->m_imageList : nullptr;
}

int ProjectFileImage(const wxString& fileName)
{
    CFileExtInfoList* cache = theApp.m_pFileExtInfoList;
    // Without a cache the lists have no images to point into.
    if (!cache)
        return -1;
    const CFileExtInfo* entry = cache->LookupExtensionIcon(fileName);
    return entry ? entry->m_nImage : 0;
}
