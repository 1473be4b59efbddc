#pragma once
// Joins the save manager, the quick-save ring and the sound commands to the subsystems above and
// beside them: thumbnails, the menu, windows, input and the script's interfaces.
void connect_save_hooks();
