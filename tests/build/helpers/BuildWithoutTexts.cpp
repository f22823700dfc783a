// Builds a project as build_bench does, from a program that carries no
// string table: every text the build loads by id comes out empty here.
//
//   build_without_texts <site folder> <destination> <title> <IDE folder>
//
// Prints "built" or "failed", then each message the build showed, one a
// line ("(empty)" for an empty one).
#include <cstdio>
#include <vector>
#include <wx/init.h>

#include "build/ProjectBuilder.h"
#include "platform/Dialogs.h"
#include "platform/Text.h"
#include "project/PhpProject.h"

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s <site> <destination> <title> <IDE folder>\n", argv[0]);
        return 2;
    }
    wxInitializer wx;
    std::vector<wxString> messages;
    platform::SetMessageBoxHandler([&](const wxString& text, const wxString&, long) {
        messages.push_back(text);
        return wxOK;
    });
    CPhpProject project;
    project.m_strFolder = platform::FromPathBytes(std::string(argv[1]));
    project.m_strDesFolder = platform::FromPathBytes(std::string(argv[2]));
    project.m_strTitle = platform::FromPathBytes(std::string(argv[3]));
    project.m_strProductName = "Shop";
    project.m_strDefault = "index.php";
    CProjectBuilder builder(&project, platform::FromPathBytes(std::string(argv[4])));
    const std::uint16_t version[4] = {1, 0, 0, 1};
    std::copy(version, version + 4, builder.m_wVersion);
    std::printf("%s\n", builder.BuildProgram() ? "built" : "failed");
    for (const wxString& text : messages)
        std::printf("%s\n", text.empty() ? "(empty)" : text.utf8_str().data());
    return 0;
}
