#include "BuildTestSupport.h"

#include <filesystem>

namespace buildtest {

std::map<std::string, std::string> Snapshot(const std::string& folder)
{
    namespace fs = std::filesystem;
    std::map<std::string, std::string> files;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const std::string rel = fs::relative(it->path(), folder).generic_string();
        if (it->is_symlink())
            files[rel] = "->" + fs::read_symlink(it->path()).string();
        else if (it->is_directory())
            files[rel + "/"] = std::string();
        else
            files[rel] = ReadFile(it->path().string());
    }
    return files;
}

} // namespace buildtest
