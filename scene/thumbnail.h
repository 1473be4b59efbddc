#pragma once
// The 80 x 60 save thumbnail: another thread asks for one, the render thread captures the next
// frame it draws after the front pass (before any overlay) and answers.
#include <atomic>

#include "core/types.h"

inline constexpr i32 THUMBNAIL_WIDTH = 80;
inline constexpr i32 THUMBNAIL_HEIGHT = 60;
inline constexpr u32 THUMBNAIL_BYTES = THUMBNAIL_WIDTH * THUMBNAIL_HEIGHT * 4;

// The thumbnail's pixels (A << 24 | R << 16 | G << 8 | B, rows top-down) after a request that
// reported success, until the next request; null otherwise.
extern u32* g_thumbnail_bits;
// 0 idle, 1 asked for, 2 being captured. Set by the requester, cleared by the render thread.
extern std::atomic<u8> g_thumbnail_request;
// 1 when the last capture made a thumbnail.
extern std::atomic<u8> g_thumbnail_result;

// Any thread but the render thread. Waits about one second for a drawn frame, then gives up.
bool request_thumbnail();
// The render thread's side, called in every drawn frame; acts only when a thumbnail is asked for.
void make_thumbnail();
void free_thumbnail();
