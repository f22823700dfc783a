// Lays the excluded files of a built program's web root (Resource/Data) into
// the unpacked site, so that the site reads them there and what its PHP writes
// into them stays in Resource/Data after the program ends: each excluded file
// becomes a symbolic link to its file there, and each folder that holds no
// packed file at all becomes one link to its folder there (created when
// missing), so that files the site creates in it stay too. Every folder the
// archive lists below such a folder is made in Resource/Data as well (what is
// there already is kept): sites check at start that their empty cache and
// session folders exist, and older builds did not copy empty folders. A
// folder there that cannot be made or written (an install by another user,
// a read-only disk) is served from the unpacked copy instead, for this run,
// and so is a copy of each excluded file there that cannot be written.
// Used once by CHalvexApp after unpacking.
#pragma once

#include <functional>
#include <string>

namespace halvex {

class CExcludedFileLinker
{
public:
    // siteFolder: the unpacked site (holds only what the archive held).
    // webRoot: Resource/Data, absolute; it need not exist yet.
    CExcludedFileLinker(std::string siteFolder, std::string webRoot);

    // Returns the folder to serve: the site folder, or the web root itself
    // when the archive packed no file at all and the web root can be
    // written. Throws CHalvexError when a link cannot be made, a folder
    // cannot be read, or when stopRequested (asked now and then; may be
    // empty) says yes. Takes time linear in the number of unpacked entries,
    // however deep they nest.
    std::string LinkExcludedFiles(const std::function<bool()>& stopRequested = {});
    // After LinkExcludedFiles: which folders and files are served from the
    // unpacked copy, so that what the site writes there is lost at the end,
    // and why; "" when there are none.
    const std::string& UnkeptNote() const { return m_strUnkeptNote; }

private:
    std::string m_strSiteFolder;
    std::string m_strWebRoot;
    std::string m_strUnkeptNote;
};

// Makes path and every missing folder above it (mode 0777 less the umask).
// Throws CHalvexError when that fails or path is not a folder.
void MakeFolders(const std::string& path);

} // namespace halvex
