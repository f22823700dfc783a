// Stands in for the runtime shell until it is built: a program file with
// lumbrex's resources that the build can copy and edit. It prints its own
// title (string 57344) and start page (57356), so an edited copy shows what
// it carries.
#include "platform/ResourceModule.h"

#include <cstdio>

int main()
{
    const platform::ResourceModule& own = platform::OwnResources();
    for (unsigned id : {57344u, 57356u}) {
        wxString text;
        own.LoadString(id, text);
        std::printf("%s\n", static_cast<const char*>(text.utf8_str()));
    }
    return 0;
}
