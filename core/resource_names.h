#pragma once
// Resources by data type and number: archive entry names, loose-file paths, and the two loaders
// the script and picture code use (archive entry first, the loose file in its place).
#include "core/types.h"

struct cPacInfo;

// Both return a buffer of the calling thread that the next call on that thread overwrites. A type
// outside the table leaves the buffer as it was. Numbers have at least five digits ("%.5d").
const char* make_data_path(int type, int number);
const char* make_pac_entry_name(int type, int number);

// The loose file of make_data_path into `buffer`. Returns the bytes placed, 0 on failure.
u32 load_loose_file(int type, int number, void* buffer, u32 capacity);
// The archive entry of make_pac_entry_name into `buffer`. Returns the bytes placed, 0 on failure.
u32 load_pac_entry(const cPacInfo* pac, int type, int number, void* buffer, u32 capacity);
