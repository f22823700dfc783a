// The site archive writer: a PKWARE ZIP file (32-bit sizes and offsets, no
// ZIP64) whose entries are deflated at level 8 or stored, each carrying an
// Info-ZIP "UT" timestamp field and, when a password is given, encrypted with
// the traditional PKWARE cipher. The packing step of the build is its only
// user (one handle, one thread); the web server program reads what it writes,
// so the byte layout is an external interface and must not drift.
//
// Calling order: ZipWriterOpen, optionally ZipWriterSetThreads, any number of
// ZipWriterAddEntry, ZipWriterFinish once. Entries appear in the order of the
// successful adds.
//
// With more than one thread, entries are compressed and encrypted on a pool of
// workers while one writer thread writes them in the order they were added,
// with the same headers and contents as on one thread. A deflated file larger
// than 4 MiB is packed in 1 MiB segments on several workers at once, joined
// into one deflate stream (a few bytes longer than one thread's). An add then
// returns once its entry is queued: failures found in its arguments (codes 2,
// 9, 18) still come back from that add, but a file source is opened by the
// worker that packs it, so a failure while opening, reading, packing or
// writing comes back from a later call, which ZipWriterFailedSource then
// names. The entries queued after a failed one are never written, so the
// archive ends as it would on one thread for a caller that stops at its first
// failure, and every later add returns that failure.
//
// A file source is only opened when it is a regular file (a named pipe or a
// device is refused with 1), and is packed from one reading of its bytes: a
// file written to while it is packed gives an entry whose data match its
// CRC-32, or fails with 17.
#pragma once

#include <cstdint>

// The state behind a handle; opaque to callers.
struct ZipWriter;

// Source kinds of ZipWriterAddEntry, plus ZIP_WIDE_NAMES.
enum : unsigned int {
    ZIP_SOURCE_FILE = 2,   // source: path of a file; source length ignored
    ZIP_SOURCE_MEMORY = 4, // source: a buffer; source length: its size, not 0
    ZIP_SOURCE_FOLDER = 8, // source and source length ignored
    // The entry name and a source path are wide text (const wchar_t*), turned
    // into bytes by platform::ToPathBytes (so a name read from the disk keeps
    // its exact bytes); without it they are ANSI text (const char*, UTF-8
    // here) taken as they are.
    ZIP_WIDE_NAMES = 0x10,
    // The entry name is already "/"-separated: a backslash in it is part of
    // a file name (as Linux allows) and is stored as it stands. Without it,
    // every backslash becomes "/".
    ZIP_SLASH_NAMES = 0x20,
};

// Results of the three operations.
enum : int {
    ZIP_OK = 0,
    ZIP_ERROR_CREATE = 1,   // archive not created; source not opened or not queried
    ZIP_ERROR_MEMORY = 2,   // working memory could not be had
    ZIP_ERROR_WRITE = 3,    // writing the archive failed or was short
    ZIP_ERROR_READ = 7,     // reading a source file failed
    ZIP_ERROR_ARGUMENT = 9, // bad handle, missing source, empty or over-long name
    ZIP_ERROR_SEEK = 16,    // seeking back to rewrite a local header failed
    // A file source ended before the size it had when opened, or (stored and
    // encrypted) grew past it while read.
    ZIP_ERROR_LENGTH_CHANGED = 17,
    // The archive would exceed what the format holds without ZIP64: a size or
    // offset at or above 4 GiB. Nothing corrupt is written; the entry (or,
    // from ZipWriterFinish, the directory) is refused.
    ZIP_ERROR_TOO_LARGE = 18,
    // The archive holds 65535 entries, all the format can count without
    // ZIP64; the entry is refused and nothing is written for it.
    ZIP_ERROR_TOO_MANY_ENTRIES = 19,
};

// Names longer than this in UTF-8 bytes, terminator included, are refused.
constexpr unsigned int kZipMaxNameBytes = 260;

// Creates (or replaces) the archive file. password: ANSI text, or null; null
// or empty means no encryption. On failure *handle is null and nothing stays
// allocated.
int ZipWriterOpen(const wchar_t* archivePath, const char* password, ZipWriter** handle);

// The number of threads that pack entries: 1 packs each entry inside its
// ZipWriterAddEntry on the calling thread; 0 (the default) one per core. Only
// before the first add; 9 otherwise.
int ZipWriterSetThreads(ZipWriter* handle, unsigned int threads);

// Appends one entry. flags: one ZIP_SOURCE_* kind, usually with ZIP_WIDE_NAMES.
// A file source without a name uses its path as the name.
int ZipWriterAddEntry(ZipWriter* handle, const void* entryName, const void* source,
                      std::uint32_t sourceLength, unsigned int flags);

// Waits until every queued entry is written. The failure of a queued entry
// (named by ZipWriterFailedSource), else 0.
int ZipWriterFlush(ZipWriter* handle);

// The source of the entry that the last failure returned belongs to: a file
// source's path, else the entry name; empty when none failed. Valid until the
// next call on the handle.
const wchar_t* ZipWriterFailedSource(ZipWriter* handle);

// Waits for the queued entries, writes the central directory (unless an error
// is pending, which is then returned), closes the file and frees the handle.
// A failure of a queued entry that no call has returned yet is returned here.
// On success, *archiveCrc (when given) is the CRC-32 of the whole archive file,
// computed while it was written: the value CMyExeFileCRC::AppendFileCrc would
// read back from the file.
int ZipWriterFinish(ZipWriter* handle, std::uint32_t* archiveCrc = nullptr);
