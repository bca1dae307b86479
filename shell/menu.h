// The main menu as data: five pads, their popups and numbered bars (separators count),
// prompts, status-bar messages and the action each bar starts. The window toolkit builds
// the visible menu from this; windows switch bars off and on by popup name and number.
#pragma once

#include <string>
#include <vector>

#include "core/paths.h"

namespace shell {

struct Bar {
    int number = 0;
    std::string prompt;        // empty for a separator
    std::string message;       // shown in the status bar while highlighted
    std::string action;        // what it starts, e.g. "config" or "r_egr_partos_e Egreso"; "" for none
    std::string submenu;       // popup it opens instead of acting
    std::string shortcutText;  // text shown beside the prompt
    bool neverEnabled = false;
    bool separator() const { return prompt.empty(); }
};

struct Popup {
    std::string name;
    std::vector<Bar> bars;
    const Bar* bar(int number) const;
};

struct Pad {
    std::string prompt;
    std::string hotKey;   // "Alt+A"
    std::string popup;
};

struct Menu {
    std::vector<Pad> pads;
    std::vector<Popup> popups;
    const Popup* popup(const std::string& name) const;
};

// `_menu`: builds the menu for the installation level as it is when called.
Menu buildMenu(const std::string& g_s_ambito);

// The template message of the bar "Plantilla para importar Datos", naming the trama
// folders as they are on disk.
std::string templateMessage(const core::Folders& folders);

}  // namespace shell
