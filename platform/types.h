/*
 * Defines the Windows integer types by fixed width, so that LONG and DWORD stay 32 bits even where
 * the compiler's long has 64, with the helpers, plain records, handles and result codes built on
 * them. Handles are pointers to distinct incomplete types, so the compiler refuses a menu where a
 * window is expected. Apart from the last error, which is kept per thread, nothing here carries
 * state.
 */
#pragma once
// The Windows base types the engine is written against, in namespace pf.
#include <cstddef>
#include <cstdint>

namespace pf {

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using UINT = std::uint32_t;
using INT = std::int32_t;
using BOOL = std::int32_t;
using SHORT = std::int16_t;
using USHORT = std::uint16_t;
using CHAR = char;
using LONGLONG = std::int64_t;
using ULONGLONG = std::uint64_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using HRESULT = std::int32_t;
using UINT_PTR = std::uintptr_t;
using LONG_PTR = std::intptr_t;
using DWORD_PTR = std::uintptr_t;
using ULONG_PTR = std::uintptr_t;

inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;

using COLORREF = DWORD;  // 0x00BBGGRR
// Red sits in the low byte: RGB(255, 128, 0) gives 0x000080FF.
inline constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) { return COLORREF(r) | (COLORREF(g) << 8) | (COLORREF(b) << 16); }

inline constexpr WORD LOWORD(DWORD_PTR v) { return static_cast<WORD>(v & 0xFFFF); }
// Takes bits 16 to 31; on 64-bit platforms the upper half of the argument is dropped.
inline constexpr WORD HIWORD(DWORD_PTR v) { return static_cast<WORD>((v >> 16) & 0xFFFF); }
// Undone by LOWORD and HIWORD: MAKELONG(2, 1) is 0x00010002.
inline constexpr DWORD MAKELONG(WORD lo, WORD hi) { return DWORD(lo) | (DWORD(hi) << 16); }

struct POINT {
    LONG x;
    LONG y;
};

// The right and bottom edges are exclusive, so the width is right - left; create_control fills it
// that way.
struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};

struct SIZE {
    LONG cx;
    LONG cy;
};

// One 64-bit count split in two; join the halves by shifting, since the struct is aligned for 32
// bits only.
struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

struct SYSTEMTIME {
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek;  // 0 = Sunday
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};

// Opaque handles of the user interface layer; the objects behind them are the window layer's.
struct WindowObject;
using HWND = WindowObject*;
struct MenuObject;
using HMENU = MenuObject*;
struct InstanceObject;
using HINSTANCE = InstanceObject*;
struct IconObject;
using HICON = IconObject*;
struct CursorObject;
using HCURSOR = CursorObject*;
struct DeviceContextObject;
using HDC = DeviceContextObject*;
struct FontObject;
using HFONT = FontObject*;
struct BitmapObject;
using HBITMAP = BitmapObject*;
struct GdiObject;
using HGDIOBJ = GdiObject*;
struct RegistryKeyObject;
using HKEY = RegistryKeyObject*;

// Results shared across the layer.
inline constexpr DWORD ERROR_SUCCESS = 0;
inline constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
inline constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
inline constexpr DWORD ERROR_ACCESS_DENIED = 5;
inline constexpr DWORD ERROR_INVALID_HANDLE = 6;
inline constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr DWORD ERROR_HANDLE_EOF = 38;
inline constexpr DWORD ERROR_INVALID_PARAMETER = 87;
inline constexpr DWORD ERROR_ALREADY_EXISTS = 183;
inline constexpr DWORD ERROR_MORE_DATA = 234;
inline constexpr DWORD ERROR_NO_MORE_ITEMS = 259;
inline constexpr DWORD ERROR_IO_PENDING = 997;
inline constexpr DWORD ERROR_BADKEY = 1010;
inline constexpr DWORD ERROR_WRITE_FAULT = 29;
inline constexpr DWORD ERROR_READ_FAULT = 30;

inline constexpr HRESULT S_OK = 0;
// Not negative, so SUCCEEDED accepts it; code that must tell it from full success compares with
// S_OK.
inline constexpr HRESULT S_FALSE = 1;
// The top bit marks failure, and the cast turns it into the sign that FAILED tests.
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
inline constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
inline constexpr bool FAILED(HRESULT hr) { return hr < 0; }

// The calling thread's last error, as GetLastError reports it.
DWORD GetLastError();
void SetLastError(DWORD error);

}  // namespace pf
