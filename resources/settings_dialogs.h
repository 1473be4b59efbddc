#pragma once
// The settings pages' dialog templates (119 to 125 and 127 to 129) and their control identifiers.
#include <map>
#include <string>

#include "platform/ui/dialog_template.h"

// Page templates by resource number.
inline constexpr int IDD_CONFIG_MESSAGE = 119;
inline constexpr int IDD_CONFIG_SOUND = 120;
inline constexpr int IDD_CONFIG_VOICE = 121;
inline constexpr int IDD_CONFIG_MOUSE = 122;
inline constexpr int IDD_CONFIG_FONT = 123;
inline constexpr int IDD_CONFIG_PERFORMANCE = 124;
inline constexpr int IDD_CONFIG_PAD = 125;
inline constexpr int IDD_CONFIG_IMAGE = 127;
inline constexpr int IDD_CONFIG_WINDOW = 128;
inline constexpr int IDD_CONFIG_OTHER = 129;

// The character names the pages list where the game gives none of its own (GBK would do as
// well; these are UTF-8).
inline constexpr const char* kVoiceCharacterNames[5] = {"角色1", "角色2", "角色3", "角色4", "角色5"};
inline constexpr const char* kWindowCharacterNames[6] = {"角色1", "角色2", "角色3", "角色4", "角色5", "角色6"};
inline constexpr const char* kAppearanceCharacterNames[9] = {"角色1", "角色2", "角色3", "角色4", "角色5",
                                                             "角色6", "角色7", "角色8", "角色9"};

// Adds the page templates to `dialogs` under "#119" and so on.
void add_settings_dialogs(std::map<std::string, pf::ui::DialogTemplate>& dialogs);
