#pragma once
// Cursor files: static cursors (.cur: an icon directory of DIB pictures with hot spots) and
// animated cursors (.ani: a RIFF "ACON" file of .cur frames with a step sequence and rates),
// loaded into cursor handles and shown as SDL colour cursors. A PNG-compressed frame is refused.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/types.h"

namespace pf {

struct CursorFrame {
    int width = 0;
    int height = 0;
    int hot_x = 0;
    int hot_y = 0;
    std::vector<std::uint32_t> argb;  // width x height, top row first
};

struct CursorData {
    std::vector<CursorFrame> frames;
    // The animation: frame index and duration in milliseconds of each step (one step for .cur).
    std::vector<std::uint32_t> step_frames;
    std::vector<std::uint32_t> step_ms;
};

// Parses a .cur or an .ani file held in memory. Every size and offset is checked against the data;
// false for anything malformed.
bool parse_cursor_file(const std::uint8_t* data, std::size_t size, CursorData* out);

// Loads a cursor file (a Windows-style relative path); null when it is missing or malformed.
HCURSOR LoadCursorFromFileA(const char* path);
// The picture behind a handle from LoadCursorFromFileA; null for any other handle.
const CursorData* file_cursor_data(HCURSOR cursor);
// Frees a handle from LoadCursorFromFileA; FALSE for any other handle.
BOOL DestroyFileCursor(HCURSOR cursor);

// The pointer picture over the game window: a file cursor's first frame, or the system arrow for
// any other handle. Returns the previous cursor.
HCURSOR SetCursor(HCURSOR cursor);
// Steps an animated current cursor to the frame its rates give at `now` (the multimedia clock; the
// animation starts when SetCursor chooses the cursor). Returns the milliseconds until its next
// step, or -1 when the current cursor does not animate. Called by the window layer's pump.
int animate_cursor(DWORD now);
// The frame of the current cursor that is shown (0 for a static cursor or none).
std::uint32_t shown_cursor_frame();
// Display counter as on Windows: the pointer is shown while it is 0 or more.
int ShowCursor(BOOL show);

}  // namespace pf
