// Halvex: the local web server program that lumbrex starts (see HalvexApp.h).
#include "halvex/HalvexApp.h"

#include <string>
#include <vector>

int main(int argc, char** argv)
{
    halvex::CHalvexApp app;
    return app.Run(std::vector<std::string>(argv + 1, argv + argc));
}
