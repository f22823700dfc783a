#include "build/OutputPlacement.h"

#include <cerrno>
#include <sys/stat.h>
#include <vector>
#include <wx/file.h>
#include <wx/log.h>

#include "build/BuildTexts.h"
#include "build/FolderTree.h"
#include "korvane_ids.h"
#include "platform/FileDescriptor.h"
#include "platform/FolderSearch.h"
#include "platform/PathRules.h"
#include "platform/ResourceSection.h"
#include "platform/Text.h"

const char* const COutputPlacement::kOutputMarker = "Resource/BuildOutput.txt";
const char* const COutputPlacement::kResourceFolder = "Resource";
const char* const COutputPlacement::kStagingSuffix = ".korvane-staging";
const char* const COutputPlacement::kSetAsideSuffix = ".korvane-old";
const char* const COutputPlacement::kLockSuffix = ".korvane-lock";

namespace {

bool IsRegularFile(const wxString& path)
{
    struct stat st;
    return lstat(platform::ToPathBytes(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool HasResourceSection(const wxString& program)
{
    platform::ResourceSection section;
    platform::ResourceError error;
    return platform::ReadProgramResources(program, section, error) && !section.IsEmpty();
}

wxString SystemText(int error)
{
    return wxSysErrorMsgStr(error != 0 ? error : EIO);
}

} // namespace

COutputPlacement::COutputPlacement(const wxString& strDestination, const wxString& strTitle, StepHook onStep,
                                   ExchangeHook exchange)
    : m_strOutput(platform::JoinPath(strDestination, strTitle)), m_strTitle(strTitle),
      m_onStep(std::move(onStep)), m_exchange(std::move(exchange))
{
}

void COutputPlacement::Step(const char* step) const
{
    if (m_onStep)
        m_onStep(step);
}

wxString COutputPlacement::GetWorkPath(const char* suffix) const
{
    return m_strOutput.Left(m_strOutput.length() - m_strTitle.length()) + "." + m_strTitle + suffix;
}

wxString COutputPlacement::CheckOutputContent() const
{
    const wxString& output = m_strOutput;
    struct stat st;
    if (lstat(platform::ToPathBytes(output).c_str(), &st) != 0) {
        // Nothing there yet (perhaps not even the destination folder).
        if (errno == ENOENT || errno == ENOTDIR)
            return wxString();
        return wxString::Format("The output folder \"%s\" cannot be examined: %s", output, SystemText(errno));
    }
    const wxString choose = "Choose another destination folder or title, or move the folder away.";
    if (!S_ISDIR(st.st_mode))
        return wxString::Format("\"%s\" exists and is not a folder, so the build cannot write its output "
                                "folder there.\n\n%s",
                                output, choose);
    std::vector<platform::FolderEntry> entries;
    if (!platform::SearchFolder(output, entries))
        return wxString::Format("The output folder \"%s\" cannot be read: %s", output, SystemText(errno));
    // Only an earlier build's output is deleted: an empty folder, one that
    // carries the marker every build writes, or one that holds what every
    // build writes (outputs made before the marker existed).
    if (entries.empty() || IsRegularFile(platform::JoinPath(output, kOutputMarker)))
        return wxString();
    const wxString program = platform::JoinPath(output, m_strTitle);
    if (IsRegularFile(program) && IsRegularFile(platform::JoinPath(output, "Resource/Velloc.dll")) &&
        HasResourceSection(program))
        return wxString();
    return wxString::Format("The folder \"%s\" already exists and is not the output of an earlier build. "
                            "A build deletes its output folder with everything in it, so it leaves this "
                            "folder alone.\n\n%s",
                            output, choose);
}

wxString COutputPlacement::Lock()
{
    const wxString lockFile = GetWorkPath(kLockSuffix);
    if (m_lock.TryLock(lockFile))
        return wxString();
    return errno == EWOULDBLOCK
               ? wxString::Format(LoadBuildString(IDS_BUILD_OUTPUT_BUSY), m_strOutput)
               : wxString::Format(LoadBuildString(IDS_BUILD_LOCK_FAILED), lockFile, SystemText(errno));
}

wxString COutputPlacement::RemoveLeftovers()
{
    for (const char* suffix : {kStagingSuffix, kSetAsideSuffix}) {
        if (!RemoveLeftover(GetWorkPath(suffix)))
            return wxString::Format(LoadBuildString(IDS_BUILD_LEFTOVER_IN_WAY), GetWorkPath(suffix));
    }
    return wxString();
}

bool COutputPlacement::WriteMarker(const wxString& strFolder, wxString& strFailure)
{
    wxLogNull quiet;
    const std::string text = "This folder is the output of a korvane build. The next build of the "
                             "project deletes it with everything in it and writes it anew.\n";
    const wxString markerPath = platform::JoinPath(strFolder, kOutputMarker);
    if (!CreateFolderPath(platform::JoinPath(strFolder, kResourceFolder))) {
        strFailure = wxString::Format("Cannot write the file \"%s\": %s", markerPath, SystemText(errno));
        return false;
    }
    wxFile marker(platform::OpenPath(markerPath, O_WRONLY | O_CREAT | O_TRUNC));
    if (!marker.IsOpened() || !marker.Write(text.data(), text.size()) || !marker.Close()) {
        strFailure = wxString::Format("Cannot write the file \"%s\": %s", markerPath, SystemText(errno));
        return false;
    }
    return true;
}

bool COutputPlacement::Place(const wxString& strStaging, wxString& strFailure)
{
    const wxString& strOutput = m_strOutput;
    const std::string output = platform::ToPathBytes(strOutput);
    const std::string staging = platform::ToPathBytes(strStaging);
    auto fail = [&](int error) {
        strFailure = wxString::Format(LoadBuildString(IDS_BUILD_PLACE_FAILED), strOutput, SystemText(error));
        // The output folder in place is the earlier one, whole; only when
        // it could not be moved back from aside is the new one kept.
        if (platform::GetEntryKind(strOutput) == platform::EntryKind::Folder)
            DeleteOutputTree(strStaging);
        return false;
    };
    // Written through to the disk before it takes the output's place: after
    // a power cut the output is then the old one or the whole new one, never
    // a new folder whose files the disk had not received yet.
    if (const int error = platform::FlushFileSystemOf(strStaging))
        return fail(error);
    const wxString destination = platform::FolderPart(strOutput);
    struct stat st;
    if (lstat(output.c_str(), &st) != 0) {
        if (errno != ENOENT)
            return fail(errno);
        if (rename(staging.c_str(), output.c_str()) != 0)
            return fail(errno);
        platform::FlushFolderEntries(destination);
        Step("placed");
        return true;
    }
    // Once moved away, the old output is known by its marker alone: an
    // empty folder or an earlier version's output gets one first.
    if (!IsRegularFile(platform::JoinPath(strOutput, kOutputMarker))) {
        if (!WriteMarker(strOutput, strFailure)) {
            if (platform::GetEntryKind(strOutput) == platform::EntryKind::Folder)
                DeleteOutputTree(strStaging);
            return false;
        }
        Step("old output marked");
    }
    wxString old = strStaging;
    const int error =
        m_exchange ? m_exchange(strStaging, strOutput) : platform::ExchangePaths(strStaging, strOutput);
    if (error == 0) {
        Step("exchanged");
    } else if (platform::IsExchangeUnsupported(error)) {
        old = GetWorkPath(kSetAsideSuffix);
        const std::string aside = platform::ToPathBytes(old);
        if (rename(output.c_str(), aside.c_str()) != 0)
            return fail(errno);
        Step("old output set aside");
        if (rename(staging.c_str(), output.c_str()) != 0) {
            const int renameError = errno;
            rename(aside.c_str(), output.c_str());
            return fail(renameError);
        }
        Step("placed");
    } else {
        return fail(error);
    }
    platform::FlushFolderEntries(destination);
    DeleteOutputTree(old);
    return true;
}

bool COutputPlacement::RemoveLeftover(const wxString& strFolder)
{
    struct stat st;
    const std::string folder = platform::ToPathBytes(strFolder);
    if (lstat(folder.c_str(), &st) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(st.st_mode))
        return false;
    // A build killed before its marker was written leaves the folder empty,
    // or holding an empty Resource folder.
    const wxString resource = platform::JoinPath(strFolder, kResourceFolder);
    std::vector<platform::FolderEntry> entries;
    platform::SearchFolder(strFolder, entries);
    if (entries.size() == 1 && entries[0].name == kResourceFolder &&
        entries[0].kind == platform::EntryKind::Folder)
        rmdir(platform::ToPathBytes(resource).c_str());
    if (rmdir(folder.c_str()) == 0)
        return true;
    if (!IsRegularFile(platform::JoinPath(strFolder, kOutputMarker)))
        return false;
    DeleteOutputTree(strFolder);
    return lstat(folder.c_str(), &st) != 0 && errno == ENOENT;
}

void COutputPlacement::DeleteOutputTree(const wxString& strFolder)
{
    // The marker goes last: a deletion ended half way leaves a folder that
    // the next build still knows as its own.
    const wxString resource = platform::JoinPath(strFolder, kResourceFolder);
    const wxString marker = platform::JoinPath(strFolder, kOutputMarker);
    for (const wxString& folder : {strFolder, resource}) {
        std::vector<platform::FolderEntry> entries;
        platform::SearchFolder(folder, entries);
        for (const platform::FolderEntry& entry : entries) {
            const wxString path = platform::EntryPath(folder, entry.name);
            if (path == resource || path == marker)
                continue;
            if (entry.kind == platform::EntryKind::Folder)
                DeleteFolderTree(path);
            else
                unlink(platform::ToPathBytes(path).c_str());
            Step("deleting");
        }
    }
    unlink(platform::ToPathBytes(marker).c_str());
    rmdir(platform::ToPathBytes(resource).c_str());
    rmdir(platform::ToPathBytes(strFolder).c_str());
}
