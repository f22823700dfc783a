/*
 * Lists one folder's entries in NTFS name order and answers questions about single paths.
 * SearchFolder reads the entries with readdir and classifies each with KindOf, relative to the
 * listing's own descriptor. It then builds a SortKey per entry and sorts an index vector, moving
 * the entries into that order. GetEntryKind turns an lstat result into a dirent type so that it
 * shares KindOf's rules. CanonicalPath and LongestFileName take paths apart component by
 * component.
 */
#include "platform/FolderSearch.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <locale.h>
#include <numeric>
#include <sys/stat.h>
#include <unistd.h>
#include <wctype.h>

#include "platform/FileDescriptor.h"
#include "platform/Text.h"
#include "platform/Utf16.h"

namespace platform {

namespace {

// The type comes from d_type when the file system fills it; DT_UNKNOWN falls back to fstatat
// without following links. A link counts as File only when following it finds a regular file, so a
// link to a folder, or a dangling link, is Other.
EntryKind KindOf(int dirFd, const char* name, unsigned char type)
{
    struct stat st;
    if (type == DT_UNKNOWN) {
        if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            return EntryKind::Other;
        if (S_ISDIR(st.st_mode))
            return EntryKind::Folder;
        if (S_ISREG(st.st_mode))
            return EntryKind::File;
        if (!S_ISLNK(st.st_mode))
            return EntryKind::Other;
        type = DT_LNK;
    }
    if (type == DT_DIR)
        return EntryKind::Folder;
    if (type == DT_REG)
        return EntryKind::File;
    if (type == DT_LNK && fstatat(dirFd, name, &st, 0) == 0 && S_ISREG(st.st_mode))
        return EntryKind::File;
    return EntryKind::Other;
}

// Upper case of the Unicode tables, not of the process's locale: GTK and CI
// leave that at "C", which knows ASCII only. NTFS's table maps characters of
// the basic plane only, so the rest stays as it is.
char16_t UpperUnit(char16_t unit)
{
    // The locale is made once. If "C.UTF-8" is missing, newlocale gives 0 and every non-ASCII unit
    // stays as it is.
    static const locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    if (unit < 0x80)
        return unit >= 'a' && unit <= 'z' ? static_cast<char16_t>(unit - 'a' + 'A') : unit;
    // A lone surrogate half is not a character, so it is never case-mapped.
    if (!unicode || (unit >= 0xD800 && unit <= 0xDFFF))
        return unit;
    const wint_t upper = towupper_l(unit, unicode);
    // An upper case outside the basic plane would not fit one unit, so the unit is kept.
    return upper <= 0xFFFF ? static_cast<char16_t>(upper) : unit;
}

// NTFS order: UTF-16 units after upper-casing, then the exact units.
struct SortKey
{
    std::u16string upper;
    std::u16string exact;
};

SortKey KeyOf(const wxString& name)
{
    SortKey key;
    key.exact = ToUtf16(name);
    key.upper = key.exact;
    for (char16_t& unit : key.upper)
        unit = UpperUnit(unit);
    return key;
}

// Example: "a.txt" and "A.TXT" have equal upper keys, so the exact units decide and "A.TXT" comes
// first ('A' is 0x41, 'a' is 0x61).
bool KeyBefore(const SortKey& a, const SortKey& b)
{
    if (a.upper != b.upper)
        return a.upper < b.upper;
    return a.exact < b.exact;
}

} // namespace

bool SearchFolder(const wxString& folder, std::vector<FolderEntry>& entries)
{
    entries.clear();
    {
        const FolderListing dir(opendir(ToPathBytes(folder).c_str()));
        if (!dir)
            return false;
        const int fd = dirfd(dir.get());
        while (const dirent* e = readdir(dir.get())) {
            const char* name = e->d_name;
            // Only "." and ".." are skipped; hidden names such as ".git" stay.
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
                continue;
            entries.push_back(
                {FromPathBytes(name, std::char_traits<char>::length(name)), KindOf(fd, name, e->d_type)});
        }
    }

    // readdir gives hash order on most Linux file systems, which changes
    // from one copy of a folder to the next.
    std::vector<SortKey> keys;
    keys.reserve(entries.size());
    for (const FolderEntry& entry : entries)
        keys.push_back(KeyOf(entry.name));
    // Indices are sorted rather than entries so that keys[a] still belongs to entries[a] inside
    // the comparison.
    std::vector<size_t> order(entries.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return KeyBefore(keys[a], keys[b]); });
    std::vector<FolderEntry> sorted;
    sorted.reserve(entries.size());
    for (size_t i : order)
        sorted.push_back(std::move(entries[i]));
    entries = std::move(sorted);
    return true;
}

EntryKind GetEntryKind(const wxString& path)
{
    struct stat st;
    const std::string p = ToPathBytes(path);
    // The path is not followed here; KindOf with AT_FDCWD follows a final link only to check for a
    // regular file, and relative paths are taken against the current folder.
    if (lstat(p.c_str(), &st) != 0)
        return EntryKind::Other;
    unsigned char type = DT_UNKNOWN;
    if (S_ISDIR(st.st_mode))
        type = DT_DIR;
    else if (S_ISREG(st.st_mode))
        type = DT_REG;
    else if (S_ISLNK(st.st_mode))
        type = DT_LNK;
    else
        return EntryKind::Other;
    return KindOf(AT_FDCWD, p.c_str(), type);
}

bool IsNonRegularFile(const wxString& path)
{
    struct stat st;
    return stat(ToPathBytes(path).c_str(), &st) == 0 && !S_ISREG(st.st_mode);
}

FileNature GetFileNature(const wxString& path)
{
    FileNature nature;
    const std::string p = ToPathBytes(path);
    struct stat st;
    if (lstat(p.c_str(), &st) != 0)
        return nature;
    nature.link = S_ISLNK(st.st_mode);
    // A dangling link returns kind Missing with link set.
    if (nature.link && stat(p.c_str(), &st) != 0)
        return nature;
    if (S_ISREG(st.st_mode))
        nature.kind = FileNature::Regular;
    else if (S_ISDIR(st.st_mode))
        nature.kind = FileNature::Folder;
    else if (S_ISFIFO(st.st_mode))
        nature.kind = FileNature::NamedPipe;
    else if (S_ISSOCK(st.st_mode))
        nature.kind = FileNature::Socket;
    else if (S_ISCHR(st.st_mode))
        nature.kind = FileNature::CharacterDevice;
    else if (S_ISBLK(st.st_mode))
        nature.kind = FileNature::BlockDevice;
    return nature;
}

bool IsSameExistingFile(const wxString& a, const wxString& b)
{
    struct stat first, second;
    return stat(ToPathBytes(a).c_str(), &first) == 0 && stat(ToPathBytes(b).c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

wxString CanonicalPath(const wxString& path)
{
    // Example with current folder "/home/u", where "x" exists and "y" does not: "x/../y" becomes
    // "/home/u/x" (then realpath), "/home/u", and finally "/home/u/y" as written.
    std::string rest = ToPathBytes(path);
    std::string resolved;
    if (rest.empty() || rest[0] != '/') {
        char cwd[PATH_MAX];
        if (getcwd(cwd, sizeof cwd))
            resolved = cwd;
    }
    // The root is held as an empty string, so that appending "/" and a part never makes "//part".
    if (resolved == "/")
        resolved.clear();
    bool existing = true; // every component so far exists and is resolved
    size_t pos = 0;
    // The test uses <= so that the text after the last slash is also taken as a part.
    while (pos <= rest.size()) {
        size_t end = rest.find('/', pos);
        if (end == std::string::npos)
            end = rest.size();
        const std::string part = rest.substr(pos, end - pos);
        pos = end + 1;
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            const size_t slash = resolved.rfind('/');
            // A ".." at the root erases from 0 and leaves the root, so "/.." gives "/". After a
            // missing component, ".." only removes text.
            resolved.erase(slash == std::string::npos ? 0 : slash);
            continue;
        }
        resolved += '/';
        resolved += part;
        if (existing) {
            char real[PATH_MAX];
            if (realpath(resolved.c_str(), real))
                resolved = std::string(real) == "/" ? std::string() : std::string(real);
            else
                existing = false;
        }
    }
    return resolved.empty() ? wxString("/") : FromPathBytes(resolved);
}

size_t LongestFileName(const wxString& folder)
{
    std::string path = ToPathBytes(folder);
    for (;;) {
        errno = 0;
        // pathconf needs an existing path: on ENOENT the last component is cut and the call
        // retried, for example "/a/b/c", then "/a/b", then "/a". A limit of 0 or less, or any
        // other error, gives 255.
        const long limit = pathconf(path.empty() ? "/" : path.c_str(), _PC_NAME_MAX);
        if (limit > 0)
            return static_cast<size_t>(limit);
        const size_t slash = path.find_last_of('/');
        if (errno != ENOENT || slash == std::string::npos || path.empty())
            return 255;
        path.erase(slash);
    }
}

} // namespace platform
