#pragma once
// The message history: the text of past messages page by page, with each page's voice, kept in a
// 24,576-byte ring, and the text of the current message in a 256-byte line buffer that a save
// stores as its message text. The ring is written and read on the script thread; the line buffer
// is also read by the UI thread, through history_line_copy.
//
// Ring bytes, written strictly in sequence: a text run is the message bytes followed by '@'; a
// voice mark is 'v' 'p' high low; a page end is 'e' 'p'; after a wrap one 0 byte follows the first
// run written since.
#include <string>

#include "core/types.h"

inline constexpr u32 HISTORY_RING_SIZE = 24576;
inline constexpr u32 HISTORY_LINE_SIZE = 256;
inline constexpr u16 HISTORY_NO_VOICE = 0xFFFF;

extern u8 g_history_ring[HISTORY_RING_SIZE];
extern u16 g_history_write_index;
extern u8 g_history_page_open;
extern u8 g_history_wrapped;
// Byte 255 always stays 0, so the buffer is a terminated string; the position stays below 255.
extern char g_history_line[HISTORY_LINE_SIZE];
extern i32 g_history_line_pos;

// Empties the ring and the line buffer; the ring then begins with a page end.
void history_clear();
// The position to write next; at the ring's end it wraps to 0 and the page count restarts.
u16 history_take_index();
u16 history_index_back(u16 i);
u16 history_index_forward(u16 i);

// Records the message text [start, end) unless system variable 14 turns the history off.
void history_append_text(const u8* start, const u8* end);
void history_append_voice(u16 voice);
// Closes the page when it has text, and counts it in system variable 13.
void history_end_page();
// Page n back from the newest closed page (0 the newest): its text with its '@' run ends and
// colour codes, and its voice (HISTORY_NO_VOICE when none). Empty when there is no such page.
void history_find_page(u16 n, std::string& text, u16& voice);
// Shows page n in the current message window and sets system variable 17 to its voice.
void history_show_page(u16 n);

void history_line_clear();
// Appends the choice text [start + 3, end) and a line feed to the line buffer from `position`
// on; returns the position after it. A trailing colour code becomes blanks.
i32 text_line_append(i32 position, const u8* start, const u8* end);
// A copy of the line buffer for another thread.
void history_line_copy(char out[HISTORY_LINE_SIZE]);
// Writes the ring's bytes to a file; false when it cannot be written.
bool history_dump(const char* name);

// Connects the text engine, the voice command, the scene reset and the quick save to the ring.
void history_ring_install();
