// Where a build's output goes and how it gets there: the output folder
// <destination>/<title>, the working names beside it, the lock that keeps a
// second build of the same output out, the removal of what a killed build
// left, and the step that puts a finished staging folder in place of the
// old output.
//
// A build writes a staging folder beside the output folder and then puts it
// in place of the old output in one step, so that a build ended at any
// moment leaves the old output whole, the new one whole, or (between the two
// renames where the file system cannot swap folders) none; the next build
// removes what a killed one left. CProjectBuilder owns one for each build;
// the object reaches the user only through the texts it returns.
#pragma once

#include <functional>
#include <wx/string.h>

#include "platform/FolderPlacement.h"

class COutputPlacement
{
public:
    // Told after each step that changes the disk, named for a reader.
    using StepHook = std::function<void(const char* step)>;
    // Swaps two folders; an errno value on failure (see
    // platform::ExchangePaths).
    using ExchangeHook = std::function<int(const wxString& strFirst, const wxString& strSecond)>;

    COutputPlacement(const wxString& strDestination, const wxString& strTitle, StepHook onStep = StepHook(),
                     ExchangeHook exchange = ExchangeHook());

    // The marker file, relative to the output folder, that every build writes
    // first: a folder that carries it may be deleted by the next build.
    static const char* const kOutputMarker;
    // The folder inside the output that shares the output program's place.
    static const char* const kResourceFolder;
    // Beside the output folder: "<destination>/.<title><suffix>" for the
    // folder a build writes, the old output moved aside where folders cannot
    // be swapped, and the lock file.
    static const char* const kStagingSuffix;
    static const char* const kSetAsideSuffix;
    static const char* const kLockSuffix;

    // <destination>/<title>, separators folded.
    const wxString& GetOutputFolder() const { return m_strOutput; }
    wxString GetWorkPath(const char* suffix) const;

    // Empty when what stands at the output folder may be deleted and
    // rewritten (nothing, an empty folder, an earlier build's output); else
    // the text that explains why the build refuses it.
    wxString CheckOutputContent() const;

    // Takes the lock of the output; empty, or why the build cannot write it.
    wxString Lock();
    // Removes the staging and set-aside folders a killed build left; empty,
    // or why the build cannot write beside the output.
    wxString RemoveLeftovers();

    // Writes the marker into the folder (making its Resource folder); false
    // with the reason in strFailure.
    bool WriteMarker(const wxString& strFolder, wxString& strFailure);

    // Puts the finished staging folder in place of the output and deletes
    // the old output; false with the reason in strFailure. After a failure
    // the staging folder is deleted unless it had to stay as the output.
    bool Place(const wxString& strStaging, wxString& strFailure);

    // Deletes a folder that a build wrote, its marker last of all.
    void DeleteOutputTree(const wxString& strFolder);

private:
    bool RemoveLeftover(const wxString& strFolder);
    void Step(const char* step) const;

    wxString m_strOutput;
    wxString m_strTitle;
    StepHook m_onStep;
    ExchangeHook m_exchange;
    platform::FileLock m_lock;
};
