/*
 * Reads what a build wrote using libzip, zlib and windres rather than build code: the site
 * archive's entries and its CRC trailer, and the resource section appended to a program file,
 * either as .res bytes or as .rc text. Each reader loads the whole file into memory. Trouble is
 * reported as a test failure with an empty or partial result, so a test keeps running and shows
 * every problem.
 */
#include "BuildOutputReader.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <zip.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include "BuildTestSupport.h"
#include "build/ArchiveTrailerKey.h"

namespace buildtest {

std::vector<ArchiveEntry> ReadArchive(const std::string& archivePath, const std::string& password,
                                      bool hasTrailer)
{
    std::vector<ArchiveEntry> entries;
    std::string bytes = ReadFile(archivePath);
    if (hasTrailer) {
        if (bytes.size() < 4) {
            ADD_FAILURE() << "archive too short: " << archivePath;
            return entries;
        }
        // The last 4 bytes are the CRC trailer that TrailerMatches checks, not part of the zip
        // data.
        bytes.resize(bytes.size() - 4);
    }
    zip_error_t error;
    zip_error_init(&error);
    // The buffer source does not own the bytes (freep is 0), so they must outlive the archive,
    // which is closed before the function returns.
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    if (!archive) {
        ADD_FAILURE() << "libzip cannot open the archive: " << zip_error_strerror(&error);
        // When opening fails, libzip leaves the source to the caller, so it is freed here.
        if (source)
            zip_source_free(source);
        zip_error_fini(&error);
        return entries;
    }
    zip_set_default_password(archive, password.c_str());
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_index(archive, i, 0, &st);
        ArchiveEntry entry;
        entry.name = st.name;
        entry.encrypted = st.encryption_method != ZIP_EM_NONE;
        if (zip_file_t* file = zip_fopen_index(archive, i, 0)) {
            std::array<char, 65536> buffer;
            zip_int64_t n;
            while ((n = zip_fread(file, buffer.data(), buffer.size())) > 0)
                entry.data.append(buffer.data(), static_cast<size_t>(n));
            if (n < 0)
                ADD_FAILURE() << "cannot read " << entry.name << ": " << zip_strerror(archive);
            zip_fclose(file);
        } else {
            ADD_FAILURE() << "cannot open " << entry.name << ": " << zip_strerror(archive);
        }
        // An entry that could not be read is still listed, with whatever data was read, so the
        // count matches the archive.
        entries.push_back(std::move(entry));
    }
    zip_close(archive);
    zip_error_fini(&error);
    return entries;
}

bool TrailerMatches(const std::string& archivePath)
{
    const std::string bytes = ReadFile(archivePath);
    if (bytes.size() < 4)
        return false;
    const size_t n = bytes.size() - 4;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    // Little-endian: bytes 78 56 34 12 give 0x12345678. The top byte is widened first, so its
    // shift by 24 is done on an unsigned value.
    const std::uint32_t trailer =
        p[n] | p[n + 1] << 8 | p[n + 2] << 16 | static_cast<std::uint32_t>(p[n + 3]) << 24;
    const std::uint32_t crc = static_cast<std::uint32_t>(crc32(0L, p, static_cast<uInt>(n)));
    return (trailer ^ korv::kArchiveTrailerMix) == crc;
}

std::string ExtractResFile(const std::string& programPath)
{
    // Footer: the section's length (64-bit little-endian), then "KorvRes1".
    const std::string bytes = ReadFile(programPath);
    if (bytes.size() < 16 || bytes.compare(bytes.size() - 8, 8, "KorvRes1") != 0)
        return std::string();
    std::uint64_t length = 0;
    // Builds the length from the 8 bytes before the magic, last byte first; bytes 10 00 00 00 00
    // 00 00 00 give 16.
    for (int i = 7; i >= 0; --i)
        length = length << 8 | static_cast<unsigned char>(bytes[bytes.size() - 16 + i]);
    // Checking against size - 16 keeps the offset below from wrapping when the length is damaged.
    if (length > bytes.size() - 16)
        return std::string();
    return bytes.substr(bytes.size() - 16 - length, length);
}

std::string DecompileResources(const std::string& programPath, const std::string& workFolder)
{
    const std::string res = workFolder + "/section.res";
    const std::string rc = workFolder + "/section.rc";
    WriteFile(res, ExtractResFile(programPath));
    const std::string command = "i686-w64-mingw32-windres --input-format=res --output-format=rc -i '" + res +
                                "' -o '" + rc + "' 2>&1";
    if (std::system(command.c_str()) != 0) {
        ADD_FAILURE() << "windres failed on " << programPath;
        return std::string();
    }
    return ReadFile(rc);
}

} // namespace buildtest
