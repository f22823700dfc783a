// The private working folder of one Halvex run: created with mode 0700 under
// $XDG_RUNTIME_DIR (or the temporary folder), holding the unpacked site and
// the router script. CHalvexApp owns it and removes it on every way
// out; removal never follows a symbolic link, so the linked excluded files in
// Resource/Data survive it.
#pragma once

#include <string>

namespace halvex {

class CPrivateFolder
{
public:
    CPrivateFolder() = default;
    ~CPrivateFolder() { Remove(); }
    CPrivateFolder(const CPrivateFolder&) = delete;
    CPrivateFolder& operator=(const CPrivateFolder&) = delete;

    // Throws CHalvexError when no folder can be made.
    void Create();
    const std::string& Path() const { return m_strPath; }
    // Safe to call more than once; a no-op before Create.
    void Remove();

    // The folder under which Create makes its folder.
    static std::string BaseFolder();
    // Deletes path and everything below it without following any link: a
    // link is removed, never what it points to. Returns false when something
    // could not be deleted.
    static bool RemoveTree(const std::string& path);

private:
    std::string m_strPath;
};

} // namespace halvex
