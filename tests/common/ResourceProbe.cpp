// Test program that carries resources of its own: prints the text of each
// string id given on its command line (an empty line when it has none), so a
// test can edit a copy and see what the running copy reads.
#include "platform/ResourceModule.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    const platform::ResourceModule& own = platform::OwnResources();
    for (int i = 1; i < argc; ++i) {
        wxString text;
        own.LoadString(unsigned(std::strtoul(argv[i], nullptr, 10)), text);
        std::printf("%s\n", static_cast<const char*>(text.utf8_str()));
    }
    return 0;
}
