#pragma once
// The multimedia file subset (mmio) the WAVE reader walks RIFF files with: open for reading, seek,
// read, and descending into and ascending out of chunks. Buffered reads over a C stream.
#include "platform/types.h"

namespace pf {

using MMRESULT = UINT;
using FOURCC = DWORD;

inline constexpr FOURCC mmioFOURCC(char a, char b, char c, char d) {
    return DWORD(BYTE(a)) | (DWORD(BYTE(b)) << 8) | (DWORD(BYTE(c)) << 16) | (DWORD(BYTE(d)) << 24);
}
inline constexpr FOURCC FOURCC_RIFF = mmioFOURCC('R', 'I', 'F', 'F');
inline constexpr FOURCC FOURCC_LIST = mmioFOURCC('L', 'I', 'S', 'T');

inline constexpr MMRESULT MMSYSERR_NOERROR = 0;
inline constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
inline constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
inline constexpr MMRESULT MMIOERR_FILENOTFOUND = 257;
inline constexpr MMRESULT MMIOERR_CANNOTREAD = 261;
inline constexpr MMRESULT MMIOERR_CANNOTSEEK = 263;
inline constexpr MMRESULT MMIOERR_CHUNKNOTFOUND = 265;
inline constexpr MMRESULT MMIOERR_PATHNOTFOUND = 267;
inline constexpr MMRESULT MMIOERR_ACCESSDENIED = 268;
inline constexpr MMRESULT MMIOERR_SHARINGVIOLATION = 269;
inline constexpr MMRESULT MMIOERR_NETWORKERROR = 270;
inline constexpr MMRESULT MMIOERR_TOOMANYOPENFILES = 271;
inline constexpr MMRESULT MMIOERR_INVALIDFILE = 272;

inline constexpr DWORD MMIO_READ = 0x0;
inline constexpr UINT MMIO_FINDCHUNK = 0x10;
inline constexpr UINT MMIO_FINDRIFF = 0x20;
inline constexpr UINT MMIO_FINDLIST = 0x40;

// Only wErrorRet is used: it receives the reason a failed open gives.
struct MMIOINFO {
    DWORD dwFlags;
    DWORD reserved[14];
    UINT wErrorRet;
    DWORD more[3];
};

struct MMCKINFO {
    FOURCC ckid;
    DWORD cksize;
    FOURCC fccType;       // form type of RIFF and LIST chunks
    DWORD dwDataOffset;   // file offset of the chunk's data (the form type of RIFF and LIST)
    DWORD dwFlags;
};

struct MmioFile;
using HMMIO = MmioFile*;

// Opens a file for reading (the name in the engine's path form). Null on failure, with the reason
// in info->wErrorRet: 257 for a missing file in an existing folder, 267 when a folder is missing,
// 268 access denied, 271 too many open files, 272 anything else.
HMMIO mmioOpenA(const char* name, MMIOINFO* info, DWORD flags);
// SEEK_SET, SEEK_CUR or SEEK_END; the new position, or -1.
LONG mmioSeek(HMMIO file, LONG offset, int origin);
// Up to `count` bytes; the bytes read (0 at the end), or -1.
LONG mmioRead(HMMIO file, char* buffer, LONG count);
// Without a flag, enters the chunk at the current position; MMIO_FINDCHUNK (or FINDRIFF, FINDLIST)
// skips chunks until one of ck->ckid (and ck->fccType). The search and the chunk found are bounded
// by the parent's end when a parent is given (the size found is the caller's to check). After it the position is at the chunk's data (past
// the form type for RIFF and LIST).
MMRESULT mmioDescend(HMMIO file, MMCKINFO* ck, const MMCKINFO* parent, UINT flags);
// Moves to the chunk's end plus a pad byte when its size is odd.
MMRESULT mmioAscend(HMMIO file, MMCKINFO* ck, UINT flags);
MMRESULT mmioClose(HMMIO file, UINT flags);

}  // namespace pf
