#pragma once
// Joins the script's sound commands and the configuration's SE volume hook to the sound-effect
// and voice managers, and the managers to the game variables.
void install_sound_glue();
// Takes every entry away again (after the managers are released).
void remove_sound_glue();
