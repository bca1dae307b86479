// The configuration window "Configuración Local" as a model: its lists, working values,
// modes, which controls are enabled, and the checks and writes of its buttons.
#pragma once

#include <string>
#include <vector>

#include "core/context.h"

namespace shell {

struct Choice {
    std::string code;
    std::string shown;
};

class ConfigForm {
public:
    enum class Mode { None, New, Modify };

    explicit ConfigForm(core::Context& ctx) : ctx_(ctx) {}

    // Each time the window becomes active.
    void activate();
    void nuevo();
    void modificar();
    void chooseLevel(const std::string& code);
    void chooseDisa(const std::string& code);
    void chooseRed(const std::string& code);
    void chooseMicro(const std::string& code);
    void chooseEstab(const std::string& code);
    // True when the save went through: the caller then ends the program through `Finaliza`.
    bool guardar();
    void eliminar();

    // What the window shows.
    std::vector<Choice> levels, disas, reds, micros, estabs;
    std::string level, levelDescription;
    // Working codes (what a save writes) and what each list shows (what a save checks).
    std::string disa, red, micro, estab;
    std::string selDisa, selRed, selMicro, selEstab;
    int year = 0;
    std::string rutaine = "C:\\vak_app\\interfa\\egresos\\input";
    std::string rutasae = "C:\\vak_app\\interfa\\egresos\\output";
    std::string rutain = "C:\\vak_app\\interfa\\emergencia\\input";
    std::string rutasa = "C:\\vak_app\\interfa\\emergencia\\output";
    Mode mode = Mode::None;

    struct Enabled {
        bool nuevo = false, modificar = false, eliminar = false, guardar = false;
        bool level = false, year = false, disa = false, red = false, micro = false, estab = false;
    } enabled;
    // The list that should take the focus after a choice, "" for none.
    std::string focus;

private:
    core::Context& ctx_;
    bool saved_ = false;

    void loadReds();
    void loadMicros();
    void loadEstabs();
    void disableLists();
};

}  // namespace shell
