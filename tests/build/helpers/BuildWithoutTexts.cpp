// Builds a project as build_bench does, from a program that carries no
// string table: every text the build loads by id comes out empty here.
//
//   build_without_texts <site folder> <destination> <title> <IDE folder>
//
// Prints "built" or "failed", then each message the build showed, one a
// line ("(empty)" for an empty one).
#include <cstdio>
#include <wx/init.h>

#include "HelperBuild.h"

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s <site> <destination> <title> <IDE folder>\n", argv[0]);
        return 2;
    }
    wxInitializer wx;
    HelperBuild build(argv);
    std::printf("%s\n", build.builder->BuildProgram() ? "built" : "failed");
    for (const wxString& text : build.messages)
        std::printf("%s\n", text.empty() ? "(empty)" : text.utf8_str().data());
    return 0;
}
