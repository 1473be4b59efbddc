#pragma once
// The calendar screen: three month pages of the game's days in a seven-column grid, the reached
// days marked, the current day (system variable 81) coloured, a day cursor moved by mouse, keys or
// pad, and the summary of a reached day in a panel. Opened by the message-window button bar; runs
// as a loop on the script thread until it is closed or the thread is asked to end.
#include "core/types.h"

inline constexpr i32 CALENDAR_PAGE_COUNT = 3;
inline constexpr i32 CALENDAR_CELL_COUNT = 42;  // 6 rows of 7
inline constexpr i32 CALENDAR_EVENT_COUNT = 10;
inline constexpr u16 CALENDAR_PARTS_SLOT = 10;
inline constexpr u16 CALENDAR_PARTS_PICTURE = 42400;
inline constexpr u16 CALENDAR_MONTH_PICTURE = 42000;  // + 100 x page

// One grid cell. Event k's summary (GBK text for the text engine) belongs to event flag k.
struct cCalendarDay {
    u16 day_flag;  // flag array A bit: the day was reached; 0 none
    u16 event_flags[CALENDAR_EVENT_COUNT];
    const char* summary[CALENDAR_EVENT_COUNT];  // null: none
};

struct cCalendarPage {
    i8 day_count;
    u8 first_cell;
    cCalendarDay cells[CALENDAR_CELL_COUNT];
};

struct cCalendarTable {
    cCalendarPage pages[CALENDAR_PAGE_COUNT];
};

// The table the screen builds when it opens; cleared to zero first, then filled by the filler
// (the game's own calendar by default; tests install theirs).
extern cCalendarTable g_calendar_table;
using CalendarFill = void (*)(cCalendarTable& table);
void set_calendar_fill(CalendarFill fill);
// The game's calendar.
void calendar_fill_default(cCalendarTable& table);

// The days of a page that lie on the grid: its first cell and count clipped to the 42 cells.
i32 calendar_first_cell(i32 page);
i32 calendar_day_count(i32 page);

void calendar_screen_run();
void calendar_screen_open();
void calendar_screen_close();
void calendar_show_month();
void calendar_highlight_day();
void calendar_day_detail();
void calendar_hover(i32 x, i32 y);
// The page holding the day whose day flag is `day_flag` (system variable 81), 0 when none does.
i32 calendar_count_events(u16 day_flag);
