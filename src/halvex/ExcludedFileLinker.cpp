#include "halvex/ExcludedFileLinker.h"

#include "halvex/HalvexError.h"
#include "halvex/PrivateFolder.h"

#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace halvex {

namespace {

std::string Join(const std::string& folder, const std::string& relative)
{
    return relative.empty() ? folder : folder + '/' + relative;
}

// The names in a folder, without "." and ".."; none when it cannot be read.
std::vector<std::string> FolderEntries(const std::string& path)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(path.c_str())) {
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        closedir(dir);
    }
    return names;
}

bool IsFolder(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// True when any file lies in path or below it. The unpacked tree holds only
// folders and files, no links yet.
bool HoldsPackedFile(const std::string& path)
{
    for (const std::string& name : FolderEntries(path)) {
        const std::string child = path + '/' + name;
        if (!IsFolder(child) || HoldsPackedFile(child))
            return true;
    }
    return false;
}

void MakeLink(const std::string& target, const std::string& link)
{
    if (symlink(target.c_str(), link.c_str()) != 0)
        throw CHalvexError(SystemErrorText("cannot link " + link + " to " + target, errno));
}

} // namespace

void MakeFolders(const std::string& path)
{
    struct stat st;
    if (stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return;
        throw CHalvexError("cannot create the folder " + path + ": a file of that name is in the way");
    }
    const size_t slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0)
        MakeFolders(path.substr(0, slash));
    if (mkdir(path.c_str(), 0777) != 0 && errno != EEXIST)
        throw CHalvexError(SystemErrorText("cannot create the folder " + path, errno));
}

CExcludedFileLinker::CExcludedFileLinker(std::string siteFolder, std::string webRoot)
    : m_strSiteFolder(std::move(siteFolder)), m_strWebRoot(std::move(webRoot))
{
}

std::string CExcludedFileLinker::LinkExcludedFiles() const
{
    if (!HoldsPackedFile(m_strSiteFolder)) {
        MakeFolders(m_strWebRoot);
        return m_strWebRoot;
    }
    LinkFolder("");
    return m_strSiteFolder;
}

void CExcludedFileLinker::LinkFolder(const std::string& relative) const
{
    const std::string siteFolder = Join(m_strSiteFolder, relative);
    for (const std::string& name : FolderEntries(siteFolder)) {
        const std::string child = relative.empty() ? name : relative + '/' + name;
        const std::string sitePath = siteFolder + '/' + name;
        if (!IsFolder(sitePath))
            continue;
        if (HoldsPackedFile(sitePath))
            LinkFolder(child);
        else
            LinkWholeFolder(child);
    }

    // What the web root holds beyond the packed files: excluded files, and
    // folders the archive does not know (the site made them at run time).
    const std::string dataFolder = Join(m_strWebRoot, relative);
    for (const std::string& name : FolderEntries(dataFolder)) {
        const std::string sitePath = siteFolder + '/' + name;
        struct stat st;
        if (lstat(sitePath.c_str(), &st) != 0 && errno == ENOENT)
            MakeLink(dataFolder + '/' + name, sitePath);
    }
}

void CExcludedFileLinker::LinkWholeFolder(const std::string& relative) const
{
    const std::string sitePath = Join(m_strSiteFolder, relative);
    const std::string dataPath = Join(m_strWebRoot, relative);
    MakeFolders(dataPath);
    // The unpacked folder holds at most empty folders: nothing is lost.
    if (!CPrivateFolder::RemoveTree(sitePath))
        throw CHalvexError("cannot replace the folder " + sitePath + " by a link");
    MakeLink(dataPath, sitePath);
}

} // namespace halvex
