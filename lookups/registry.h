// The registry of the establishment's health professionals (`mpersonal`) without its
// widgets: its states and buttons, the field and save checks, insert, change and delete
// of `medicos` rows, and the one-time pre-load from the outpatient-care personnel table.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/context.h"
#include "core/dates.h"

namespace lookups {

class Chooser;

struct Condicion {
    std::string code;
    std::string label;
};
// The conditions `cod_cond`, in the order the list offers them.
const std::vector<Condicion>& condiciones();

struct Profession {
    std::string desc_prof, cod_col, cod_prof;
};

enum class RegistryState { Rest, New, Shown, Modify, Consultation };

class Registry {
public:
    explicit Registry(core::Context& ctx);

    // Replaced by tests.
    std::function<dbf::Date()> today = [] { return core::today(); };

    // The opening steps. False when the application is not configured: the message has
    // been shown and the window closes.
    bool open();

    RegistryState state() const { return state_; }
    bool fieldsOpen() const { return state_ == RegistryState::New || state_ == RegistryState::Modify; }
    bool preloadShown() const { return preloadShown_; }

    struct Buttons {
        bool nuevo = false, buscar = false, modificar = false, eliminar = false, guardar = false;
        bool editingShown = true;   // "Nuevo", "Modificar", "Eliminar" and "Guardar" shown at all
    };
    Buttons buttons() const;

    // What the boxes hold; the window writes what the user types into them.
    struct Fields {
        std::string codigo;            // "Cód. Personal"
        std::string dni;
        std::string nombre;
        double plaza = 0;
        std::string cod_2000;          // establishment code box
        std::string establecimiento;   // its name
        int profesion = -1;            // index into professions(); -1 none chosen
        int condicion = -1;            // index into condiciones()
        std::string fecha_ing, fecha_baja;   // dd-mm-yyyy as typed
    };
    Fields fields;
    const std::vector<Profession>& professions() const { return professions_; }

    enum class Box { Dni, Nombre, Profesion, Condicion, FechaIng, FechaBaja };
    // Where the last action wants the focus, if anywhere.
    std::optional<Box> focus;

    void nuevo();
    void buscar(Chooser& chooser);
    // Shows the first row of `medicos` with this code; a code no row carries changes nothing.
    void mostrar_datos(const std::string& code);
    void modificar();
    // True when the row was written.
    bool guardar();
    void eliminar();
    void precargar();

    // The check run when the user leaves a box; false keeps the focus there.
    bool leave(Box box);
    // The DNI already registered test, run on Enter in the DNI box or once it holds
    // eight digits (state new only); a registered DNI is reported and emptied.
    void dniTyped();
    // Writes an establishment code into its box and runs the box's check.
    void setEstablishment(const std::string& code);

private:
    dbf::Table& table(const std::string& name);
    void clearFields();
    void checkEstablishment();
    // Rows of the configured establishment whose code carries this DNI.
    std::vector<dbf::Record> sameDni(const std::string& dni);
    // Date boxes: the date, the empty date, or nullopt for text that is no date.
    std::optional<dbf::Date> date(const std::string& box) const;
    bool dateChecks(Box box, bool onLeave);
    std::string composedCode() const;
    void insertRow();
    bool updateRows();

    core::Context& ctx_;
    RegistryState state_ = RegistryState::Rest;
    bool preloadShown_ = false;
    std::vector<Profession> professions_;
    // The professional as loaded by mostrar_datos: the rows a modification changes.
    std::string loadedCode_, loaded2000_;
};

}  // namespace lookups
