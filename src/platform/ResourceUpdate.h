// An update of a program file's resources: the stand-in for Win32's
// BeginUpdateResource, UpdateResource and EndUpdateResource.
//
// Begin checks that the file can be updated; changes are only queued; Commit
// applies them in order to the resources the file holds at that moment and
// writes the file anew (see WriteProgramResources), so nothing holds the file
// between the calls and a failed commit leaves it as it was. The owner (the
// build's resource editor) keeps one object per update cycle.
#pragma once

#include "platform/ResourceSection.h"

#include <cstddef>
#include <cstdint>
#include <vector>
#include <wx/string.h>

namespace platform {

class ResourceUpdate
{
public:
    // False with LastError() when the file is missing, read-only or its
    // resource section is damaged. deleteExisting starts from no resources.
    bool Begin(const wxString& path, bool deleteExisting = false);

    bool IsOpen() const { return m_bOpen; }
    const wxString& FileName() const { return m_strFileName; }

    // Queues adding or replacing one resource. False when no update is open.
    bool Update(const ResId& type, const ResId& name, std::uint16_t language, const void* data, size_t size);

    // Queues the deletion of one resource; deleting one the file does not
    // hold changes nothing. False when no update is open.
    bool Delete(const ResId& type, const ResId& name, std::uint16_t language);

    // Applies the queue and rewrites the file. Closes the update either way;
    // false with LastError() when no update was open or the file could not
    // be written.
    bool Commit();

    // Closes the update without touching the file.
    void Discard();

    const ResourceError& LastError() const { return m_error; }

private:
    struct Change
    {
        bool remove = false;
        ResourceEntry entry;
    };

    bool m_bOpen = false;
    bool m_bDeleteExisting = false;
    wxString m_strFileName;
    std::vector<Change> m_changes;
    ResourceError m_error;
};

} // namespace platform
