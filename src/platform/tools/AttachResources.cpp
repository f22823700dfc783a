// Build-time tool: puts the resources of a .res file (as windres writes it)
// into a program file, replacing whatever resources the program held.
//
//   korv_attach_resources <program> <file.res>
#include "platform/ResourceSection.h"
#include "platform/Text.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <program> <file.res>\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[2], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[2]);
        return 1;
    }
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                          std::istreambuf_iterator<char>()};
    platform::ResourceSection section;
    if (!section.Parse(bytes.data(), bytes.size())) {
        std::fprintf(stderr, "%s: %s is not a resource file\n", argv[0], argv[2]);
        return 1;
    }
    platform::ResourceError error;
    if (!platform::WriteProgramResources(platform::FromPathBytes(argv[1], std::strlen(argv[1])), section,
                                         error)) {
        std::fprintf(stderr, "%s: %s: %s\n", argv[0], argv[1],
                     static_cast<const char*>(error.text.utf8_str()));
        return 1;
    }
    return 0;
}
