/*
 * Keeps the registry of health professionals: finding, adding, changing and deleting rows of
 * `medicos`, and filling an empty table from a personnel file. `state_` decides which actions run,
 * and the methods check it themselves instead of relying on disabled buttons. open() comes first,
 * because it loads the professions that the index in `fields.profesion` refers to. A search fills
 * `fields` through mostrar_datos() and remembers the stored key in `loadedCode_` and
 * `loaded2000_`; guardar() validates `fields` and then inserts a row or updates the rows under
 * that key.
 */
#include "lookups/registry.h"

#include <cstdio>

#include "core/paths.h"
#include "core/text.h"
#include "lookups/procedures.h"

namespace lookups {
namespace {

using core::exactEquals;
using core::Icon;

const char* kApp = "Aplicativo VAKO";
const char* kEmpty = "El campo no puede estar vacio";
const char* kPreloadTitle = "Pre Carga MSTR Personal QOR";

bool allDigits(std::string_view s) {
    // An empty text does not count as a number, which is why codeNumber() gives nullopt for a
    // blank code.
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// Accepts the flag as a number or as text, so 1 and " 1 " both count; other kinds of value give
// false.
bool isOne(const dbf::Value& v) {
    if (v.isNumber()) return v.number() == 1;
    return v.isText() && core::trim(v.text()) == "1";
}

// The DNI is characters 2 to 9 of the professional code.
std::string dniOf(std::string_view codpsal) { return codpsal.size() > 1 ? std::string(codpsal.substr(1, 8)) : ""; }

// Returns a view into its argument, so the text passed in has to outlive the result.
std::string_view lastTwo(std::string_view s) { return s.size() >= 2 ? s.substr(s.size() - 2) : s; }

// Only the letters A to Z and the blank make a name.
bool plainLetters(std::string_view s) {
    for (char c : s)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == ' ')) return false;
    return true;
}

// An establishment code as a number: its digits without blanks and leading zeros;
// nullopt when it holds anything but digits.
std::optional<std::string> codeNumber(std::string_view code) {
    std::string t = core::trim(code);
    if (!allDigits(t)) return std::nullopt;
    // "0000012345" gives "12345". A code of zeros only gives an empty text, not nullopt, so
    // callers have to test for both.
    size_t z = t.find_first_not_of('0');
    return z == std::string::npos ? std::string() : t.substr(z);
}

// A value in the kind and width of a `medicos` column; nullopt when it does not fit.
std::optional<dbf::Value> fitted(const dbf::Field& f, const dbf::Value& v) {
    switch (f.type) {
    case dbf::FieldType::Character: {
        // A value of another kind becomes an empty text instead of making the row unfit; only a
        // text that is too long does that.
        if (!v.isText()) return dbf::Value(std::string());
        std::string t = core::rtrim(v.text());
        // The width is compared in characters, not bytes, so an accented letter counts as one.
        if (core::utf8Length(t) > static_cast<size_t>(f.length)) return std::nullopt;
        return dbf::Value(t);
    }
    case dbf::FieldType::Numeric: {
        if (!v.isNumber()) return dbf::Value(0.0);
        char b[64];
        // The number is printed as the column would show it and the printed length is measured:
        // 123.456 with 2 decimals is "123.46", six characters, and does not fit a column five
        // wide.
        std::snprintf(b, sizeof b, "%.*f", f.decimals, v.number());
        if (std::string_view(b).size() > static_cast<size_t>(f.length)) return std::nullopt;
        return v;
    }
    case dbf::FieldType::Date:
        // A missing or invalid date is replaced by the empty date and does not reject the row.
        return v.isDate() && v.date().valid() ? v : dbf::Value(dbf::Date{});
    default:
        return std::nullopt;
    }
}

}  // namespace

// `fields.condicion` is an index into this list, while the table stores the two-character code in
// `cod_cond`. The order therefore matters only to the window, but a changed code would no longer
// match stored rows.
const std::vector<Condicion>& condiciones() {
    static const std::vector<Condicion> all = {{"01", "01 - NOMBRADO (A)"},
                                               {"02", "02 - CONTRATADO (A)"},
                                               {"03", "03 - DESTACADO(A)"},
                                               {"04", "04 - BAJA"},
                                               {"05", "05 - SERUM"}};
    return all;
}

Registry::Registry(core::Context& ctx) : ctx_(ctx) {}

// Finds the named table among the open ones and opens it when needed. The second find() is
// required because the slot exists only after opendbf().
dbf::Table& Registry::table(const std::string& name) {
    // A table an open form already holds is used as it is, so the form keeps it.
    core::TableSet::Slot* s = ctx_.tables.find(name);
    if (!s) {
        ctx_.tables.opendbf(name);
        s = ctx_.tables.find(name);
    }
    return s->table;
}

// Prepares the window and returns false, before touching a table, when the application is not
// configured. The pre-load is offered only while `medicos` has no live rows.
bool Registry::open() {
    if (!ctx_.session.configured()) {
        ctx_.ui.message("No se ha configurado el aplicativo. VERIFIQUE en: Adminstración\\Configuración Local", kApp,
                        Icon::Stop);
        return false;
    }
    preloadShown_ = table("medicos").liveCount() == 0;

    // Emptied first so that opening the window again does not list each profession twice.
    professions_.clear();
    dbf::Table& p = table("profesio");
    int desc = p.fieldIndex("desc_prof"), col = p.fieldIndex("cod_col"), prof = p.fieldIndex("cod_prof"),
        estado = p.fieldIndex("estado");
    // A missing column is refused here, before its index of -1 could be used to read rows.
    if (desc < 0 || col < 0 || prof < 0 || estado < 0)
        throw dbf::Error(dbf::ErrorCode::NoSuchField, p.path(), "La tabla profesio no tiene los campos esperados");
    p.forEach([&](const dbf::RowView& r) {
        std::string cc = core::rtrim(r.text(col));
        // Keeps active professions whose college code is one of these four. That code later
        // becomes the last part of the professional's code, see composedCode().
        if (isOne(r.value(estado)) && (cc == "01" || cc == "05" || cc == "06" || cc == "03"))
            professions_.push_back({core::rtrim(r.text(desc)), cc, core::rtrim(r.text(prof))});
    });

    clearFields();
    // Only scope "1" may edit. In any other the window starts in Consultation, where nuevo(),
    // modificar() and eliminar() return at once because they require Rest or Shown.
    state_ = core::trim(ctx_.session.g_s_ambito) == "1" ? RegistryState::Rest : RegistryState::Consultation;
    return true;
}

// Derived from the state on each call, so there is no stored copy to keep in step. Buttons not
// named in a case keep their default.
Registry::Buttons Registry::buttons() const {
    Buttons b;
    switch (state_) {
    case RegistryState::Rest: b.nuevo = b.buscar = true; break;
    case RegistryState::New:
    case RegistryState::Modify: b.guardar = true; break;
    case RegistryState::Shown: b.buscar = b.modificar = b.eliminar = true; break;
    case RegistryState::Consultation:
        b.buscar = true;
        b.editingShown = false;
        break;
    }
    return b;
}

// Also forgets the key of the loaded row, so code that still needs it has to use it before calling
// this. The state and the focus are left alone.
void Registry::clearFields() {
    fields = Fields{};
    loadedCode_.clear();
    loaded2000_.clear();
}

// Looks the code up in `kabmesta` and shows its name. A blank or unknown code leaves both the code
// and the name empty, so a code that remains in the box is one that was found.
void Registry::checkEstablishment() {
    std::string code = core::rtrim(fields.cod_2000);
    fields.establecimiento.clear();
    std::optional<std::string> name;
    if (!core::isBlank(code)) {
        dbf::Table& k = table("kabmesta");
        int est = k.fieldIndex("estcests"), nom = k.fieldIndex("esttdscl");
        if (est >= 0 && nom >= 0)
            k.scan([&](const dbf::RowView& r) {
                // Returning true goes on to the next row and false stops the scan, so the first
                // match gives the name.
                if (!exactEquals(r.text(est), code)) return true;
                name = core::rtrim(r.text(nom));
                return false;
            });
    }
    if (name) fields.establecimiento = *name;
    else fields.cod_2000.clear();
}

void Registry::setEstablishment(const std::string& code) {
    fields.cod_2000 = code;
    checkEstablishment();
    focus.reset();
}

// Starts a new professional, from Rest only. The configured establishment is proposed, and
// checkEstablishment() empties it again if `kabmesta` does not hold it.
void Registry::nuevo() {
    if (state_ != RegistryState::Rest) return;
    clearFields();
    state_ = RegistryState::New;
    if (ctx_.session.configured() && !core::isBlank(ctx_.session.g_crenipress)) {
        fields.cod_2000 = ctx_.session.g_crenipress;
        checkEstablishment();
    }
    focus = Box::Dni;
}

// The choice comes back through p_Personal_m(), which calls mostrar_datos() on this object; a
// cancelled search leaves the window as it was.
void Registry::buscar(Chooser& chooser) {
    if (!buttons().buscar) return;
    p_Personal_m(ctx_.session, chooser, *this);
}

// Loads the first `medicos` row with this code into the boxes. It does nothing while the fields
// are open, so a search cannot overwrite unsaved typing.
void Registry::mostrar_datos(const std::string& code) {
    if (fieldsOpen()) return;
    std::optional<dbf::Record> row;
    dbf::Table& t = table("medicos");
    int c = t.fieldIndex("codpsal");
    t.scan([&](const dbf::RowView& r) {
        if (!exactEquals(r.text(c), code)) return true;
        row = r.record();
        return false;
    });
    // An unknown code returns before clearFields(), so what was shown stays.
    if (!row) return;

    clearFields();
    // Set after clearFields(), which would empty them. updateRows() and eliminar() find the rows
    // by these stored values, not by what the boxes hold later.
    loadedCode_ = core::rtrim(row->text("codpsal"));
    loaded2000_ = core::rtrim(row->text("cod_2000"));
    fields.codigo = loadedCode_;
    fields.dni = core::trim(dniOf(loadedCode_));
    fields.nombre = core::rtrim(row->text("nombre"));
    fields.plaza = row->number("plaza");
    fields.cod_2000 = loaded2000_;
    fields.fecha_ing = core::formatDate((*row)["fecha_ing"].date());
    fields.fecha_baja = core::formatDate((*row)["fecha_baja"].date());
    // Turns the stored code into a list index. A code outside the loaded professions, for example
    // one no longer active, leaves the index at the default of a cleared form.
    for (size_t i = 0; i < professions_.size(); ++i)
        if (exactEquals(professions_[i].cod_prof, row->text("cod_prof"))) fields.profesion = static_cast<int>(i);
    for (size_t i = 0; i < condiciones().size(); ++i)
        if (exactEquals(condiciones()[i].code, row->text("cod_cond"))) fields.condicion = static_cast<int>(i);
    // This may empty the establishment box when the code is not in `kabmesta`; `loaded2000_` still
    // holds the stored code.
    checkEstablishment();
    // Consultation is kept on purpose of the state rules: moving to Shown would enable modificar()
    // and eliminar().
    state_ = state_ == RegistryState::Consultation ? RegistryState::Consultation : RegistryState::Shown;
}

void Registry::modificar() {
    if (state_ == RegistryState::Shown) state_ = RegistryState::Modify;
}

// Collects the rows with this DNI inside the configured establishment only; the same DNI
// registered elsewhere is not a duplicate.
std::vector<dbf::Record> Registry::sameDni(const std::string& dni) {
    std::vector<dbf::Record> out;
    // A blank DNI is no DNI: it must not match the blanks of a short code.
    if (core::isBlank(dni)) return out;
    dbf::Table& t = table("medicos");
    int c = t.fieldIndex("codpsal"), e = t.fieldIndex("cod_2000");
    t.forEach([&](const dbf::RowView& r) {
        if (exactEquals(r.text(e), ctx_.session.g_crenipress) && exactEquals(dniOf(r.text(c)), dni))
            out.push_back(r.record());
    });
    return out;
}

// Early warning while adding a professional. It reports the first duplicate and empties the box;
// guardar() repeats the test, so saving does not depend on this having run.
void Registry::dniTyped() {
    if (state_ != RegistryState::New) return;
    std::vector<dbf::Record> rows = sameDni(core::trim(fields.dni));
    if (rows.empty()) return;
    const dbf::Record& r = rows.front();
    ctx_.ui.message("El Nro de DNI ya se encuentra registrado. VERIFIQUE\r\rCódigo: " + core::rtrim(r.text("codpsal")) +
                        "\rNombre: " + core::rtrim(r.text("nombre")) +
                        "\rEstablecimiento: " + core::rtrim(r.text("cod_2000")),
                    "Validar", Icon::Exclamation);
    fields.dni.clear();
    focus = Box::Dni;
}

// Callers tell two cases apart: nullopt is a text that is no date, and an empty date is a box left
// blank.
std::optional<dbf::Date> Registry::date(const std::string& box) const { return core::parseDate(box); }

// The date checks both on leaving a date box and again at the save, so a date refused
// on leaving can never be stored by pressing "Guardar" at once.
bool Registry::dateChecks(Box box, bool onLeave) {
    // Leaving a box writes to the status line, while saving opens a message. The focus is set only
    // when nothing has claimed it yet, so the first refused box keeps it.
    auto say = [&](const std::string& text) {
        if (onLeave) ctx_.ui.status(text, 0);
        else ctx_.ui.message(text, kApp, Icon::Exclamation);
        if (!focus) focus = box;
        return false;
    };
    std::optional<dbf::Date> ing = date(fields.fecha_ing), baja = date(fields.fecha_baja);
    std::optional<dbf::Date> own = box == Box::FechaIng ? ing : baja;
    if (!own) return say("Fecha no válida. VERIFIQUE");
    // A blank box passes here; whether a date is compulsory is decided by leave() and guardar().
    if (own->empty()) return true;
    // Today itself is accepted.
    if (*own > today()) return say("Fecha futura. VERIFIQUE");
    // The other date is compared only when it is valid and filled in, so each box reports its own
    // faults. Equal dates pass in both directions: hired and left on the same day is allowed.
    if (box == Box::FechaIng && baja && !baja->empty() && *ing > *baja)
        return say("La Fecha de Ingreso no puede ser posterior a la fecha de Baja. VERIFIQUE");
    if (box == Box::FechaBaja && ing && !ing->empty() && *baja < *ing)
        return say("La Fecha de Baja no puede ser anterior a la fecha de Ingreso. VERIFIQUE");
    return true;
}

// Returns whether the focus may leave the box. Outside editing it always may, so a record that is
// only shown raises no complaints.
bool Registry::leave(Box box) {
    if (!fieldsOpen()) return true;
    auto empty = [&] {
        ctx_.ui.status(kEmpty, 0);
        return false;
    };
    switch (box) {
    case Box::Dni: return core::isBlank(fields.dni) ? empty() : true;
    case Box::Nombre: return core::isBlank(fields.nombre) ? empty() : true;
    case Box::Profesion: return fields.profesion < 0 ? empty() : true;
    case Box::Condicion: return fields.condicion < 0 ? empty() : true;
    case Box::FechaIng:
        // The first test keeps an invalid text from being dereferenced; such a text falls through
        // to dateChecks(), which reports it as invalid rather than empty.
        if (date(fields.fecha_ing) && date(fields.fecha_ing)->empty()) return empty();
        return dateChecks(box, true);
    case Box::FechaBaja:
        if (date(fields.fecha_baja) && date(fields.fecha_baja)->empty()) {
            // Answering yes means the user wants to type a leaving date, so the box is not left;
            // answering no accepts the blank.
            if (ctx_.ui.yesNo("Desea registrar la Fecha de baja.", "Validar", Icon::Question)) return empty();
            return true;
        }
        return dateChecks(box, true);
    }
    return true;
}

// "1", the DNI and the college code: DNI 12345678 with college "01" gives "11234567801". The
// profession index is not checked here, so it has to be valid before the call.
std::string Registry::composedCode() const {
    return "1" + core::trim(fields.dni) + professions_[static_cast<size_t>(fields.profesion)].cod_col;
}

// Saves in a fixed order: duplicate DNI, checks of the boxes, unchanged code, confirmation,
// writing. It returns true only when rows were written; any refusal leaves the state as it was, so
// the user can correct and try again.
bool Registry::guardar() {
    if (!fieldsOpen()) return false;
    focus.reset();
    const std::string dni = core::trim(fields.dni);
    // Tested for new rows only, since a professional being changed would find their own row.
    if (state_ == RegistryState::New && !sameDni(dni).empty()) {
        ctx_.ui.message("El Nro de DNI " + fields.dni +
                            " ya se encuentra registrado para otro profesional de la salud en el sistema.\r\r"
                            "Para MODIFICAR el registro utilice la opción de Búsqueda",
                        kApp, Icon::Stop);
        return false;
    }

    bool failed = false;
    // Notes a failure without stopping, so one attempt shows each fault found before the closing
    // message. Only the first fault that names a box sets the focus.
    auto fail = [&](const char* text, std::optional<Box> box = std::nullopt) {
        ctx_.ui.message(text, kApp, Icon::Exclamation);
        failed = true;
        if (box && !focus) focus = box;
    };
    if (dni.size() != 8 || !allDigits(dni)) fail("Ingrese el Nro de DNI. VERIFIQUE", Box::Dni);
    std::string name = core::trim(fields.nombre);
    // The minimum of 11 characters is counted on the box as typed and the maximum of 40 on the
    // trimmed name.
    if (core::utf8Length(fields.nombre) <= 10 || name.empty() || core::utf8Length(name) > 40 || !plainLetters(name))
        fail("Ingrese los Apellidos y Nombres. VERIFIQUE");
    if (core::trim(fields.cod_2000).size() < 10) fail("Ingrese el Código TELPUX del Establecimiento. VERIFIQUE");
    if (fields.profesion < 0 || static_cast<size_t>(fields.profesion) >= professions_.size())
        fail("Seleccione la Profesión. VERIFIQUE");
    if (fields.condicion < 0 || static_cast<size_t>(fields.condicion) >= condiciones().size())
        fail("Seleccione la condición. VERIFIQUE");
    std::optional<dbf::Date> ing = date(fields.fecha_ing);
    // The hiring date is compulsory. The leaving date below may be blank, but an invalid text in
    // it still fails, which lets insertRow() and updateRows() dereference both dates without a
    // test.
    if (!ing || ing->empty()) fail("Ingrese la Fecha de Ingreso. VERIFIQUE");
    else if (!dateChecks(Box::FechaIng, false)) failed = true;
    if (!dateChecks(Box::FechaBaja, false)) failed = true;
    if (failed) {
        ctx_.ui.message("Corriga los errores mostrados y vuelva a GRABAR", kApp, Icon::Information);
        return false;
    }

    // Placed after the checks because composedCode() indexes `professions_` with the chosen
    // profession.
    const std::string code = composedCode();
    // A change keeps the professional's code: records already name the professional by it.
    if (state_ == RegistryState::Modify && !exactEquals(code, loadedCode_)) {
        ctx_.ui.message("No se puede cambiar el DNI ni el colegio profesional de un profesional registrado "
                        "(código " + loadedCode_ + "). VERIFIQUE",
                        kApp, Icon::Exclamation);
        return false;
    }
    if (!ctx_.ui.yesNo("Seguro de Grabar los datos", "Grabar", Icon::Question)) return false;

    if (state_ == RegistryState::New) {
        insertRow();
        fields.codigo = code;
    } else if (!updateRows()) {
        ctx_.ui.message("No se encontró el registro del profesional " + loadedCode_ + " del establecimiento " +
                            loaded2000_ + ": puede haber sido eliminado. No se grabaron los cambios.",
                        kApp, Icon::Stop);
        return false;
    }
    // Shows the name as it was stored, trimmed and in upper case.
    fields.nombre = core::upper(name);
    state_ = RegistryState::Rest;
    return true;
}

// Relies on guardar() having checked the indexes and the dates. Columns not set here keep the
// values of a blank record.
void Registry::insertRow() {
    dbf::Table& t = table("medicos");
    dbf::Record r = t.blankRecord();
    r["codpsal"] = composedCode();
    r["nombre"] = core::upper(core::trim(fields.nombre));
    r["plaza"] = fields.plaza;
    r["cod_2000"] = core::trim(fields.cod_2000);
    r["cod_prof"] = professions_[static_cast<size_t>(fields.profesion)].cod_prof;
    r["cod_cond"] = condiciones()[static_cast<size_t>(fields.condicion)].code;
    r["fecha_ing"] = *date(fields.fecha_ing);
    r["fecha_baja"] = *date(fields.fecha_baja);
    t.append(r);
}

// Writes the boxes into each row with the loaded code and establishment, and tells whether there
// was one. The code and the establishment themselves are not rewritten.
bool Registry::updateRows() {
    dbf::Table& t = table("medicos");
    int c = t.fieldIndex("codpsal"), e = t.fieldIndex("cod_2000");
    // Row numbers are gathered first and the rows changed afterwards, so the table is not written
    // while it is being walked.
    std::vector<size_t> rows;
    t.forEach([&](const dbf::RowView& r) {
        if (exactEquals(r.text(c), loadedCode_) && exactEquals(r.text(e), loaded2000_)) rows.push_back(r.recno());
    });
    dbf::Date baja = *date(fields.fecha_baja);
    for (size_t recno : rows) {
        // The whole record is read back and only some columns replaced, so the remaining ones
        // survive the update.
        dbf::Record r = t.read(recno);
        r["nombre"] = core::upper(core::trim(fields.nombre));
        r["plaza"] = fields.plaza;
        r["cod_prof"] = professions_[static_cast<size_t>(fields.profesion)].cod_prof;
        r["cod_cond"] = condiciones()[static_cast<size_t>(fields.condicion)].code;
        r["fecha_ing"] = *date(fields.fecha_ing);
        // The window cannot remove a leaving date once stored.
        if (!baja.empty()) r["fecha_baja"] = baja;
        t.update(recno, r);
    }
    return !rows.empty();
}

// Deletes the shown professional after a confirmation, matching rows by code alone, whatever their
// establishment. The window then returns to Rest with the configured establishment proposed.
void Registry::eliminar() {
    if (state_ != RegistryState::Shown) return;
    if (!ctx_.ui.yesNo("Seguro de ELIMINAR los datos", "Eliminar", Icon::Question)) return;
    dbf::Table& t = table("medicos");
    int c = t.fieldIndex("codpsal");
    std::vector<size_t> rows;
    t.forEach([&](const dbf::RowView& r) {
        if (exactEquals(r.text(c), loadedCode_)) rows.push_back(r.recno());
    });
    for (size_t recno : rows) t.markDeleted(recno);
    // Only now, because the search for the rows above needs `loadedCode_`.
    clearFields();
    if (ctx_.session.configured() && !core::isBlank(ctx_.session.g_crenipress)) {
        fields.cod_2000 = ctx_.session.g_crenipress;
        checkEstablishment();
    }
    state_ = RegistryState::Rest;
}

// Fills an empty `medicos` with the configured establishment's staff from `mstrpers.dbf`. Rows are
// prepared in memory and appended together at the end. An unreadable source leaves `preloadShown_`
// set, so the user can try again.
void Registry::precargar() {
    if (!preloadShown_) return;
    if (core::trim(ctx_.session.g_s_ambito) != "1") {
        ctx_.ui.message("La pre-carga solo se realiza si esta configurado como Establecimiento.", "Validar",
                        Icon::Exclamation);
        return;
    }
    if (!ctx_.ui.yesNo("Seguro de cargar la información del profesional MÉDICO y/o OBSTETRA.\r"
                       "LA INFORMACIÓN EXISTENTE SERA REEMPLAZADA.",
                       kPreloadTitle, Icon::Question))
        return;

    dbf::Table& medicos = table("medicos");
    // Counted again because rows may have been added since open() looked; the pre-load never mixes
    // with existing rows.
    if (medicos.liveCount() > 0) {
        preloadShown_ = false;
        ctx_.ui.message("La tabla de profesionales ya tiene registros: no se cargó ningún profesional.", kPreloadTitle,
                        Icon::Information);
        return;
    }

    std::string folder = ctx_.session.vm._vmpathqordat;
    // Adds a separator only when the folder lacks one; an empty folder stays empty, and the bare
    // file name goes to localPath().
    if (!folder.empty() && folder.back() != '\\' && folder.back() != '/') folder += '\\';
    const std::string path = core::localPath(folder + "mstrpers.dbf", ctx_.folders);

    // The whole personnel table is read before anything is written, so a damaged one
    // appends nothing.
    std::vector<dbf::Record> source;
    try {
        dbf::Table src = dbf::Table::open(path, dbf::Access::ReadOnly);
        if (src.fieldIndex("codpsal") < 0 || src.fieldIndex("cod_2000") < 0)
            throw dbf::Error(dbf::ErrorCode::NoSuchField, path, "La tabla no tiene los campos codpsal y cod_2000");
        source = src.readAll();
    } catch (const dbf::Error& e) {
        ctx_.ui.message(std::string("No se puede leer la tabla de personal QOR:\r") + e.what() +
                            "\rNo se cargó ningún profesional.",
                        kPreloadTitle, Icon::Stop);
        return;
    }

    // Compared as numbers without leading zeros, so "0000012345" and "12345" are the same
    // establishment. When the configured code is blank, not numeric or all zeros, no row is taken.
    const std::optional<std::string> ours = codeNumber(ctx_.session.g_crenipress);
    std::vector<dbf::Record> rows;
    std::vector<std::string> dnis;
    size_t skipped = 0;
    for (const dbf::Record& s : source) {
        const std::string code = core::rtrim(s.text("codpsal"));
        const std::string_view college = lastTwo(code);
        if (!ours || ours->empty() || codeNumber(s.text("cod_2000")) != ours) continue;
        // Rows of another establishment or college are passed over silently; only the rows refused
        // further down count as skipped.
        if (college != "01" && college != "05" && college != "06") continue;

        // Eleven digits are the leading digit, eight of DNI and two of college, the shape
        // composedCode() builds.
        bool ok = code.size() == 11 && allDigits(code);
        const std::string dni = dniOf(code);
        for (const std::string& d : dnis) ok = ok && d != dni;   // one DNI per establishment
        dbf::Record r = medicos.blankRecord();
        // Copies the columns both tables have, by name; the others stay blank. The first value
        // that does not fit ends the loop and rejects the whole row.
        for (size_t i = 0; ok && i < medicos.fields().size(); ++i) {
            const dbf::Field& f = medicos.fields()[i];
            if (!s.has(f.name)) continue;
            std::optional<dbf::Value> v = fitted(f, s[f.name]);
            if (v) r[i] = *v;
            else ok = false;
        }
        if (!ok) {
            ++skipped;
            continue;
        }
        r["codpsal"] = code;
        // Pads to ten digits, the length guardar() asks for: "12345" becomes "0000012345".
        r["cod_2000"] = std::string(10 - ours->size(), '0') + *ours;
        // Remembered only for accepted rows, so a rejected row does not block a later good one
        // with the same DNI.
        dnis.push_back(dni);
        rows.push_back(std::move(r));
    }
    if (!rows.empty()) medicos.appendAll(rows);
    // The pre-load is withdrawn even when no row qualified; the message then reports 0 loaded.
    preloadShown_ = false;

    std::string text = "Profesionales cargados: " + std::to_string(rows.size()) + ".";
    if (skipped)
        text += "\rRegistros omitidos por un código que no es de 11 dígitos, un dato demasiado largo o un DNI "
                "repetido: " + std::to_string(skipped) + ".";
    ctx_.ui.message(text, kPreloadTitle, Icon::Information);
}

}  // namespace lookups
