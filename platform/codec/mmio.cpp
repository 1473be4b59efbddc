#include "platform/codec/mmio.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/os/path.h"

namespace pf {

struct MmioFile {
    std::FILE* stream = nullptr;
    ~MmioFile() {
        if (stream != nullptr) std::fclose(stream);
    }
};

namespace {

UINT open_error(int error, const std::string& path) {
    switch (error) {
    case ENOENT: {
        // A missing file in an existing folder is reported as Windows does: as the unknown error.
        std::error_code ec;
        const std::filesystem::path parent = std::filesystem::path(path).parent_path();
        const bool folder = parent.empty() || std::filesystem::is_directory(parent, ec);
        return folder ? MMIOERR_FILENOTFOUND : MMIOERR_PATHNOTFOUND;
    }
    case ENOTDIR: return MMIOERR_PATHNOTFOUND;
    case EACCES:
    case EPERM: return MMIOERR_ACCESSDENIED;
    case EMFILE:
    case ENFILE: return MMIOERR_TOOMANYOPENFILES;
    default: return MMIOERR_INVALIDFILE;
    }
}

bool read_exact(HMMIO file, void* out, long count) {
    return std::fread(out, 1, static_cast<std::size_t>(count), file->stream) == static_cast<std::size_t>(count);
}

bool read_u32(HMMIO file, DWORD* value) {
    BYTE b[4];
    if (!read_exact(file, b, 4)) return false;
    *value = DWORD(b[0]) | (DWORD(b[1]) << 8) | (DWORD(b[2]) << 16) | (DWORD(b[3]) << 24);
    return true;
}

// Reads the chunk header at the current position into `ck`; false at the end or past `limit`.
bool read_header(HMMIO file, MMCKINFO* ck, long long limit) {
    const long start = std::ftell(file->stream);
    if (start < 0 || start + 8 > limit) return false;
    DWORD id = 0, size = 0;
    if (!read_u32(file, &id) || !read_u32(file, &size)) return false;
    ck->ckid = id;
    ck->cksize = size;
    ck->fccType = 0;
    ck->dwDataOffset = static_cast<DWORD>(start + 8);
    ck->dwFlags = 0;
    if (id == FOURCC_RIFF || id == FOURCC_LIST) {
        if (size < 4 || start + 12 > limit || !read_u32(file, &ck->fccType)) return false;
    }
    return true;
}

}  // namespace

HMMIO mmioOpenA(const char* name, MMIOINFO* info, DWORD flags) {
    if (info != nullptr) info->wErrorRet = 0;
    if (name == nullptr || flags != MMIO_READ) {
        if (info != nullptr) info->wErrorRet = MMIOERR_INVALIDFILE;
        return nullptr;
    }
    const std::string path = fs::native_path(name);
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        if (info != nullptr) info->wErrorRet = MMIOERR_ACCESSDENIED;
        return nullptr;
    }
    std::FILE* stream = std::fopen(path.c_str(), "rb");
    if (stream == nullptr) {
        if (info != nullptr) info->wErrorRet = open_error(errno, path);
        return nullptr;
    }
    auto* file = new MmioFile;
    file->stream = stream;
    return file;
}

LONG mmioSeek(HMMIO file, LONG offset, int origin) {
    if (file == nullptr) return -1;
    if (std::fseek(file->stream, offset, origin) != 0) return -1;
    const long at = std::ftell(file->stream);
    return at < 0 || at > 0x7FFFFFFF ? -1 : static_cast<LONG>(at);
}

LONG mmioRead(HMMIO file, char* buffer, LONG count) {
    if (file == nullptr || count < 0 || (buffer == nullptr && count > 0)) return -1;
    const std::size_t got = std::fread(buffer, 1, static_cast<std::size_t>(count), file->stream);
    if (got < static_cast<std::size_t>(count) && std::ferror(file->stream)) return -1;
    return static_cast<LONG>(got);
}

MMRESULT mmioDescend(HMMIO file, MMCKINFO* ck, const MMCKINFO* parent, UINT flags) {
    if (file == nullptr) return MMSYSERR_INVALHANDLE;
    if (ck == nullptr) return MMSYSERR_INVALPARAM;
    const long long limit = parent != nullptr ? (long long)parent->dwDataOffset + parent->cksize : (1LL << 62);
    const FOURCC want_id = (flags & MMIO_FINDRIFF) ? FOURCC_RIFF : (flags & MMIO_FINDLIST) ? FOURCC_LIST : ck->ckid;
    const FOURCC want_type = ck->fccType;
    const bool find = (flags & (MMIO_FINDCHUNK | MMIO_FINDRIFF | MMIO_FINDLIST)) != 0;
    for (;;) {
        MMCKINFO found{};
        if (!read_header(file, &found, limit)) return MMIOERR_CHUNKNOTFOUND;
        const bool typed = found.ckid == FOURCC_RIFF || found.ckid == FOURCC_LIST;
        if (!find || (found.ckid == want_id && (!typed || !(flags & (MMIO_FINDRIFF | MMIO_FINDLIST)) ||
                                                found.fccType == want_type))) {
            *ck = found;
            return MMSYSERR_NOERROR;
        }
        const long long next = (long long)found.dwDataOffset + found.cksize + (found.cksize & 1);
        if (next > limit || std::fseek(file->stream, static_cast<long>(next), SEEK_SET) != 0) {
            return MMIOERR_CHUNKNOTFOUND;
        }
    }
}

MMRESULT mmioAscend(HMMIO file, MMCKINFO* ck, UINT flags) {
    if (file == nullptr) return MMSYSERR_INVALHANDLE;
    if (ck == nullptr) return MMSYSERR_INVALPARAM;
    const long long end = (long long)ck->dwDataOffset + ck->cksize + (ck->cksize & 1);
    if (end > 0x7FFFFFFF || std::fseek(file->stream, static_cast<long>(end), SEEK_SET) != 0) {
        return MMIOERR_CANNOTSEEK;
    }
    return MMSYSERR_NOERROR;
}

MMRESULT mmioClose(HMMIO file, UINT flags) {
    if (file == nullptr) return MMSYSERR_INVALHANDLE;
    delete file;
    return MMSYSERR_NOERROR;
}

}  // namespace pf
