/*
 * Finds named entries in archives that consist of a data file and a separate index, and reads
 * them. SetPacInfo derives both paths from one prefix and has load_pac_index bring the whole index
 * into memory. LoadPacData then looks the name up, opens the data file for that one call, checks
 * the entry's range, reads it into a temporary block through ReadAt and hands the block to
 * place_block. The shared archive table has to be filled by open_resource_archives before names
 * can be found in it.
 */
#include "core/pac_archive.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "core/config.h"
#include "core/message_boxes.h"
#include "core/trace.h"
#include "platform/os/event.h"

cPacInfo g_pac_archives[5];

bool cPacEntry::NameEquals(const char* other) const {
    if (other == nullptr) return false;
    // A stored name may fill its whole field with no terminator, so its length is bounded by the
    // field size. Comparing lengths first keeps "ab" from matching "abc"; case matters.
    std::size_t length = strnlen(name, kPacNameSize);
    return std::strlen(other) == length && std::memcmp(name, other, length) == 0;
}

// Searches in index order, so the first of two equal names wins. The result points into the index
// and is valid only until that index is freed or loaded again.
const cPacEntry* cPacInfo::Find(const char* name) const {
    if (!entries || name == nullptr) return nullptr;
    for (u32 i = 0; i < count; ++i)
        if (entries[i].NameEquals(name)) return &entries[i];
    return nullptr;
}

// Changes *pac only after every check and the read have succeeded, so a failed load leaves an
// earlier index usable.
bool load_pac_index(cPacInfo* pac, const char* data_path, const char* hed_path) {
    if (pac == nullptr || data_path == nullptr || hed_path == nullptr) {
        trace("cFile::SetPacInfo : param is NULL");
        return false;
    }
    if (std::strlen(data_path) >= sizeof(pac->data_path)) {
        trace("cFile::SetPacInfo : path too long[%s]", data_path);
        return false;
    }
    u32 size = get_file_size(hed_path);
    if (size < kPacHeaderSize + sizeof(cPacEntry)) {
        trace("cFile::SetPacInfo : Load hed error");
        return false;
    }
    // The division drops an incomplete entry at the end: room for two and a half entries counts as
    // 2. Entries beyond the cap are ignored.
    u32 count = (size - kPacHeaderSize) / sizeof(cPacEntry);
    if (count > kPacMaxEntries) count = kPacMaxEntries;

    std::unique_ptr<cPacEntry[]> entries(new (std::nothrow) cPacEntry[count]);
    if (!entries) {
        trace("cFile : Create hed area error");
        return false;
    }
    // The index is stored plain: it is read raw, whatever its first name looks like.
    cFile file;
    std::vector<u8> block;
    bool ok = file.Open(hed_path) && file.ReadBlock(block, kPacHeaderSize, count * u32(sizeof(cPacEntry)));
    file.Close();
    if (!ok) {
        trace("cFile::SetPacInfo : Load hed error");
        return false;
    }
    std::memcpy(entries.get(), block.data(), block.size());
    pac->entries = std::move(entries);
    std::snprintf(pac->data_path, sizeof(pac->data_path), "%s", data_path);
    pac->count = static_cast<u16>(count);
    return true;
}

cPacReader::cPacReader() {
    if (!overlapped_reads_offered()) return;
    // Manual-reset and initially signalled: it stays signalled after a wait until it is reset. If
    // it cannot be created, the flag below becomes 0 and ReadAt uses plain reads.
    m_event.reset(pf::CreateEventA(nullptr, pf::TRUE, pf::TRUE, nullptr));
    m_overlapped_available = m_event ? 1 : 0;
}

cPacReader::~cPacReader() = default;

bool cPacReader::SetPacInfo(cPacInfo* pac, const char* prefix) {
    if (pac == nullptr || prefix == nullptr) {
        trace("cFile::SetPacInfo : param is NULL");
        return false;
    }
    char data_path[160];
    char hed_path[160];
    std::snprintf(data_path, sizeof(data_path), "%spac", prefix);
    std::snprintf(hed_path, sizeof(hed_path), "%shed", prefix);
    // Three letters and the terminator must fit in 160 bytes, so the longest prefix is 156. A
    // longer one has already been cut short above, but the cut paths are not used.
    if (std::strlen(prefix) + 3 >= sizeof(data_path)) {
        trace("cFile::SetPacInfo : path too long[%s]", prefix);
        return false;
    }
    return load_pac_index(pac, data_path, hed_path);
}

// Leaves data_path alone; with no entries Find returns null, which is enough to make the archive
// empty. A null pac counts as success.
bool cPacReader::FreePacInfo(cPacInfo* pac) {
    if (pac == nullptr) return true;
    pac->entries.reset();
    pac->count = 0;
    return true;
}

// Offsets count from the end of the archive header, which is added here. Returns the bytes read; 0
// stands for failure as well as for nothing read.
u32 cPacReader::ReadAt(pf::HANDLE file, void* buffer, u32 entry_offset, u32 count) {
    // Summed in 64 bits because a 32-bit sum could wrap to a small position. The end may be
    // exactly 4294967296, which puts the last byte at 0xFFFFFFFF.
    if (u64(entry_offset) + kPacHeaderSize + count > 0xFFFFFFFFu + u64(1)) return 0;
    u32 position = entry_offset + kPacHeaderSize;
    if (m_use_overlapped && m_overlapped_available) {
        // The flag says that the event has been used by a read, not that one is still running: it
        // stays set after the wait below.
        if (m_read_pending) pf::ResetEvent(m_event.get());
        m_overlapped = pf::OVERLAPPED{};
        m_overlapped.Offset = position;
        m_overlapped.hEvent = m_event.get();
        m_read_pending = true;
        // ERROR_IO_PENDING means the read has started and will finish later, so it goes on to the
        // wait.
        if (!pf::ReadFile(file, buffer, count, nullptr, &m_overlapped) &&
            pf::GetLastError() != pf::ERROR_IO_PENDING && pf::GetLastError() != pf::ERROR_HANDLE_EOF)
            return 0;
        pf::WaitForSingleObject(m_event.get(), pf::INFINITE);
        pf::DWORD read = 0;
        if (!pf::GetOverlappedResult(file, &m_overlapped, &read, pf::TRUE)) return 0;
        return read;
    }
    // Passing a high part makes the low part unsigned; without it, a position of 0x80000000 or
    // more would be taken as negative.
    pf::LONG high = 0;
    // 0xFFFFFFFF is also a legal position, so the last error decides whether the call failed.
    if (pf::SetFilePointer(file, static_cast<pf::LONG>(position), &high, pf::FILE_BEGIN) ==
            pf::INVALID_SET_FILE_POINTER &&
        pf::GetLastError() != pf::ERROR_SUCCESS)
        return 0;
    pf::DWORD read = 0;
    if (!pf::ReadFile(file, buffer, count, &read, nullptr)) return 0;
    return read;
}

u32 cPacReader::LoadPacData(const cPacInfo* pac, const char* name, void* buffer, u32 capacity) {
    const cPacEntry* entry = pac != nullptr ? pac->Find(name) : nullptr;
    if (entry == nullptr || buffer == nullptr) return 0;

    // The same condition as in ReadAt: the handle must be opened in the mode in which it will be
    // read.
    bool overlapped = m_use_overlapped && m_overlapped_available;
    u32 flags = pf::FILE_ATTRIBUTE_NORMAL | (overlapped ? pf::FILE_FLAG_OVERLAPPED : 0);
    pf::HANDLE opened = pf::CreateFileA(pac->data_path, pf::GENERIC_READ, 0, nullptr, pf::OPEN_EXISTING, flags,
                                        nullptr);
    if (opened == pf::INVALID_HANDLE_VALUE) return 0;
    cOwnedHandle file(opened);

    pf::DWORD high = 0;
    pf::DWORD low = pf::GetFileSize(file.get(), &high);
    u64 file_size = (u64(high) << 32) | low;
    // Checked before the block is allocated, so a damaged index cannot ask for more memory than
    // the archive has bytes.
    u64 end = u64(kPacHeaderSize) + entry->offset + entry->size;
    if (end > file_size || end > 0xFFFFFFFFu + u64(1)) {
        trace("cPacReader::LoadPacData : %s runs past the end of %s", name, pac->data_path);
        return 0;
    }

    std::vector<u8> block;
    try {
        block.resize(entry->size);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    u32 done = 0;
    while (done < entry->size) {
        u32 want = entry->size - done;
        // In chunked mode an entry of 150000 bytes is read as 65535, 65535 and 18930.
        if (m_chunked && want > 65535) want = 65535;
        u32 got = ReadAt(file.get(), block.data() + done, entry->offset + done, want);
        // A short read fails the whole load, and the caller's buffer has not been touched yet.
        if (got != want) return 0;
        done += got;
    }
    // The archive was opened without sharing, so it is closed before the block is processed to let
    // others open it sooner.
    file.reset();
    return place_block(block, buffer, capacity);
}

bool open_resource_archives(const char* tak_prefix, const char* vis_prefix, const char* sound_prefix,
                            const char* se_prefix, const char* voice_prefix) {
    struct cStep {
        int archive;
        const char* prefix;
        const char* message;
    };
    const cStep steps[] = {
        {kPacScript, tak_prefix, "スクリプト情報(%s)の読み込みに失敗しました"},
        {kPacVisual, vis_prefix, "ビジュアル情報(%s)の読み込みに失敗しました"},
        {kPacMusic, sound_prefix, "ストリーム情報(%s)の読み込みみ失敗しました"},
        {kPacSoundEffect, se_prefix, "SE情報(%s)の読み込みに失敗しました"},
        {kPacVoice, voice_prefix, "VOICE情報(%s)の読み込みに失敗しました"},
    };
    // Stops at the first archive that fails and shows its message with the prefix filled in.
    // Archives loaded before it stay loaded until close_resource_archives.
    for (const cStep& step : steps) {
        if (cPacReader::SetPacInfo(&g_pac_archives[step.archive], step.prefix)) continue;
        char text[512];
        // SetPacInfo refuses a null prefix, so that case arrives here and must not reach the %s.
        std::snprintf(text, sizeof(text), step.message, step.prefix != nullptr ? step.prefix : "");
        error_box(text);
        return false;
    }
    return true;
}

bool open_resource_archives() {
    if (g_config == nullptr) {
        trace("open_resource_archives : no configuration");
        return false;
    }
    return open_resource_archives(g_config->GetTakPath(), g_config->GetVisPath(), g_config->GetSoundPath(),
                                  g_config->GetSePath(), g_config->GetVoicePath());
}

// Works after a partial open too, since freeing an archive that holds no index changes nothing.
void close_resource_archives() {
    cFile file;
    for (int archive : {kPacScript, kPacVisual, kPacMusic, kPacSoundEffect, kPacVoice})
        file.FreePacInfo(&g_pac_archives[archive]);
}
