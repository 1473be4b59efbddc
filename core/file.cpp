/*
 * Reads whole files, byte ranges and archive entries into memory and unpacks "LZS" data on the way
 * out. Each load opens the file, has ReadBlock gather the raw bytes into a temporary vector
 * through ReadAt, closes the file, and only then copies or decodes to the caller. The object holds
 * one open file at a time, so starting another load closes the previous one. The read mode must be
 * chosen before the file is opened, because the handle's flags are fixed at that moment.
 */
#include "core/file.h"

#include <cstring>
#include <new>

#include "core/lzs.h"
#include "core/pac_archive.h"
#include "core/trace.h"
#include "platform/os/event.h"
#include "platform/os/system.h"

namespace {

constexpr u32 kMinPieceSize = 1024;
constexpr u32 kPlainFlags = pf::FILE_ATTRIBUTE_NORMAL;
constexpr u32 kOverlappedFlags = pf::FILE_ATTRIBUTE_NORMAL | pf::FILE_FLAG_OVERLAPPED;

bool resize_block(std::vector<u8>& block, std::size_t size) {
    try {
        block.resize(size);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// The share mode is 0, so the open fails while another handle to the file is open, and nobody else
// can open it until this handle is closed.
pf::HANDLE open_for_reading(const char* path, u32 flags) {
    return pf::CreateFileA(path, pf::GENERIC_READ, 0, nullptr, pf::OPEN_EXISTING, flags, nullptr);
}

// The entry's stretch of the data file, checked against the file's size.
bool entry_fits(pf::HANDLE file, u32 offset, u32 size) {
    pf::DWORD high = 0;
    // 0xFFFFFFFF is both the error value and a possible low half of a real size, so only
    // GetLastError tells them apart.
    pf::DWORD low = pf::GetFileSize(file, &high);
    if (low == pf::INVALID_FILE_SIZE && pf::GetLastError() != pf::ERROR_SUCCESS) return false;
    u64 file_size = (u64(high) << 32) | low;
    // Entry offsets count from the end of the archive header. The sum is made in 64 bits so that a
    // damaged index with a huge offset or size cannot wrap round to a small, acceptable end.
    u64 end = u64(kPacHeaderSize) + offset + size;
    return end <= file_size && end <= 0xFFFFFFFFu + u64(1);
}

}  // namespace

bool overlapped_reads_offered() {
    pf::OSVERSIONINFOA info{};
    // GetVersionExA fails unless the structure's size is filled in first.
    info.dwOSVersionInfoSize = sizeof(info);
    if (!pf::GetVersionExA(&info)) return false;
    return info.dwMajorVersion == 5 && (info.dwMinorVersion == 0 || info.dwMinorVersion == 1);
}

// Both size checks come before any write. The decoded size stays in 64 bits for its comparison, so
// it is not truncated into something that seems to fit. An empty block also gives 0, so the result
// alone does not separate it from a failure.
u32 place_block(const std::vector<u8>& block, void* buffer, u32 capacity) {
    u32 size = static_cast<u32>(block.size());
    if (buffer == nullptr) return 0;
    if (lzs_is_packed(block.data(), size)) {
        u64 decoded = lzs_decoded_size(block.data(), size);
        if (decoded > capacity) {
            trace("lzs_decode : %llu bytes do not fit in %u", static_cast<unsigned long long>(decoded), capacity);
            return 0;
        }
        return lzs_decode(block.data(), size, static_cast<u8*>(buffer), capacity);
    }
    if (size > capacity) {
        trace("cFile : %u bytes do not fit in %u", size, capacity);
        return 0;
    }
    if (size > 0) std::memcpy(buffer, block.data(), size);  // an empty entry has no data pointer
    return size;
}

cFile::cFile() { SetOverlapped(1); }

cFile::~cFile() { Close(); }

// Call this with no file open: m_flags takes effect at the next Open, while m_overlapped changes
// the path taken by ReadAt at once. If the system or the event creation refuses, the object falls
// back to plain reads without reporting it; IsOverlapped tells which mode was set.
void cFile::SetOverlapped(u8 on) {
    if (on && overlapped_reads_offered()) {
        // Manual reset, so the wait in WaitRead does not consume the signal before
        // GetOverlappedResult looks at it. It starts signalled, so a wait before the first read
        // does not block.
        if (!m_event) m_event.reset(pf::CreateEventA(nullptr, pf::TRUE, pf::TRUE, nullptr));
        if (m_event) {
            m_overlapped = 1;
            m_flags = kOverlappedFlags;
            return;
        }
    }
    m_overlapped = 0;
    m_flags = kPlainFlags;
    if (!on) {
        m_event.reset();
        m_read_pending = false;
    }
}

// With `on` set, a size of 100 becomes 1024. The minimum also keeps out a piece size of 0, which
// would make ReadBlock ask for nothing and fail.
void cFile::SetChunkRead(u8 on, u32 size) {
    m_chunked = on;
    m_piece_size = on && size < kMinPieceSize ? kMinPieceSize : size;
}

// The old file is closed first, so a failed Open leaves no file open. A closed file is nullptr in
// m_file, which is why INVALID_HANDLE_VALUE is never stored there.
bool cFile::Open(const char* path) {
    Close();
    if (path == nullptr) return false;
    pf::HANDLE file = open_for_reading(path, m_flags);
    if (file == pf::INVALID_HANDLE_VALUE) return false;
    m_file = file;
    return true;
}

u32 cFile::ReadAt(void* buffer, u32 offset, u32 count) {
    if (m_file == nullptr) return 0;
    if (!m_overlapped) {
        pf::LONG high = 0;  // offsets past 2 GB are not negative distances
        if (pf::SetFilePointer(m_file, static_cast<pf::LONG>(offset), &high, pf::FILE_BEGIN) ==
                pf::INVALID_SET_FILE_POINTER &&
            pf::GetLastError() != pf::ERROR_SUCCESS)
            return 0;
        pf::DWORD read = 0;
        if (!pf::ReadFile(m_file, buffer, count, &read, nullptr)) return 0;
        return read;
    }
    if (m_read_pending) pf::ResetEvent(m_event.get());
    // An overlapped read takes its position from this structure, not from the file pointer. It is
    // a member because the system writes to it until the read ends.
    m_ov = pf::OVERLAPPED{};
    m_ov.Offset = offset;
    m_ov.hEvent = m_event.get();
    m_read_pending = true;
    // ERROR_IO_PENDING is the normal answer for a read still under way. WaitRead then blocks until
    // it ends, so the buffer is no longer in use when ReadAt returns.
    if (!pf::ReadFile(m_file, buffer, count, nullptr, &m_ov) && pf::GetLastError() != pf::ERROR_IO_PENDING &&
        pf::GetLastError() != pf::ERROR_HANDLE_EOF)
        return 0;
    return WaitRead();
}

u32 cFile::WaitRead() {
    if (!m_overlapped || m_file == nullptr || !m_event) return 0;
    pf::WaitForSingleObject(m_event.get(), pf::INFINITE);
    pf::DWORD read = 0;
    if (!pf::GetOverlappedResult(m_file, &m_ov, &read, pf::TRUE)) return 0;
    return read;
}

bool cFile::Close() {
    if (m_file != nullptr) pf::CloseHandle(m_file);
    m_file = nullptr;
    return true;
}

// With 32768-byte pieces, a size of 70000 is read as 32768, 32768 and 4464 bytes; unchunked, it is
// requested in one go. A read that returns fewer bytes than asked just moves `done` forward, and
// only 0 ends the loop as a failure. After a failure the block may be partly filled and must not
// be used.
bool cFile::ReadBlock(std::vector<u8>& block, u32 offset, u32 size) {
    if (!resize_block(block, size)) return false;
    if (u64(offset) + size > 0xFFFFFFFFu + u64(1)) return false;
    u32 done = 0;
    while (done < size) {
        u32 want = size - done;
        if (m_chunked && want > m_piece_size) want = m_piece_size;
        u32 got = ReadAt(block.data() + done, offset + done, want);
        if (got == 0) return false;
        done += got;
    }
    return true;
}

u32 cFile::LoadFile(const char* path, void* buffer, u32 capacity) {
    return LoadFileAt(path, buffer, capacity, 0, 0);
}

u32 cFile::LoadFileAt(const char* path, void* buffer, u32 capacity, u32 offset, u32 size) {
    if (!Open(path)) return 0;
    if (size == 0) {
        pf::DWORD high = 0;
        pf::DWORD low = pf::GetFileSize(m_file, &high);
        // An offset at or past the end fails here, and so does an empty file. Files of 4 GB or
        // more are refused when the size is left to be worked out.
        if ((low == pf::INVALID_FILE_SIZE && pf::GetLastError() != pf::ERROR_SUCCESS) || high != 0 ||
            low <= offset) {
            Close();
            return 0;
        }
        size = low - offset;
    }
    std::vector<u8> block;
    bool ok = ReadBlock(block, offset, size);
    Close();
    if (!ok) return 0;
    return place_block(block, buffer, capacity);
}

// The outputs are written only on success, and either pointer may be null. The offset handed back
// excludes the archive header, as ReadPacData expects.
bool cFile::OpenPacEntry(const cPacInfo* pac, const char* name, u32* size, u32* offset) {
    if (pac == nullptr || !pac->entries) {
        trace("cFile::LoadPacData : pac data is NULL[%s]", pac != nullptr ? pac->data_path : "");
        return false;
    }
    Close();
    const cPacEntry* entry = pac->Find(name);
    if (entry == nullptr) return false;
    if (!Open(pac->data_path)) return false;
    if (!entry_fits(m_file, entry->offset, entry->size)) {
        trace("cFile::LoadPacData : entry past the end of %s", pac->data_path);
        Close();
        return false;
    }
    if (size != nullptr) *size = entry->size;
    if (offset != nullptr) *offset = entry->offset;
    return true;
}

// Adds the header size to the offset itself. The file stays open after a successful read, so more
// reads can follow one OpenPacEntry; a failed read closes it.
u32 cFile::ReadPacData(void* buffer, u32 capacity, u32 offset, u32 size) {
    if (u64(offset) + kPacHeaderSize > 0xFFFFFFFFu) return 0;
    std::vector<u8> block;
    if (!ReadBlock(block, offset + kPacHeaderSize, size)) {
        Close();
        return 0;
    }
    return place_block(block, buffer, capacity);
}

u32 cFile::LoadPacData(const cPacInfo* pac, const char* name, void* buffer, u32 capacity) {
    u32 size = 0;
    u32 offset = 0;
    if (!OpenPacEntry(pac, name, &size, &offset)) return 0;
    u32 placed = ReadPacData(buffer, capacity, offset, size);
    Close();
    return placed;
}

bool cFile::LoadPacData(const cPacInfo* pac, const char* name, std::vector<u8>& out) {
    u32 size = 0;
    u32 offset = 0;
    if (!OpenPacEntry(pac, name, &size, &offset)) return false;
    std::vector<u8> block;
    bool ok = ReadBlock(block, offset + kPacHeaderSize, size);
    Close();
    if (!ok) return false;
    if (!lzs_is_packed(block.data(), size)) {
        // Data that is not packed is handed over by moving the vector, without a second copy.
        out = std::move(block);
        return true;
    }
    u64 decoded = lzs_decoded_size(block.data(), size);
    if (decoded > 0xFFFFFFFFu || !resize_block(out, static_cast<std::size_t>(decoded))) return false;
    lzs_decode(block.data(), size, out.data(), static_cast<u32>(decoded));
    return true;
}

// Gives the size stored in the archive, which for "LZS" data is not the decoded size and so not
// the capacity a load needs. The data file is opened only to see that it can be, and any file this
// object had open is closed.
u32 cFile::GetPacDataSize(const cPacInfo* pac, const char* name) {
    if (pac == nullptr || !pac->entries) {
        trace("cFile::LoadPacData : pac data is NULL[%s]", pac != nullptr ? pac->data_path : "");
        return 0;
    }
    if (!Open(pac->data_path)) return 0;
    Close();
    const cPacEntry* entry = pac->Find(name);
    if (entry == nullptr) {
        trace("cFile::LoadPacData : Not pac number");
        return 0;
    }
    return entry->size;
}

// The returned offset already includes the header, so passing it to ReadPacData would add the
// header twice.
cPacEntry cFile::GetPacEntry(const cPacInfo* pac, const char* name) {
    cPacEntry copy{};
    const cPacEntry* entry = pac != nullptr ? pac->Find(name) : nullptr;
    if (entry == nullptr || u64(entry->offset) + kPacHeaderSize > 0xFFFFFFFFu) {
        trace("cFile::LoadPacData : Not pac number");
        return copy;
    }
    copy = *entry;
    copy.offset += kPacHeaderSize;
    return copy;
}

bool cFile::WriteTempFile(const cPacInfo* pac, const char* name, const char* file_name) {
    std::vector<u8> data;
    // A stored size of 0 is refused too, so an empty entry creates no file.
    if (GetPacDataSize(pac, name) == 0 || !LoadPacData(pac, name, data)) {
        trace("cFile::WriteTempFile : Get pac data error");
        return false;
    }
    pf::HANDLE out = pf::CreateFileA(file_name, pf::GENERIC_WRITE, pf::FILE_SHARE_WRITE, nullptr,
                                     pf::CREATE_ALWAYS, pf::FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == pf::INVALID_HANDLE_VALUE) {
        trace("cFile::WriteTempFile : Create file error[%s]", file_name != nullptr ? file_name : "");
        return false;
    }
    pf::DWORD written = 0;
    // WriteFile can succeed with fewer bytes than asked, so the count is compared as well.
    bool ok = pf::WriteFile(out, data.data(), static_cast<pf::DWORD>(data.size()), &written, nullptr) &&
              written == data.size();
    pf::CloseHandle(out);
    if (!ok) trace("cFile::WriteTempFile : write error");
    return ok;
}

bool cFile::SetPacInfo(cPacInfo* pac, const char* pac_path, const char* hed_path) {
    return load_pac_index(pac, pac_path, hed_path);
}

bool cFile::FreePacInfo(cPacInfo* pac) { return cPacReader::FreePacInfo(pac); }

// 0 stands for a missing or unopenable file as well as an empty one.
u32 get_file_size(const char* path) {
    if (path == nullptr) return 0;
    pf::HANDLE file = open_for_reading(path, kPlainFlags);
    if (file == pf::INVALID_HANDLE_VALUE) return 0;
    pf::DWORD high = 0;
    pf::DWORD size = pf::GetFileSize(file, &high);
    pf::CloseHandle(file);
    // A file of 4 GB or more has no u32 size.
    if (size == pf::INVALID_FILE_SIZE || high != 0) return 0;
    return size;
}

// Tests whether the file can be opened for reading, so one that another program holds open without
// sharing counts as absent.
bool file_exists(const char* path) {
    if (path == nullptr) return false;
    pf::HANDLE file = open_for_reading(path, kPlainFlags);
    if (file == pf::INVALID_HANDLE_VALUE) return false;
    pf::CloseHandle(file);
    return true;
}

// Gives the last write time, or all zero on failure.
pf::FILETIME get_file_time(const char* path) {
    pf::FILETIME time{};
    if (path == nullptr) return time;
    pf::HANDLE file = open_for_reading(path, kPlainFlags);
    if (file == pf::INVALID_HANDLE_VALUE) return time;
    if (!pf::GetFileTime(file, nullptr, nullptr, &time)) time = pf::FILETIME{};
    pf::CloseHandle(file);
    return time;
}
