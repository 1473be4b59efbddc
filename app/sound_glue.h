#pragma once
// Joins the script's sound commands to the sound-effect and voice managers: the plain sound calls
// of the commands, and the game variables the managers keep.
void install_sound_glue();
