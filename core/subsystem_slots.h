#pragma once
// Where core finds the subsystems that live above it. app/ installs the engine's own
// implementations at start; a test installs a recording one over them.
class cSubsystems;
class cWindowHooks;

// The implementation in use: the one a test installed, else the engine's own.
cSubsystems& subsystems();
// Installs `s` (null restores the engine's own). Only while no game thread runs.
void set_subsystems(cSubsystems* s);
// Records the engine's own implementation (app/ at start).
void set_engine_subsystems(cSubsystems* s);

cWindowHooks& window_hooks();
// Installs `hooks` (null restores the engine's own).
void set_window_hooks(cWindowHooks* hooks);
void set_engine_window_hooks(cWindowHooks* hooks);
