// A child program for the launcher tests.
//   launcher_child stay             runs until it is killed (two minutes at most)
//   launcher_child record <file> …  writes its arguments, one a line, to <file>
//                                   and ends
#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "stay") {
        // Bounded, so that a failed test leaves nothing behind for long.
        alarm(120);
        for (;;)
            pause();
    }
    if (mode == "record" && argc > 2) {
        const std::string path = argv[2];
        {
            std::ofstream out(path + ".part");
            for (int i = 0; i < argc; ++i)
                out << argv[i] << '\n';
        }
        return std::rename((path + ".part").c_str(), path.c_str()) == 0 ? 0 : 1;
    }
    return 2;
}
