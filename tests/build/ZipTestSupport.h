// Helpers of the archive tests: a private temp folder (common/TempFolder.h), file I/O, a small
// reader of the ZIP layout that checks the bytes the writer produced, and the
// traditional PKWARE decryption (to look inside encrypted entries).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <zlib.h>

#include "common/TempFolder.h"

namespace ziptest {

namespace fs = std::filesystem;

using korvtest::TempFolder;

inline std::string ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Deterministic filler: pseudo-random bytes (incompressible) or words (text).
inline std::string RandomBytes(std::size_t n, std::uint32_t seed)
{
    std::string s(n, '\0');
    std::uint32_t x = seed * 2654435761u + 1;
    for (auto& c : s) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x >> 24);
    }
    return s;
}

inline std::string TextBytes(std::size_t n, std::uint32_t seed)
{
    static const char* const words[] = {
        "<?php",  "echo", "$value",  "function", "return", "<div>", "</div>", "class=\"row\"",
        "array(", ");",   "foreach", "as",       "\n",     "if",    "{",      "}"};
    std::string s;
    std::uint32_t x = seed + 7;
    while (s.size() < n) {
        x = x * 1103515245u + 12345u;
        s += words[(x >> 16) % (sizeof words / sizeof *words)];
        s += ' ';
    }
    s.resize(n);
    return s;
}

inline std::uint16_t Le16(const std::string& b, std::size_t at)
{
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(b.at(at)) |
                                      static_cast<std::uint8_t>(b.at(at + 1)) << 8);
}

inline std::uint32_t Le32(const std::string& b, std::size_t at)
{
    return Le16(b, at) | static_cast<std::uint32_t>(Le16(b, at + 2)) << 16;
}

struct LocalHeader
{
    std::uint16_t versionNeeded, flags, method, dosTime, dosDate;
    std::uint32_t crc, compressedSize, uncompressedSize;
    std::string name, extra;
    std::size_t dataOffset;
};

struct CentralRecord
{
    std::uint16_t versionMadeBy, versionNeeded, flags, method, dosTime, dosDate;
    std::uint32_t crc, compressedSize, uncompressedSize, externalAttributes, localHeaderOffset;
    std::string name, extra;
    LocalHeader local;
    // Bytes after the entry's data: the data descriptor when there is one.
    std::string after;
};

// Reads the end record and the central directory of an archive without a
// trailer; fails the test on any structural fault.
inline std::vector<CentralRecord> ReadDirectory(const std::string& zip)
{
    std::vector<CentralRecord> out;
    EXPECT_GE(zip.size(), 22u);
    if (zip.size() < 22)
        return out;
    const std::size_t end = zip.size() - 22;
    EXPECT_EQ(Le32(zip, end), 0x06054B50u) << "no end record at the end of the file";
    if (Le32(zip, end) != 0x06054B50u)
        return out;
    const std::uint16_t count = Le16(zip, end + 10);
    EXPECT_EQ(count, Le16(zip, end + 8));
    const std::uint32_t size = Le32(zip, end + 12);
    std::size_t at = Le32(zip, end + 16);
    EXPECT_EQ(at + size, end);
    for (std::uint16_t i = 0; i < count; ++i) {
        CentralRecord r{};
        EXPECT_EQ(Le32(zip, at), 0x02014B50u);
        r.versionMadeBy = Le16(zip, at + 4);
        r.versionNeeded = Le16(zip, at + 6);
        r.flags = Le16(zip, at + 8);
        r.method = Le16(zip, at + 10);
        r.dosTime = Le16(zip, at + 12);
        r.dosDate = Le16(zip, at + 14);
        r.crc = Le32(zip, at + 16);
        r.compressedSize = Le32(zip, at + 20);
        r.uncompressedSize = Le32(zip, at + 24);
        const std::uint16_t nameLength = Le16(zip, at + 28);
        const std::uint16_t extraLength = Le16(zip, at + 30);
        EXPECT_EQ(Le16(zip, at + 32), 0u);
        r.externalAttributes = Le32(zip, at + 38);
        r.localHeaderOffset = Le32(zip, at + 42);
        r.name = zip.substr(at + 46, nameLength);
        r.extra = zip.substr(at + 46 + nameLength, extraLength);
        at += 46 + nameLength + extraLength;

        const std::size_t l = r.localHeaderOffset;
        LocalHeader& h = r.local;
        EXPECT_EQ(Le32(zip, l), 0x04034B50u) << r.name;
        h.versionNeeded = Le16(zip, l + 4);
        h.flags = Le16(zip, l + 6);
        h.method = Le16(zip, l + 8);
        h.dosTime = Le16(zip, l + 10);
        h.dosDate = Le16(zip, l + 12);
        h.crc = Le32(zip, l + 14);
        h.compressedSize = Le32(zip, l + 18);
        h.uncompressedSize = Le32(zip, l + 22);
        const std::uint16_t localNameLength = Le16(zip, l + 26);
        const std::uint16_t localExtraLength = Le16(zip, l + 28);
        h.name = zip.substr(l + 30, localNameLength);
        h.extra = zip.substr(l + 30 + localNameLength, localExtraLength);
        h.dataOffset = l + 30 + localNameLength + localExtraLength;
        r.after = zip.substr(h.dataOffset + r.compressedSize, 16);
        out.push_back(r);
    }
    return out;
}

// Decrypts the 12-byte header and the data of an encrypted entry.
inline std::string Decrypt(const std::string& encrypted, const std::string& password)
{
    std::uint32_t keys[3] = {0x12345678u, 0x23456789u, 0x34567890u};
    const z_crc_t* table = get_crc_table();
    auto crcByte = [&](std::uint32_t crc, std::uint8_t b) {
        return static_cast<std::uint32_t>(table[(crc ^ b) & 0xFF] ^ (crc >> 8));
    };
    auto update = [&](std::uint8_t plain) {
        keys[0] = crcByte(keys[0], plain);
        keys[1] = (keys[1] + (keys[0] & 0xFF)) * 134775813u + 1;
        keys[2] = crcByte(keys[2], static_cast<std::uint8_t>(keys[1] >> 24));
    };
    for (unsigned char c : password)
        update(c);
    std::string plain(encrypted.size(), '\0');
    for (std::size_t i = 0; i < encrypted.size(); ++i) {
        const std::uint32_t t = (keys[2] & 0xFFFF) | 2;
        const auto p =
            static_cast<std::uint8_t>(static_cast<std::uint8_t>(encrypted[i]) ^ ((t * (t ^ 1)) >> 8));
        plain[i] = static_cast<char>(p);
        update(p);
    }
    return plain;
}

// Inflates a raw deflate stream; the stream must end exactly at its end.
inline std::string Inflate(const std::string& raw)
{
    z_stream zs{};
    EXPECT_EQ(inflateInit2(&zs, -15), Z_OK);
    std::string out;
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data()));
    zs.avail_in = static_cast<uInt>(raw.size());
    int rc = Z_OK;
    char buffer[16384];
    while (rc == Z_OK) {
        zs.next_out = reinterpret_cast<Bytef*>(buffer);
        zs.avail_out = sizeof buffer;
        rc = inflate(&zs, Z_NO_FLUSH);
        out.append(buffer, sizeof buffer - zs.avail_out);
    }
    EXPECT_EQ(rc, Z_STREAM_END);
    EXPECT_EQ(zs.avail_in, 0u);
    inflateEnd(&zs);
    return out;
}

// The entry's data as stored (after the encryption header, decrypted when a
// password is given), then inflated when the entry is deflated.
inline std::string EntryContent(const std::string& zip, const CentralRecord& r,
                                const std::string& password = "")
{
    std::string data = zip.substr(r.local.dataOffset, r.compressedSize);
    if (r.flags & 1)
        data = Decrypt(data, password).substr(12);
    return r.method == 8 ? Inflate(data) : data;
}

inline int RunShell(const std::string& command)
{
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace ziptest
