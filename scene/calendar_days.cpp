// The game's calendar: the days of the summer at Moon Harbour over three month pages, with the
// events of each day and their summaries.
#include <string>
#include <vector>

#include "platform/text/codepage.h"
#include "scene/calendar_screen.h"

namespace {

// Days take consecutive cells and flags: July starts on the 14th in cell 15 with flag 200, so the
// 31st is cell 32 with flag 217. The flag ranges of the months must not overlap, since the
// calendar finds its page by day flag.
struct cMonth {
    const char* name;
    i32 first_date;
    i32 days;
    u8 first_cell;
    u16 first_day_flag;
};
constexpr cMonth MONTHS[CALENDAR_PAGE_COUNT] = {
    {"七月", 14, 18, 15, 200},
    {"八月", 1, 31, 5, 218},
    {"九月", 1, 1, 1, 249},
};
constexpr u16 FIRST_EVENT_FLAG = 300;

// Two lines each, cycled over the events of the summer.
constexpr const char* EVENTS[][2] = {
    {"小月在码头等船。", "傍晚的海风很凉。"},
    {"阿岚修好了灯塔的灯。", "港口又亮了起来。"},
    {"两人在集市买了西瓜。", "小月说要留一半给猫。"},
    {"渔船回港，", "码头上挤满了人。"},
    {"阿岚讲起了远方的岛。", "小月听得很入神。"},
    {"下了一整天的雨。", "两人在茶馆躲雨。"},
    {"小月找到一只旧罗盘。", "指针总是指向灯塔。"},
    {"夜里看到了流星。", "阿岚许了一个愿。"},
    {"港口的祭典开始了。", "到处挂满了灯笼。"},
    {"小月第一次自己划船。", "阿岚在岸上喊加油。"},
    {"旧仓库里传来歌声。", "原来是看门的老人。"},
    {"月亮很圆，", "两人约好明年再来。"},
};
constexpr i32 EVENT_TEXTS = sizeof EVENTS / sizeof EVENTS[0];

// Works for 1 to 99. The empty digit 0 keeps round tens short: 14 gives 十四, 20 gives 二十, 31 gives
// 三十一.
std::string chinese_number(i32 n) {
    static const char* const DIGITS[] = {"", "一", "二", "三", "四", "五", "六", "七", "八", "九"};
    std::string s;
    if (n >= 20) s += DIGITS[n / 10];
    if (n >= 10) s += "十";
    s += DIGITS[n % 10];
    return s;
}

// The summaries in GBK, built once; the table points into them.
const std::vector<std::string>& summaries() {
    // Never changed after it is built, so the c_str pointers in the table stay valid.
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> out;
        i32 event = 0;
        for (const cMonth& m : MONTHS)
            for (i32 d = 0; d < m.days; ++d) {
                const std::string date = std::string(m.name) + chinese_number(m.first_date + d) + "日";
                // calendar_fill_default repeats this formula, and the two must change together.
                // Days alternate between one and two events: event 0 gives one, event 1 gives two,
                // event 3 gives one again, which makes 75 over the 50 days.
                const i32 count = 1 + event % 3;
                for (i32 k = 0; k < count; ++k, ++event) {
                    const auto& lines = EVENTS[event % EVENT_TEXTS];
                    out.push_back(pf::text::utf8_to_gbk("#10" + date + "@" + lines[0] + "@" + lines[1]));
                }
            }
        return out;
    }();
    return texts;
}

}  // namespace

// Writes only the cells that hold a day, so the table must arrive zeroed, as calendar_screen_open
// passes it.
void calendar_fill_default(cCalendarTable& table) {
    const std::vector<std::string>& texts = summaries();
    size_t event = 0;
    for (i32 p = 0; p < CALENDAR_PAGE_COUNT; ++p) {
        const cMonth& m = MONTHS[p];
        cCalendarPage& page = table.pages[p];
        page.day_count = static_cast<i8>(m.days);
        page.first_cell = m.first_cell;
        for (i32 d = 0; d < m.days; ++d) {
            cCalendarDay& day = page.cells[m.first_cell + d];
            day.day_flag = static_cast<u16>(m.first_day_flag + d);
            const i32 count = 1 + static_cast<i32>(event % 3);
            for (i32 k = 0; k < count && event < texts.size(); ++k, ++event) {
                day.event_flags[k] = static_cast<u16>(FIRST_EVENT_FLAG + event);
                day.summary[k] = texts[event].c_str();
            }
        }
    }
}
