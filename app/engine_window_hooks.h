#pragma once
// The engine's own implementation of the window procedure's hooks.

// Makes it the implementation the window procedure uses unless a test installed another.
void install_engine_window_hooks();
