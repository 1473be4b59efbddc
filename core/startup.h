#pragma once
// Start-up of the engine and of its game half (archives, graphics, sound, the resident script
// and the two game threads).
#include <atomic>

#include "core/types.h"
#include "platform/os/handle.h"
#include "platform/types.h"

// The window title; also the instance lock's name and part of the colour-depth message.
inline constexpr const char* GAME_TITLE = "Moon Harbor Tale 中文版 V0.9";
inline constexpr const char* MAIN_WINDOW_CLASS = "TuvaTuva-Rook-Kernel";

// The instance lock, held for the whole run (UI thread only).
extern pf::HANDLE g_instance_mutex;

// Runs every start-up step and the message loop; returns the loop's result, or 0 after a refused
// or failed start.
int run_game(pf::HINSTANCE instance, int show_command);

bool create_game_threads();
void release_game_threads();
// Asks the UI thread to end the program; callable from any thread.
void request_quit();
