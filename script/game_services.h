#pragma once
// The small services of the command table that live on script state alone: the value ramp, the
// read rate, random numbers, the local-time fields and the save point with its resume.
#include "core/types.h"

// RAMP: a linear run from `from` to `to` over `ms` milliseconds of the multimedia clock.
void value_ramp_start(u16 from, u16 to, u16 ms);
u16 value_ramp_get();
// READRATE: the percentage of messages read.
u16 script_read_rate();
// RANDOM: 0..n-1 from the C runtime's generator; n = 0 is reported and yields 0.
bool script_random(u16 n, u16& out);
// DATE: local-time field k, 0 for any k above 6.
u16 get_local_time_field(u16 k);
// MSGID: the save point of message n.
void script_save_point(u16 n);
// RESUME: continue a loaded game at its last save point.
void script_resume();
