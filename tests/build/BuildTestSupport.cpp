/*
 * Decodes scrambled archive passwords independently of the build, and records folder trees as maps
 * so that two trees can be compared.
 */
#include "BuildTestSupport.h"

#include <ScrambleKey.h>
#include <filesystem>

namespace buildtest {

std::string Unscramble(const std::string& text)
{
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string b64;
    for (size_t i = 0; i < text.size(); ++i) {
        // A break is accepted only as CR LF after a whole number of 76-character lines, and it is
        // dropped before decoding.
        if (text[i] == '\r') {
            EXPECT_EQ(b64.size() % 76, 0u) << "line break after a short line";
            EXPECT_EQ(text.substr(i, 2), "\r\n");
            ++i;
            continue;
        }
        b64 += text[i];
    }
    EXPECT_EQ(b64.size() % 4, 0u);
    std::string bytes;
    for (size_t i = 0; i + 4 <= b64.size(); i += 4) {
        unsigned v = 0;
        int pad = 0;
        // Each group of 4 characters packs 24 bits, and '=' adds zero bits and counts as padding:
        // "QQ==" gives 0x410000, so only the byte 0x41 is kept.
        for (int k = 0; k < 4; ++k) {
            v <<= 6;
            if (b64[i + k] == '=')
                ++pad;
            else
                v |= static_cast<unsigned>(alphabet.find(b64[i + k]));
        }
        bytes += static_cast<char>(v >> 16);
        if (pad < 2)
            bytes += static_cast<char>(v >> 8 & 0xFF);
        if (pad < 1)
            bytes += static_cast<char>(v & 0xFF);
    }
    // The key repeats: byte i is XORed with key byte i modulo the key size.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(bytes[i] ^ korv::kScrambleKey[i % korv::kScrambleKeySize]);
    return bytes;
}

std::map<std::string, std::string> Snapshot(const std::string& folder)
{
    namespace fs = std::filesystem;
    std::map<std::string, std::string> files;
    std::error_code ec;
    // An error stops the walk quietly, so an unreadable folder gives a partial map rather than a
    // failure.
    for (auto it = fs::recursive_directory_iterator(folder, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const std::string rel = fs::relative(it->path(), folder).generic_string();
        // The iterator does not follow links to folders, so a link is recorded by its target text
        // and nothing below it is listed.
        if (it->is_symlink())
            files[rel] = "->" + fs::read_symlink(it->path()).string();
        else if (it->is_directory())
            files[rel + "/"] = std::string();
        else if (it->is_regular_file())
            files[rel] = ReadFile(it->path().string());
        else // a named pipe would block the read
            files[rel] = "<not a file>";
    }
    return files;
}

} // namespace buildtest
