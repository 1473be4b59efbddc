#pragma once
// The settings pages' live volumes, test voice and music switch, joined to the sound-effect and
// voice managers, the script's music volume and the music glue.
void install_settings_sound_glue();
void remove_settings_sound_glue();
