#pragma once
// The engine's choice list: items registered one by one by the choice command (text, value and
// jump target), drawn as rows in message window 1 over the choice-row pictures, and reset with the
// choice display. Script thread only.
#include "core/types.h"

// Rows that fit on the screen below the first at y 106 (39 pixels each); a registration past them
// is refused.
inline constexpr u16 CHOICE_CAPACITY = 9;
// A choice text longer than this is cut (the line and the glyph queue hold no more).
inline constexpr u16 CHOICE_TEXT_BYTES = 255;

// One item. The text is kept as a copy, with the file and offsets it came from: a far call
// replaces the script buffer the offsets point into.
struct cChoiceItem {
    u16 file;
    u16 text_start;
    u16 text_end;
    u16 target;
    u16 value;
    u16 length;
    u8 text[CHOICE_TEXT_BYTES];
};

extern cChoiceItem g_choice_items[CHOICE_CAPACITY];
extern u16 g_choice_count;
extern u8 g_choice_longest;  // the longest text among the items, in bytes

// Registers an item from the text [start, end) of script file `file`; the first one empties the
// current-line buffer, and every text is appended to it. False (reported) when the list is full.
bool choice_register(u16 file, u16 text_start, const u8* start, const u8* end, u16 value, u16 target);

// The second item table: {text start, text end, value}, with its own count.
struct cChoiceMark {
    u16 text_start;
    u16 text_end;
    u16 value;
};
extern cChoiceMark g_choice_marks[CHOICE_CAPACITY];
extern u16 g_choice_mark_count;
bool choice_mark_register(u16 text_start, u16 text_end, u16 value);

// Pixel width of a choice text: its bytes less 3 for each "#" colour code, halved, in 26-pixel
// cells.
i32 choice_text_width(const u8* text, u16 length);
// Redraws an open list of `count` rows after a system screen (a and b are passed on).
void choice_list_redraw(u16 a, u16 b, u16 c, u16 count);
// Window 1 current with a new page, the rows and their records off, a frame, no items.
void script_reset_display();
// No items (tests, a new game thread).
void choice_list_reset();
