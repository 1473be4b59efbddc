#pragma once
// cFile: the engine's general file reader (plain or overlapped, whole or in pieces, "LZS" unpacking,
// single archive entries), and the small file queries.
//
// Every load is told the capacity of its destination. A load fails (0) and leaves the destination
// untouched when the file is missing, reads short, or its result would not fit.
#include <memory>
#include <vector>

#include "core/types.h"
#include "platform/os/file.h"

struct cPacEntry;
struct cPacInfo;

// Owns a kernel handle and closes it.
struct cHandleCloser {
    void operator()(pf::KernelObject* handle) const {
        if (pf::is_valid_handle(handle)) pf::CloseHandle(handle);
    }
};
using cOwnedHandle = std::unique_ptr<pf::KernelObject, cHandleCloser>;

// True where the system offers overlapped file reads: version 5.0 or 5.1 (the layer reports 5.1).
bool overlapped_reads_offered();

class cFile {
public:
    cFile();
    ~cFile();
    cFile(const cFile&) = delete;
    cFile& operator=(const cFile&) = delete;

    void SetOverlapped(u8 on);
    // Pieces of `size` bytes, at least 1024, when on.
    void SetChunkRead(u8 on, u32 size);
    bool IsOverlapped() const { return m_overlapped != 0; }
    u32 PieceSize() const { return m_piece_size; }

    bool Open(const char* path);
    // Reads `count` bytes at `offset` of the open file. Returns the bytes read, 0 on failure.
    u32 ReadAt(void* buffer, u32 offset, u32 count);
    u32 WaitRead();
    bool Close();
    bool CloseFile() { return Close(); }

    // The whole file, unpacked when it is "LZS" data.
    u32 LoadFile(const char* path, void* buffer, u32 capacity);
    // `size` bytes at `offset` (size 0: up to the end of the file), unpacked when "LZS" data.
    u32 LoadFileAt(const char* path, void* buffer, u32 capacity, u32 offset, u32 size);

    // Archive entries. OpenPacEntry leaves the data file open for ReadPacData.
    bool OpenPacEntry(const cPacInfo* pac, const char* name, u32* size, u32* offset);
    u32 ReadPacData(void* buffer, u32 capacity, u32 offset, u32 size);
    u32 LoadPacData(const cPacInfo* pac, const char* name, void* buffer, u32 capacity);
    // The entry's bytes, unpacked, into a vector that grows to fit. False on any failure.
    bool LoadPacData(const cPacInfo* pac, const char* name, std::vector<u8>& out);
    u32 GetPacDataSize(const cPacInfo* pac, const char* name);
    // A copy of the entry whose offset is the position in the data file; all zero when missing.
    cPacEntry GetPacEntry(const cPacInfo* pac, const char* name);
    // Copies the entry's decoded bytes into a new file (replacing an old one).
    bool WriteTempFile(const cPacInfo* pac, const char* name, const char* file_name);
    bool SetPacInfo(cPacInfo* pac, const char* pac_path, const char* hed_path);
    bool FreePacInfo(cPacInfo* pac);

    // The reads behind the loaders: exactly `size` bytes at `offset` of the open file into `block`,
    // in pieces when chunked. False on any short read.
    bool ReadBlock(std::vector<u8>& block, u32 offset, u32 size);

private:
    u8 m_overlapped = 0;
    u8 m_chunked = 0;
    pf::OVERLAPPED m_ov{};
    pf::HANDLE m_file = nullptr;
    cOwnedHandle m_event;
    u32 m_flags = pf::FILE_ATTRIBUTE_NORMAL;
    u32 m_piece_size = 32768;
    bool m_read_pending = false;
};

// Places a read block into `buffer`: unpacked when it is "LZS" data, else copied. Returns the bytes
// placed, or 0 (the buffer untouched) when they would not fit in `capacity`.
u32 place_block(const std::vector<u8>& block, void* buffer, u32 capacity);

u32 get_file_size(const char* path);
bool file_exists(const char* path);
pf::FILETIME get_file_time(const char* path);
