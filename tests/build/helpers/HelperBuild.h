// The build that the build tests' helper programs run, as build_bench does:
// the project named by their first four arguments (site folder,
// destination, title, IDE folder), its builder, and the messages it shows.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include <wx/string.h>

#include "build/ProjectBuilder.h"
#include "platform/Dialogs.h"
#include "platform/Text.h"
#include "project/PhpProject.h"

class HelperBuild
{
public:
    explicit HelperBuild(char** argv)
    {
        platform::SetMessageBoxHandler([this](const wxString& text, const wxString&, long) {
            messages.push_back(text);
            return wxOK;
        });
        project.m_strFolder = platform::FromPathBytes(std::string(argv[1]));
        project.m_strDesFolder = platform::FromPathBytes(std::string(argv[2]));
        project.m_strTitle = platform::FromPathBytes(std::string(argv[3]));
        project.m_strProductName = "Shop";
        project.m_strDefault = "index.php";
        builder = std::make_unique<CProjectBuilder>(&project, platform::FromPathBytes(std::string(argv[4])));
        const std::uint16_t version[4] = {1, 0, 0, 1};
        std::copy(version, version + 4, builder->m_wVersion);
    }

    CPhpProject project;
    std::unique_ptr<CProjectBuilder> builder;
    std::vector<wxString> messages;
};
