#pragma once
// The Direct3D device manager's window and screen calls, made on the main window.

// Installs them once the main window exists; removed before it is destroyed.
void install_main_window_d3d_calls();
void remove_main_window_d3d_calls();
