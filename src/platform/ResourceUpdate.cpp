/*
 * Gathers resource changes for one program file between Begin and Commit, in the manner of the
 * Win32 update calls. Begin checks that the file's resources can be read and that it may be
 * written. Update and Delete only queue changes. Commit re-reads the file, applies the queue in
 * call order and writes the result through WriteProgramResources. Commit always closes the
 * session, whether or not it succeeds.
 */
#include "platform/ResourceUpdate.h"

#include "platform/Text.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

bool ResourceUpdate::Begin(const wxString& path, bool deleteExisting)
{
    // A failed Begin leaves no session open.
    Discard();
    ResourceSection section;
    // This read only validates the file; its section is discarded and Commit reads the file again.
    if (!ReadProgramResources(path, section, m_error))
        return false;
    struct stat st;
    if (stat(ToPathBytes(path).c_str(), &st) != 0) {
        m_error.Set(errno);
        return false;
    }
    if ((st.st_mode & 0222) == 0 || access(ToPathBytes(path).c_str(), W_OK) != 0) {
        m_error.Set(EACCES);
        return false;
    }
    m_bOpen = true;
    m_bDeleteExisting = deleteExisting;
    m_strFileName = path;
    // The read above succeeded, so no error is carried forward.
    m_error = ResourceError();
    return true;
}

bool ResourceUpdate::Update(const ResId& type, const ResId& name, std::uint16_t language, const void* data,
                            size_t size)
{
    // The size must fit the .res header's 32-bit data size. Null data is accepted only with size
    // 0.
    if (!m_bOpen || size > 0xFFFFFFFFu || (data == nullptr && size > 0)) {
        m_error.Set(EINVAL);
        return false;
    }
    Change change;
    change.entry.type = type;
    change.entry.name = name;
    change.entry.language = language;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    // The caller's bytes are copied now, so their buffer may be released afterwards.
    change.entry.data.assign(bytes, bytes + size);
    m_changes.push_back(std::move(change));
    return true;
}

bool ResourceUpdate::Delete(const ResId& type, const ResId& name, std::uint16_t language)
{
    if (!m_bOpen) {
        m_error.Set(EINVAL);
        return false;
    }
    Change change;
    // Deleting an entry that does not exist at Commit time is silently ignored.
    change.remove = true;
    change.entry.type = type;
    change.entry.name = name;
    change.entry.language = language;
    m_changes.push_back(std::move(change));
    return true;
}

bool ResourceUpdate::Commit()
{
    if (!m_bOpen) {
        m_error.Set(EINVAL);
        return false;
    }
    // Path, queue and flag are saved before Discard clears them, so the session ends even if the
    // write fails.
    const wxString path = m_strFileName;
    std::vector<Change> changes;
    changes.swap(m_changes);
    const bool deleteExisting = m_bDeleteExisting;
    Discard();

    ResourceSection section;
    if (!ReadProgramResources(path, section, m_error))
        return false;
    // After the clear, only the queued Puts survive.
    if (deleteExisting)
        section.Clear();
    // Changes are applied in call order. A later Update for the same key replaces the data, and a
    // Delete after an Update removes it.
    for (Change& change : changes) {
        if (change.remove)
            section.Remove(change.entry.type, change.entry.name, change.entry.language);
        else
            section.Put(std::move(change.entry));
    }
    return WriteProgramResources(path, section, m_error);
}

void ResourceUpdate::Discard()
{
    m_bOpen = false;
    m_bDeleteExisting = false;
    m_strFileName.clear();
    m_changes.clear();
}

} // namespace platform
