/*
 * Command-line inspection of a game's save files, with the output and error texts returned as
 * strings. save_inspect parses the arguments, finds the save folder, makes the key and hands a
 * cInspect to one of four commands. These turn slot numbers into host paths through the manager,
 * read the files and decode them with the save library. Heads are decoded without the key, while
 * the blocks and the flag file need it. The exit code is 0 on success, 1 for a missing or broken
 * save or a failed picture, and 2 for bad usage or a key that cannot be made.
 */
#include "tools/lib/save_inspect.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/os/data_folder.h"
#include "platform/text/codepage.h"
#include "save/save_data.h"
#include "save/save_format.h"
#include "script/script_memory.h"
#include "tools/lib/png_io.h"

namespace trk_tools {

namespace {

constexpr int SLOTS = 200;
// The two blocks of a slot in file order: the variables at two bytes each, then the flags as bits.
constexpr u32 BLOCK_SIZES[2] = {SCRIPT_VAR_COUNT * 2, SCRIPT_FLAG_BYTES};

// What the commands share. It is filled by position in save_inspect, so the order of the fields
// matters, and `out` and `err` refer to the caller's strings.
struct cInspect {
    std::string folder;
    cTRKSaveData manager;
    std::string& out;
    std::string& err;
};

// Save texts are GBK; the default title is Shift-JIS.
std::string readable(const char* text) {
    std::string utf8;
    // The order matters: a text that converts under both code pages is taken as GBK.
    if (pf::text::to_utf8(pf::text::CodePage::GBK, text, utf8)) return utf8;
    if (pf::text::to_utf8(pf::text::CodePage::ShiftJIS, text, utf8)) return utf8;
    return "?";
}

std::string one_line(const std::string& s) {
    std::string r = s;
    // Keeps a text with line breaks on one row of the output.
    for (char& c : r) {
        if (c == '\n' || c == '\r') c = '/';
    }
    return r;
}

// The arguments are passed on as long, so each conversion in `fmt` must be an %ld form. Results
// are cut at 127 characters, which is why the save texts are joined on outside.
std::string format(const char* fmt, long a = 0, long b = 0, long c = 0, long d = 0, long e = 0, long f = 0) {
    char buf[128];
    std::snprintf(buf, sizeof buf, fmt, a, b, c, d, e, f);
    return buf;
}

std::string slot_path(const cInspect& in, int slot) { return in.manager.HostPath(slot_windows_path(slot).c_str()); }

bool read_slot(const cInspect& in, int slot, std::vector<u8>& bytes) {
    return pf::fs::read_file_prefix(slot_path(in, slot), slot_file_size(BLOCK_SIZES, 2), bytes);
}

std::string date_text(const pf::SYSTEMTIME& t) {
    return format("%04ld-%02ld-%02ld %02ld:%02ld:%02ld", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
}

int list(cInspect& in) {
    for (int slot = 0; slot < SLOTS; ++slot) {
        std::vector<u8> bytes;
        // Slots without a file get no row.
        if (!std::filesystem::exists(slot_path(in, slot))) continue;
        read_slot(in, slot, bytes);
        cSlotHead head;
        slot_decode_head(bytes.data(), static_cast<u32>(bytes.size()), head);
        in.out += format("%3ld  ", slot) + date_text(head.date) + "  " + readable(head.title) + " | " +
                  readable(head.comment) + " | " + one_line(readable(head.line)) + "\n";
    }
    return 0;
}

const char* check_text(eSlotCheck c) {
    switch (c) {
    case eSlotCheck::Ok: return "ok";
    case eSlotCheck::Short: return "too short";
    default: return "sum mismatch";
    }
}

// The slot's file and its head; false (reported) when the slot has no readable file.
bool read_head(cInspect& in, int slot, std::vector<u8>& bytes, cSlotHead& head) {
    // The range is tested first, so no path is built for the -1 that stands for an absent
    // argument.
    if (slot < 0 || slot >= SLOTS || !read_slot(in, slot, bytes)) {
        in.err += "trk-save: slot " + std::to_string(slot) + " has no readable file\n";
        return false;
    }
    slot_decode_head(bytes.data(), static_cast<u32>(bytes.size()), head);
    return true;
}

int show(cInspect& in, int slot) {
    std::vector<u8> bytes;
    cSlotHead head;
    if (!read_head(in, slot, bytes, head)) return 1;
    // Printed before the blocks are decoded, so a slot with a damaged body still shows its head.
    in.out += "slot " + std::to_string(slot) + "\ndate " + date_text(head.date) + "\ntitle " + readable(head.title) +
              "\ncomment " + readable(head.comment) + "\nline " + one_line(readable(head.line)) + "\n";
    std::vector<u8> plain;
    u32 bad = 0;
    eSlotCheck c = slot_decode_blocks(in.manager.Key(), bytes.data(), static_cast<u32>(bytes.size()), BLOCK_SIZES, 2,
                                      plain, &bad);
    in.out += std::string("blocks ") + check_text(c) + "\n";
    if (c != eSlotCheck::Ok) return 1;
    for (u32 v = 0; v < SCRIPT_VAR_COUNT; ++v) {
        // Variables are unsigned 16-bit, low byte first: bytes 2C 01 give 300. Those equal to zero
        // are not listed.
        const long value = plain[2 * v] | plain[2 * v + 1] << 8;
        if (value) in.out += format("var %ld = %ld\n", v, value);
    }
    std::string flags;
    for (u32 f = 0; f < SCRIPT_FLAG_COUNT; ++f) {
        // The flags start right after the variable block, eight to a byte from the lowest bit:
        // flag 11 is bit 3 of byte 1.
        if (plain[BLOCK_SIZES[0] + (f >> 3)] >> (f & 7) & 1) flags += " " + std::to_string(f);
    }
    in.out += "flags A" + (flags.empty() ? std::string(" none") : flags) + "\n";
    return 0;
}

int thumb(cInspect& in, int slot, const std::string& png) {
    std::vector<u8> bytes;
    cSlotHead head;
    if (!read_head(in, slot, bytes, head)) return 1;
    RgbaImage picture;
    picture.width = SLOT_THUMB_WIDTH;
    picture.height = SLOT_THUMB_HEIGHT;
    picture.rgba.resize(SLOT_THUMB_BYTES);
    for (u32 i = 0; i < SLOT_THUMB_BYTES; i += 4) {
        // The thumbnail is stored as B, G, R and a fourth byte; red and blue change places, and
        // the fourth byte is replaced by full opacity.
        picture.rgba[i] = head.thumbnail[i + 2];
        picture.rgba[i + 1] = head.thumbnail[i + 1];
        picture.rgba[i + 2] = head.thumbnail[i];
        picture.rgba[i + 3] = 255;
    }
    std::string error;
    if (!write_png(png, picture, error)) {
        in.err += "trk-save: " + error + "\n";
        return 1;
    }
    return 0;
}

int check(cInspect& in) {
    int broken = 0;
    for (int slot = 0; slot < SLOTS; ++slot) {
        const std::string path = slot_path(in, slot);
        if (!std::filesystem::exists(path)) continue;
        std::vector<u8> bytes, plain;
        // A file that exists but cannot be read counts as too short. A broken slot does not end
        // the loop, so one run reports them all.
        eSlotCheck c = read_slot(in, slot, bytes)
                           ? slot_decode_blocks(in.manager.Key(), bytes.data(), static_cast<u32>(bytes.size()),
                                                BLOCK_SIZES, 2, plain, nullptr)
                           : eSlotCheck::Short;
        in.out += path + ": " + check_text(c) + "\n";
        if (c != eSlotCheck::Ok) {
            in.err += "trk-save: broken: " + path + " (" + check_text(c) + ")\n";
            ++broken;
        }
    }
    const std::string flag = in.manager.HostPath("ttrk.flg");
    if (std::filesystem::exists(flag)) {
        std::vector<u8> bytes;
        // Room for the decoded flag file; here just the success of decoding is used.
        std::vector<u8> a1(SCRIPT_READ_BIT_BYTES), a2(SCRIPT_FLAG_BYTES);
        bool ok = pf::fs::read_file_prefix(flag, flag_file_size(SCRIPT_READ_BIT_BYTES, SCRIPT_FLAG_BYTES), bytes) &&
                  flag_decode(in.manager.Key(), bytes.data(), static_cast<u32>(bytes.size()), a1.data(),
                              SCRIPT_READ_BIT_BYTES, a2.data(), SCRIPT_FLAG_BYTES);
        in.out += flag + (ok ? ": ok\n" : ": broken\n");
        if (!ok) {
            in.err += "trk-save: broken: " + flag + "\n";
            ++broken;
        }
    }
    return broken ? 1 : 0;
}

int usage(std::string& err) {
    // Ends in 2, apart from the 1 that the commands return for a bad save.
    err += "usage: trk-save list GAME_DIR | show GAME_DIR SLOT | thumb GAME_DIR SLOT OUT.png | check GAME_DIR"
           " [--key FILE]\n";
    return 2;
}

}  // namespace

int save_inspect(const std::vector<std::string>& args_in, std::string& out, std::string& err) {
    std::vector<std::string> args;
    std::string key;
    for (std::size_t i = 0; i < args_in.size(); ++i) {
        // The option may stand anywhere among the arguments. As the last one, with no value after
        // it, it is kept as an ordinary argument.
        if (args_in[i] == "--key" && i + 1 < args_in.size()) {
            key = args_in[++i];
        } else {
            args.push_back(args_in[i]);
        }
    }
    if (args.size() < 2) return usage(err);
    const std::string& command = args[0];
    const std::string& game = args[1];
    // Without --key the key is made from the game's own archive.
    if (key.empty()) key = game + "/pac/vis.pac";
    cInspect in{pf::fs::writable_data_folder(game, false), {}, out, err};
    in.manager.SetFolder(in.folder);
    // Done before the command is looked at, so even `list` and `thumb`, which do not use the key,
    // end here when it cannot be made.
    if (!in.manager.MakeKey(key.c_str())) {
        err += "trk-save: cannot make the key from " + key + "\n";
        return 2;
    }
    auto slot_arg = [&](std::size_t i) { return i < args.size() ? std::atoi(args[i].c_str()) : -1; };
    if (command == "list" && args.size() == 2) return list(in);
    if (command == "check" && args.size() == 2) return check(in);
    if (command == "show" && args.size() == 3) return show(in, slot_arg(2));
    if (command == "thumb" && args.size() == 4) return thumb(in, slot_arg(2), args[3]);
    return usage(err);
}

}  // namespace trk_tools
