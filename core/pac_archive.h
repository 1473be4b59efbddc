#pragma once
// The five resource archives: an index "<prefix>hed" and a data file "<prefix>pac" each.
//
// Index: 16 header bytes that are never read, then 32-byte entries (`cPacEntry`), at most 65535.
// Data: 16 header bytes, then each entry's bytes at 16 + offset, plain or "LZS" packed.
#include <memory>

#include "core/file.h"
#include "core/types.h"
#include "platform/os/file.h"

inline constexpr u32 kPacHeaderSize = 16;
inline constexpr u32 kPacNameSize = 16;
inline constexpr u32 kPacMaxEntries = 65535;

// One index entry, the same 32 bytes in the file and in memory.
struct cPacEntry {
    char name[kPacNameSize];  // NUL-terminated within the 16 bytes, compared case-sensitively
    u32 offset;               // from byte 16 of the data file
    u32 size;                 // stored size (the packed size for "LZS" data)
    u32 decoded_length;       // decoded sample length of a voice, in bytes
    u32 spare;

    // Exact comparison that never reads past the 16 name bytes.
    bool NameEquals(const char* other) const;
};
static_assert(sizeof(cPacEntry) == 32);

// One opened archive. Its table is read-only while the archives are open and shared by all threads.
struct cPacInfo {
    std::unique_ptr<cPacEntry[]> entries;
    char data_path[128] = {};
    u16 count = 0;

    // The first entry of that name in index order, or null.
    const cPacEntry* Find(const char* name) const;
};

// The archives in the order the engine keeps them.
enum : int { kPacScript = 0, kPacSoundEffect = 1, kPacMusic = 2, kPacVisual = 3, kPacVoice = 4 };
extern cPacInfo g_pac_archives[5];

// Reads index entries from an open index file at offset 16 into `pac`, without LZS detection (the
// index is stored plain). Refuses indexes shorter than one entry; keeps the first 65535 entries.
// Used by both SetPacInfo routines.
bool load_pac_index(cPacInfo* pac, const char* data_path, const char* hed_path);

class cPacReader {
public:
    cPacReader();
    ~cPacReader();
    cPacReader(const cPacReader&) = delete;
    cPacReader& operator=(const cPacReader&) = delete;

    void SetOverlapped(u8 on) { m_use_overlapped = on; }
    void SetChunked(u8 on) { m_chunked = on; }

    // Opens the archive of `prefix` (prefix + "hed", prefix + "pac") into `pac`.
    static bool SetPacInfo(cPacInfo* pac, const char* prefix);
    static bool FreePacInfo(cPacInfo* pac);

    // Reads `count` bytes of the data file at entry offset + 16. Returns the bytes read, 0 on failure.
    u32 ReadAt(pf::HANDLE file, void* buffer, u32 entry_offset, u32 count);

    // Loads the named entry (unpacked when it is "LZS" data) into `buffer`. Returns the bytes placed
    // there, or 0, leaving the buffer untouched, when the entry is missing, runs past the end of the
    // data file, reads short, or would not fit in `capacity`.
    u32 LoadPacData(const cPacInfo* pac, const char* name, void* buffer, u32 capacity);

private:
    pf::OVERLAPPED m_overlapped{};
    cOwnedHandle m_event;
    u8 m_overlapped_available = 0;
    u8 m_use_overlapped = 0;
    u8 m_chunked = 0;
    bool m_read_pending = false;
};

// Opens the five archives at start-up in the order script, pictures, music, sound effects, voices,
// stopping at the first that fails: that one is reported through error_box with its own prefix.
bool open_resource_archives(const char* tak_prefix, const char* vis_prefix, const char* sound_prefix,
                            const char* se_prefix, const char* voice_prefix);
// The same with the install prefixes of the configuration.
bool open_resource_archives();
void close_resource_archives();
