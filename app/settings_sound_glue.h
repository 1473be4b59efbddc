#pragma once
// The settings pages' live volumes and test voice, joined to the sound-effect and voice managers
// and the script's music volume.
void install_settings_sound_glue();
void remove_settings_sound_glue();
