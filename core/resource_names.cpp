/*
 * Turns a data type and number into a loose-file path or an archive entry name through one table,
 * and loads the bytes either way. Both loaders build the name in the calling thread's buffer,
 * apply the two read settings to a reader made for that call, and pass the buffer's capacity on.
 */
#include "core/resource_names.h"

#include <cstdio>

#include "core/env_config.h"
#include "core/file.h"
#include "core/pac_archive.h"

namespace {

struct cTypeNames {
    int type;
    const char* loose;
    const char* entry;  // null: the type has no archive entry
};

// Type 3 with number 42 gives "data\sound\s00042.wav" loose and "S00042.WAV" in the archive.
const cTypeNames kTypeNames[] = {
    {0, "data\\tak\\t%.5d.bin", nullptr},   {1, "data\\tak\\t%.5d.bin", "T%.5d.BIN"},
    {2, "data\\vis\\v%.5d.ext", "V%.5d.EXT"}, {3, "data\\sound\\s%.5d.wav", "S%.5d.WAV"},
    {4, "data\\sound\\s%.5d.wma", "S%.5d.WMA"}, {5, "data\\wav\\w%.5d.wav", "W%.5d.WAV"},
    {6, "data\\voice\\%.5d.wav", "%.5d.WAV"},  {7, "movie\\m%.5d.avi", "M%.5d.AVI"},
    {8, "movie\\m%.5d.mpg", "M%.5d.MPG"},     {9, "movie\\m%.5d.wmv", "M%.5d.WMV"},
    {18, "cur\\c%.5d.cur", nullptr},          {19, "cur\\c%.5d.ani", nullptr},
};

// Null for a type outside the table; both name builders test for it before they format.
const cTypeNames* names_of(int type) {
    for (const cTypeNames& names : kTypeNames)
        if (names.type == type) return &names;
    return nullptr;
}

// Each thread names its own resources: the script, UI and sound threads all ask for names.
thread_local char t_data_path[64];
// Even a ten-digit number fits: "V2147483647.EXT" takes 16 bytes with its NUL.
thread_local char t_entry_name[32];

// The read settings (TRK_FTREAD, TRK_FPREAD) that the loaders apply.
u8 async_read_setting() { return g_env_config.GetAsyncRead(); }
u8 chunked_read_setting() { return g_env_config.GetChunkedRead() != 0 ? 1 : 0; }

}  // namespace

const char* make_data_path(int type, int number) {
    const cTypeNames* names = names_of(type);
    if (names != nullptr) std::snprintf(t_data_path, sizeof(t_data_path), names->loose, number);
    return t_data_path;
}

// Types 0, 18 and 19 have no entry format, so they leave the buffer as it was, just as an unknown
// type does.
const char* make_pac_entry_name(int type, int number) {
    const cTypeNames* names = names_of(type);
    if (names != nullptr && names->entry != nullptr)
        std::snprintf(t_entry_name, sizeof(t_entry_name), names->entry, number);
    return t_entry_name;
}

u32 load_loose_file(int type, int number, void* buffer, u32 capacity) {
    cFile file;
    file.SetOverlapped(async_read_setting());
    file.SetChunkRead(chunked_read_setting() != 0, 65536);
    return file.LoadFile(make_data_path(type, number), buffer, capacity);
}

u32 load_pac_entry(const cPacInfo* pac, int type, int number, void* buffer, u32 capacity) {
    cPacReader reader;
    reader.SetOverlapped(async_read_setting());
    reader.SetChunked(chunked_read_setting() != 0);
    return reader.LoadPacData(pac, make_pac_entry_name(type, number), buffer, capacity);
}
