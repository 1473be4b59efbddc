#pragma once
// The Direct3D device manager's window and screen calls, made on the main window.

// Installs them; cHWindow does this when the main window exists and removes them with it.
void install_main_window_d3d_calls();
void remove_main_window_d3d_calls();
