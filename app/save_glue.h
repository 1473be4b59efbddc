#pragma once
// The save manager and the quick-save ring as the program runs them: made at start-up over the
// script's memory, joined to the save/load and comment dialogs and to the script's save commands.
#include "core/types.h"

bool create_save_data();
bool has_save_data();
void set_save_flag_areas();
bool init_save_data(int slots, int blocks, int flags, const char* key_path);
void register_save_blocks();
void delete_save_data();
