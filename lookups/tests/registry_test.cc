/*
 * Runs the registry of health professionals, kept in the table medicos, through opening, entry,
 * saving, deletion, search and pre-load. After open the registry rests, or stays in Consultation
 * at level 3; nuevo leads to New, mostrar_datos to Shown and modificar to Modify, and a new entry
 * saved or a deletion leads back to Rest. Tests fill the public fields as a user would, queue yes
 * or no answers in root.ui and read the messages back from it. What was stored is checked by
 * reading the table itself, not by asking the registry.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "core/text.h"
#include "lookups/procedures.h"
#include "lookups/registry.h"
#include "lookups/tests/catalogues.h"
#include "lookups/tests/scripted_chooser.h"

using namespace lookups;
using core::Icon;

namespace {

// One row of medicos as plain text, with trailing blanks cut and dates as dd-mm-yyyy, so a test
// can compare a whole row with a literal. A date without a value becomes an empty string.
struct Registered {
    std::string codpsal, nombre, cod_2000, cod_prof, cod_cond, fecha_ing, fecha_baja;
    double plaza;
    bool operator==(const Registered&) const = default;
};

// Lets a failed comparison print readable rows; the bars show where a column is empty.
std::ostream& operator<<(std::ostream& o, const Registered& r) {
    return o << r.codpsal << "|" << r.nombre << "|" << r.cod_2000 << "|" << r.cod_prof << "|" << r.cod_cond << "|"
             << r.fecha_ing << "|" << r.fecha_baja << "|" << r.plaza;
}

struct Fixture {
    // Must stay above reg: members are built in the order of declaration, and reg is built from
    // root.ctx.
    fixture::Root root;
    Registry reg{root.ctx};

    // Level 1 is the one with full editing and the pre-load, and level 3 only allows consultation.
    explicit Fixture(const std::string& level = "1", bool withProfessionals = true) {
        fixture::catalogues(root, {"kabmesta", "medicos", "profesio"});
        // Written again without rows, because the pre-load is offered only while medicos is empty.
        if (!withProfessionals) root.table("medicos", {}, {});
        root.configure(level);
        // Replaces the clock, so that 15-06-2016 is today and 16-06-2016 is a future date in every
        // test.
        reg.today = [] { return dbf::Date{2016, 6, 15}; };
    }

    std::vector<Registered> rows() {
        std::vector<Registered> out;
        // Opened anew at each call, so the result is what was really stored. Rows marked as
        // deleted don't appear, and the tests count on that when they compare sizes.
        dbf::Table t = dbf::Table::open(root.ctx.tables.pathOf("medicos"), dbf::Access::ReadOnly);
        for (const dbf::Record& r : t.readAll())
            out.push_back({core::rtrim(r.text("codpsal")), core::rtrim(r.text("nombre")), core::rtrim(r.text("cod_2000")),
                           core::rtrim(r.text("cod_prof")), core::rtrim(r.text("cod_cond")),
                           core::formatDate(r["fecha_ing"].date()), core::formatDate(r["fecha_baja"].date()),
                           r.number("plaza")});
        return out;
    }

    // A new professional typed in full: physician (college 01), named, contracted.
    void typeNew(const std::string& dni = "41234567") {
        // Comes first, as it opens the fields and fills in the establishment, which isn't typed
        // below.
        reg.nuevo();
        reg.fields.dni = dni;
        reg.fields.nombre = "GARCIA LOPEZ PEDRO";
        // A position in the list of professions, not a code: 0 stands for profession 01 of college
        // 01. The condition works alike, and position 1 is stored as 02.
        reg.fields.profesion = 0;
        reg.fields.condicion = 1;
        reg.fields.fecha_ing = "01-02-2015";
    }
};

}  // namespace

TEST(Registry, OpensByLevelAndConfiguration) {
    {
        Fixture f;
        // Set after the constructor has configured the session and before open, which refuses to
        // start with this value.
        f.root.ctx.session.g_n_periodo = 9999;
        EXPECT_FALSE(f.reg.open());
        ASSERT_EQ(f.root.ui.shown.size(), 1u);
        EXPECT_EQ(f.root.ui.shown[0].text,
                  "No se ha configurado el aplicativo. VERIFIQUE en: Adminstración\\Configuración Local");
        EXPECT_EQ(f.root.ui.shown[0].icon, Icon::Stop);
    }
    {
        Fixture f("1");
        ASSERT_TRUE(f.reg.open());
        EXPECT_EQ(f.reg.state(), RegistryState::Rest);
        // Hidden because the catalogue already puts rows in medicos.
        EXPECT_FALSE(f.reg.preloadShown());
        auto b = f.reg.buttons();
        EXPECT_TRUE(b.nuevo && b.buscar && b.editingShown);
        EXPECT_FALSE(b.modificar || b.eliminar || b.guardar);
        // Active professions of colleges 01, 05, 06 and 03, in table order.
        std::vector<std::string> professions;
        for (const Profession& p : f.reg.professions()) professions.push_back(p.cod_prof + "/" + p.cod_col);
        // The order matters beyond display: fields.profesion is a position in this list, so 0 is
        // 01/01 and 1 is 03/05.
        EXPECT_EQ(professions, (std::vector<std::string>{"01/01", "03/05", "04/06", "06/03"}));
    }
    {
        // An empty table makes the pre-load visible even at the level where the editing buttons
        // are hidden.
        Fixture f("3", false);
        ASSERT_TRUE(f.reg.open());
        EXPECT_EQ(f.reg.state(), RegistryState::Consultation);
        EXPECT_TRUE(f.reg.preloadShown());
        auto b = f.reg.buttons();
        EXPECT_TRUE(b.buscar);
        EXPECT_FALSE(b.editingShown);
        // Called directly, without its button, to show that the method itself checks the level.
        f.reg.nuevo();   // not offered at this level
        EXPECT_EQ(f.reg.state(), RegistryState::Consultation);
    }
}

TEST(Registry, NewFillsTheConfiguredEstablishmentOrLeavesItEmpty) {
    Fixture f;
    ASSERT_TRUE(f.reg.open());
    f.reg.nuevo();
    EXPECT_EQ(f.reg.state(), RegistryState::New);
    EXPECT_EQ(f.reg.fields.cod_2000, "0000006213");
    EXPECT_EQ(f.reg.fields.establecimiento, "HOSPITAL SAN JOSE");
    EXPECT_EQ(f.reg.focus, Registry::Box::Dni);

    Fixture g;
    // Changed before open. nuevo looks the code up, and when the master lacks it the box stays
    // empty rather than showing a code without a name.
    g.root.ctx.session.g_crenipress = "0000001111";   // not in the master
    ASSERT_TRUE(g.reg.open());
    g.typeNew();
    EXPECT_EQ(g.reg.fields.cod_2000, "");
    // typeNew doesn't type an establishment, so this is the one check that fails.
    EXPECT_FALSE(g.reg.guardar());
    EXPECT_TRUE(g.root.ui.saw("Ingrese el Código TELPUX del Establecimiento. VERIFIQUE"));
}

TEST(Registry, ARegisteredDniIsRefusedWhileTypingAndAtTheSave) {
    Fixture f;
    ASSERT_TRUE(f.reg.open());
    // Registered in this establishment under another college.
    f.typeNew("41789023");
    f.reg.dniTyped();
    ASSERT_EQ(f.root.ui.shown.size(), 1u);
    EXPECT_EQ(f.root.ui.shown[0].text,
              "El Nro de DNI ya se encuentra registrado. VERIFIQUE\r\rCódigo: 14178902305\rNombre: SALAZAR ROJAS MARIA"
              "\rEstablecimiento: 0000006213");
    EXPECT_EQ(f.root.ui.shown[0].title, "Validar");
    // The box is emptied, so the duplicate can't stay in it unnoticed.
    EXPECT_EQ(f.reg.fields.dni, "");

    f.root.ui.shown.clear();
    // Put back without calling dniTyped, so that guardar has to find the duplicate by itself. It
    // reports this alone, without the closing message of the ordinary checks.
    f.reg.fields.dni = "41789023";
    EXPECT_FALSE(f.reg.guardar());
    ASSERT_EQ(f.root.ui.shown.size(), 1u);
    EXPECT_EQ(f.root.ui.shown[0].text,
              "El Nro de DNI 41789023 ya se encuentra registrado para otro profesional de la salud en el sistema.\r\r"
              "Para MODIFICAR el registro utilice la opción de Búsqueda");
    EXPECT_EQ(f.root.ui.shown[0].icon, Icon::Stop);
    EXPECT_EQ(f.reg.state(), RegistryState::New);
    EXPECT_EQ(f.rows().size(), 7u);

    // Registered only for another establishment: accepted.
    f.root.ui.shown.clear();
    // This DNI belongs to 14500000101, which is registered in the other hospital, and only the
    // configured establishment counts.
    f.reg.fields.dni = "45000001";
    f.reg.dniTyped();
    EXPECT_TRUE(f.root.ui.shown.empty());
    // An empty DNI is no registered DNI.
    f.reg.fields.dni = "";
    f.reg.dniTyped();
    EXPECT_TRUE(f.root.ui.shown.empty());
}

TEST(Registry, SaveChecksReportEveryFailure) {
    struct Case {
        const char* what;
        std::function<void(Registry::Fields&)> edit;
        std::vector<std::string> messages;   // then "Corriga..." when any
    };
    // Every case starts from a complete entry dated 01-02-2015. Assigning {} must leave profession
    // and condition unselected, which can't be 0, as 0 is the first choice. Names are measured
    // with their blanks: "  ANA LUZ " has 10 characters and is refused, while one more blank makes
    // 11 and passes. A leaving date before the entry date brings two messages, one for each date,
    // but equal dates are accepted.
    const std::vector<Case> cases = {
        {"everything empty",
         [](Registry::Fields& x) { x = {}; },
         {"Ingrese el Nro de DNI. VERIFIQUE", "Ingrese los Apellidos y Nombres. VERIFIQUE",
          "Ingrese el Código TELPUX del Establecimiento. VERIFIQUE", "Seleccione la Profesión. VERIFIQUE",
          "Seleccione la condición. VERIFIQUE", "Ingrese la Fecha de Ingreso. VERIFIQUE"}},
        {"short DNI", [](Registry::Fields& x) { x.dni = "4123456"; }, {"Ingrese el Nro de DNI. VERIFIQUE"}},
        {"name of ten characters, blanks count", [](Registry::Fields& x) { x.nombre = "  ANA LUZ "; },
         {"Ingrese los Apellidos y Nombres. VERIFIQUE"}},
        {"name of eleven", [](Registry::Fields& x) { x.nombre = "  ANA LUZ  "; }, {}},
        {"a name with other letters", [](Registry::Fields& x) { x.nombre = "NUÑEZ PAZ LUIS"; },
         {"Ingrese los Apellidos y Nombres. VERIFIQUE"}},
        {"entry date that is no date", [](Registry::Fields& x) { x.fecha_ing = "31-02-2015"; },
         {"Ingrese la Fecha de Ingreso. VERIFIQUE"}},
        {"entry date tomorrow", [](Registry::Fields& x) { x.fecha_ing = "16-06-2016"; }, {"Fecha futura. VERIFIQUE"}},
        {"entry date today", [](Registry::Fields& x) { x.fecha_ing = "15-06-2016"; }, {}},
        {"leaving before entry", [](Registry::Fields& x) { x.fecha_baja = "31-01-2015"; },
         {"La Fecha de Ingreso no puede ser posterior a la fecha de Baja. VERIFIQUE",
          "La Fecha de Baja no puede ser anterior a la fecha de Ingreso. VERIFIQUE"}},
        {"leaving on the entry day", [](Registry::Fields& x) { x.fecha_baja = "01-02-2015"; }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        ASSERT_TRUE(f.reg.open());
        f.typeNew();
        c.edit(f.reg.fields);
        // Answering no makes guardar return false in the valid cases too, so the same expectations
        // on state and row count hold for every case.
        f.root.ui.yesNoAnswers = {false};   // stop at the question when every check passes
        EXPECT_FALSE(f.reg.guardar());
        // The full list of texts is compared, so a check that stops at the first failure or
        // reports in another order would be noticed.
        std::vector<std::string> expected = c.messages;
        if (expected.empty()) expected.push_back("Seguro de Grabar los datos");
        else expected.push_back("Corriga los errores mostrados y vuelva a GRABAR");
        EXPECT_EQ(f.root.ui.texts(), expected);
        EXPECT_EQ(f.reg.state(), RegistryState::New);
        EXPECT_EQ(f.rows().size(), 7u);
    }
}

TEST(Registry, InsertsAProfessional) {
    Fixture f;
    ASSERT_TRUE(f.reg.open());
    f.typeNew();
    // Lower case and outer blanks are typed on purpose: the row below must hold the name in
    // capitals and trimmed.
    f.reg.fields.nombre = " garcia lopez pedro ";
    EXPECT_TRUE(f.reg.guardar());
    EXPECT_EQ(f.root.ui.shown.back().title, "Grabar");
    EXPECT_EQ(f.reg.state(), RegistryState::Rest);
    EXPECT_FALSE(f.reg.fieldsOpen());
    // Built at the save from 1, the DNI 41234567 and college 01 of the chosen profession.
    EXPECT_EQ(f.reg.fields.codigo, "14123456701");
    // The new row is appended at the end. Leaving date and plaza weren't given and are stored
    // empty and as 0.
    EXPECT_EQ(f.rows().back(),
              (Registered{"14123456701", "GARCIA LOPEZ PEDRO", "0000006213", "01", "02", "01-02-2015", "", 0}));
}

TEST(Registry, ModifiesOnlyTheRowsOfTheProfessionalAsLoaded) {
    Fixture f;
    ASSERT_TRUE(f.reg.open());
    // The code occurs twice in the table, in rows 0 and 6. The one of the configured establishment
    // is loaded, and its middle digits fill the DNI box.
    f.reg.mostrar_datos("14012345601");
    EXPECT_EQ(f.reg.state(), RegistryState::Shown);
    EXPECT_EQ(f.reg.fields.dni, "40123456");
    EXPECT_EQ(f.reg.fields.establecimiento, "HOSPITAL SAN JOSE");
    EXPECT_EQ(f.reg.fields.profesion, 0);
    EXPECT_EQ(f.reg.fields.condicion, 0);
    auto b = f.reg.buttons();
    EXPECT_TRUE(b.buscar && b.modificar && b.eliminar);
    EXPECT_FALSE(b.nuevo || b.guardar);

    f.reg.modificar();
    f.reg.fields.nombre = "QUISPE HUAMAN JORGE LUIS";
    f.reg.fields.condicion = 2;
    f.reg.fields.fecha_baja = "31-05-2016";
    EXPECT_TRUE(f.reg.guardar());
    std::vector<Registered> rows = f.rows();
    // Condition position 2 is stored as 03. The entry date wasn't edited and must come back
    // unchanged.
    EXPECT_EQ(rows[0], (Registered{"14012345601", "QUISPE HUAMAN JORGE LUIS", "0000006213", "01", "03", "02-03-2009",
                                   "31-05-2016", 0}));
    // The same code in another establishment keeps its row.
    EXPECT_EQ(rows[6].nombre, "QUISPE HUAMAN JORGE");
    EXPECT_EQ(rows[6].cod_2000, "0000007000");

    // An empty leaving date keeps the stored one.
    f.reg.mostrar_datos("14012345601");
    f.reg.modificar();
    f.reg.fields.fecha_baja = "";
    EXPECT_TRUE(f.reg.guardar());
    EXPECT_EQ(f.rows()[0].fecha_baja, "31-05-2016");
}

TEST(Registry, AModificationCannotChangeTheCodeNorSaveNothing) {
    Fixture f;
    ASSERT_TRUE(f.reg.open());
    f.reg.mostrar_datos("14178902305");
    f.reg.modificar();
    // The DNI is part of the code that identifies the row, so another DNI would mean another
    // professional. The college is part of it too and is tried next, once the DNI is back to its
    // first value.
    f.reg.fields.dni = "99999999";
    EXPECT_FALSE(f.reg.guardar());
    EXPECT_EQ(f.root.ui.texts().back(),
              "No se puede cambiar el DNI ni el colegio profesional de un profesional registrado (código 14178902305). "
              "VERIFIQUE");
    f.reg.fields.dni = "41789023";
    f.reg.fields.profesion = 0;   // a physician: college 01
    EXPECT_FALSE(f.reg.guardar());
    // After a refusal the modification goes on, so the user can correct the box and save again.
    EXPECT_EQ(f.reg.state(), RegistryState::Modify);

    // Someone else deleted the row meanwhile: reported, not taken for a save.
    f.reg.fields.profesion = 1;
    {
        // Marks the row of 14178902305 as deleted through a separate table object. The block ends
        // that object's life before guardar runs.
        dbf::Table t = dbf::Table::open(f.root.ctx.tables.pathOf("medicos"));
        t.markDeleted(1);
    }
    // All checks pass this time, but no row is left to update. That must count as a failure, with
    // the registry still in Modify.
    EXPECT_FALSE(f.reg.guardar());
    EXPECT_EQ(f.root.ui.shown.back().icon, Icon::Stop);
    EXPECT_EQ(f.reg.state(), RegistryState::Modify);
    EXPECT_EQ(f.rows().size(), 6u);
}

TEST(Registry, DeletesEveryRowOfTheCode) {
    Fixture f;
    ASSERT_TRUE(f.reg.open());
    f.reg.mostrar_datos("14012345601");
    // Only one answer is queued. The second eliminar finds none and its question is taken as a
    // yes.
    f.root.ui.yesNoAnswers = {false};
    f.reg.eliminar();
    EXPECT_EQ(f.rows().size(), 7u);
    EXPECT_EQ(f.reg.state(), RegistryState::Shown);
    f.reg.eliminar();
    EXPECT_EQ(f.root.ui.shown.back().text, "Seguro de ELIMINAR los datos");
    std::vector<Registered> rows = f.rows();
    // Two rows go, from 7 to 5: unlike a modification, a deletion also reaches the row in the
    // other establishment.
    ASSERT_EQ(rows.size(), 5u);
    for (const Registered& r : rows) EXPECT_NE(r.codpsal, "14012345601");
    EXPECT_EQ(f.reg.state(), RegistryState::Rest);
    EXPECT_FALSE(f.reg.fieldsOpen());
    // The boxes go back to their starting content, which includes the configured establishment and
    // not only blanks.
    EXPECT_EQ(f.reg.fields.cod_2000, "0000006213");
    EXPECT_EQ(f.reg.fields.dni, "");
}

TEST(Registry, FindsThroughItsLookup) {
    Fixture f("3");
    ASSERT_TRUE(f.reg.open());
    fixture::ScriptedChooser c;
    // The second, empty reply plays a cancelled window.
    c.replies = {{"14500000101", "MENDOZA RUIZ CARLOS      "}, {}};
    f.reg.buscar(c);
    ASSERT_EQ(c.opened.size(), 1u);
    EXPECT_EQ(c.opened[0].window, "hpersonal_m");
    // At this level a loaded professional doesn't lead to Shown, so modifying and deleting don't
    // become available.
    EXPECT_EQ(f.reg.state(), RegistryState::Consultation);
    EXPECT_EQ(f.reg.fields.codigo, "14500000101");
    EXPECT_EQ(f.reg.fields.establecimiento, "HOSPITAL REGIONAL");
    f.reg.buscar(c);   // cancelled: still showing the same
    EXPECT_EQ(f.reg.fields.codigo, "14500000101");
    // A code that isn't found leaves the fields as they were instead of emptying them.
    f.reg.mostrar_datos("19999999901");   // no such code
    EXPECT_EQ(f.reg.fields.codigo, "14500000101");
}

TEST(Registry, AnEstablishmentChosenForTheBoxIsChecked) {
    Fixture f;
    ASSERT_TRUE(f.reg.open());
    f.reg.nuevo();
    fixture::ScriptedChooser c;
    // Codes and names alternate, and the establishment is the last pair. Its code comes with
    // trailing blanks, which must be cut before it is looked up in the master.
    c.replies = {{"23", "DISA LIMA SUR", "02", "RED ESTE", "01", "MICRO C", "0000007000  ", "HOSPITAL REGIONAL"},
                 {"01", "X", "01", "X", "01", "X", "0000000001", "NO EXISTE"}};
    p_Estable_m(f.root.ctx.session, c, f.reg);
    EXPECT_EQ(c.opened.at(0).window, "hestable");
    EXPECT_EQ(f.reg.fields.cod_2000, "0000007000");
    EXPECT_EQ(f.reg.fields.establecimiento, "HOSPITAL REGIONAL");
    // The reply carries a name for this code, but the name isn't taken over when the master
    // doesn't know the code.
    p_Estable_m(f.root.ctx.session, c, f.reg);   // not in the master: both boxes emptied
    EXPECT_EQ(f.reg.fields.cod_2000, "");
    EXPECT_EQ(f.reg.fields.establecimiento, "");
}

TEST(Registry, LeavingChecksKeepTheFocus) {
    Fixture f;
    ASSERT_TRUE(f.reg.open());
    EXPECT_TRUE(f.reg.leave(Registry::Box::Dni));   // fields closed: nothing to check
    f.reg.nuevo();
    // These five boxes are empty after nuevo and each refuses to be left, with one status message
    // apiece. The establishment isn't among them, as nuevo has filled it.
    EXPECT_FALSE(f.reg.leave(Registry::Box::Dni));
    EXPECT_FALSE(f.reg.leave(Registry::Box::Nombre));
    EXPECT_FALSE(f.reg.leave(Registry::Box::Profesion));
    EXPECT_FALSE(f.reg.leave(Registry::Box::Condicion));
    EXPECT_FALSE(f.reg.leave(Registry::Box::FechaIng));
    EXPECT_EQ(f.root.ui.texts("status"), std::vector<std::string>(5, "El campo no puede estar vacio"));

    f.root.ui.shown.clear();
    // The leaving date is optional, so an empty box asks instead of refusing. Yes keeps the focus
    // and adds the status message; no lets the user move on.
    f.root.ui.yesNoAnswers = {true, false};
    EXPECT_FALSE(f.reg.leave(Registry::Box::FechaBaja));   // wants to type it
    EXPECT_TRUE(f.reg.leave(Registry::Box::FechaBaja));    // leaves it empty
    EXPECT_EQ(f.root.ui.texts(), (std::vector<std::string>{"Desea registrar la Fecha de baja.",
                                                           "El campo no puede estar vacio",
                                                           "Desea registrar la Fecha de baja."}));
    f.root.ui.shown.clear();
    // Entry one day after leaving: whichever of the two boxes is left, the check compares both
    // dates and keeps the focus.
    f.reg.fields.fecha_ing = "10-05-2016";
    f.reg.fields.fecha_baja = "09-05-2016";
    EXPECT_FALSE(f.reg.leave(Registry::Box::FechaIng));
    EXPECT_FALSE(f.reg.leave(Registry::Box::FechaBaja));
    // One day after the fixed today, and later than the entry date, so only the check for future
    // dates can refuse it.
    f.reg.fields.fecha_baja = "16-06-2016";
    EXPECT_FALSE(f.reg.leave(Registry::Box::FechaBaja));
    // The same day as the entry is allowed, seen from both boxes.
    f.reg.fields.fecha_baja = "10-05-2016";
    EXPECT_TRUE(f.reg.leave(Registry::Box::FechaBaja));
    EXPECT_TRUE(f.reg.leave(Registry::Box::FechaIng));
    // Three messages for five calls: the two accepted ones at the end add nothing.
    EXPECT_EQ(f.root.ui.texts("status"),
              (std::vector<std::string>{"La Fecha de Ingreso no puede ser posterior a la fecha de Baja. VERIFIQUE",
                                        "La Fecha de Baja no puede ser anterior a la fecha de Ingreso. VERIFIQUE",
                                        "Fecha futura. VERIFIQUE"}));
}

namespace {

// The outpatient-care personnel table: its own column set, a wider name.
void personnel(fixture::Root& r, const std::vector<std::vector<std::string>>& rows) {
    // Folder and file are made in capitals, while the setting below names the folder in small
    // letters as a Windows path. The pre-load has to find the table despite both differences.
    std::filesystem::create_directories(r.dir.path / "QORDAT");
    // The name is 60 wide, which leaves room for the 41-character name that must be skipped. There
    // is no leaving date and no plaza, so loaded rows get an empty date and 0.
    fixture::write((r.dir.path / "QORDAT" / "MSTRPERS.DBF").string(),
                   {dbf::Field::character("codpsal", 11), dbf::Field::character("nombre", 60),
                    dbf::Field::character("cod_2000", 10), dbf::Field::character("cod_prof", 2),
                    dbf::Field::character("cod_cond", 2), dbf::Field::date("fecha_ing"), dbf::Field::character("otro", 3)},
                   {"codpsal", "nombre", "cod_2000", "cod_prof", "cod_cond", "fecha_ing"}, rows);
    r.ctx.session.vm._vmpathqordat = "C:\\vak_app\\qordat\\";
}

}  // namespace

TEST(Registry, PreloadsTheEstablishmentsPhysiciansObstetriciansAndNurses) {
    Fixture f("1", false);
    // Eight rows: three loaded, two not meant for this registry and three skipped. The
    // establishment matches as 6213, with a leading blank or with zeros in front. The last row
    // repeats the DNI 00000001 under college 06, and the row that comes first wins.
    personnel(f.root, {{"10000000101", "ALVA RIOS JUAN", "6213", "01", "01", "01-01-2010"},
                       {"10000000205", "BRAVO DIAZ ROSA", "0000006213", "03", "02", "02-02-2011"},
                       {"10000000306", "CASTRO EGO LIA", " 6213", "04", "01", ""},
                       {"10000000403", "DAVILA FE IVAN", "6213", "06", "01", ""},           // college 03: not taken
                       {"10000000501", "ESPINO GIL ANA", "6214", "01", "01", ""},           // another establishment
                       {"1000000601", "FLORES HUGO", "6213", "01", "01", ""},               // ten digits: skipped
                       {"10000000701", std::string(41, 'X'), "6213", "01", "01", ""},       // name too long: skipped
                       {"10000000106", "ALVA RIOS JUAN", "6213", "04", "01", ""}});         // DNI again: skipped
    ASSERT_TRUE(f.reg.open());
    ASSERT_TRUE(f.reg.preloadShown());
    f.reg.precargar();
    EXPECT_EQ(f.root.ui.shown[0].text,
              "Seguro de cargar la información del profesional MÉDICO y/o OBSTETRA.\rLA INFORMACIÓN EXISTENTE SERA "
              "REEMPLAZADA.");
    EXPECT_EQ(f.root.ui.shown[0].title, "Pre Carga MSTR Personal QOR");
    // Establishment codes are stored padded to ten digits, however the source wrote them. A
    // missing entry date is accepted here, although a typed entry requires one.
    EXPECT_EQ(f.rows(), (std::vector<Registered>{
                            {"10000000101", "ALVA RIOS JUAN", "0000006213", "01", "01", "01-01-2010", "", 0},
                            {"10000000205", "BRAVO DIAZ ROSA", "0000006213", "03", "02", "02-02-2011", "", 0},
                            {"10000000306", "CASTRO EGO LIA", "0000006213", "04", "01", "", "", 0},
                        }));
    // The skipped count covers the three faulty rows only. The rows of another college or
    // establishment are left out of it.
    EXPECT_EQ(f.root.ui.shown.back().text,
              "Profesionales cargados: 3.\rRegistros omitidos por un código que no es de 11 dígitos, un dato "
              "demasiado largo o un DNI repetido: 3.");
    // The table now has rows, so the offer disappears without opening the registry again.
    EXPECT_FALSE(f.reg.preloadShown());
}

TEST(Registry, PreloadOnlyAtAnEstablishmentOnAnEmptyTableFromAReadableTable) {
    {
        Fixture f("2", false);
        personnel(f.root, {{"10000000101", "ALVA RIOS JUAN", "6213", "01", "01", ""}});
        ASSERT_TRUE(f.reg.open());
        f.reg.precargar();
        // The level is checked before the question, so this single message is all the user sees.
        EXPECT_EQ(f.root.ui.texts(),
                  std::vector<std::string>{"La pre-carga solo se realiza si esta configurado como Establecimiento."});
        EXPECT_TRUE(f.rows().empty());
        EXPECT_TRUE(f.reg.preloadShown());
    }
    {
        // A professional entered first: the pre-load appends nothing.
        Fixture f("1", false);
        personnel(f.root, {{"10000000101", "ALVA RIOS JUAN", "6213", "01", "01", ""}});
        ASSERT_TRUE(f.reg.open());
        f.typeNew();
        ASSERT_TRUE(f.reg.guardar());
        f.reg.precargar();
        // Only the professional typed above is there; the readable personnel row wasn't added.
        EXPECT_EQ(f.rows().size(), 1u);
        EXPECT_FALSE(f.reg.preloadShown());
    }
    {
        Fixture f("1", false);
        personnel(f.root, {{"10000000101", "ALVA RIOS JUAN", "6213", "01", "01", ""}});
        // Declining the question leaves the table empty, so the pre-load stays on offer.
        f.root.ui.yesNoAnswers = {false};
        ASSERT_TRUE(f.reg.open());
        f.reg.precargar();
        EXPECT_TRUE(f.rows().empty());
        EXPECT_TRUE(f.reg.preloadShown());
    }
    // The empty string means that no personnel file is created at all; the other text becomes a
    // file that isn't a DBF table. Both must end in the same way.
    for (const char* content : {"", "not a table at all, just some text long enough to be a header......"}) {
        Fixture f("1", false);
        f.root.ctx.session.vm._vmpathqordat = "C:\\vak_app\\qordat\\";
        if (*content) {
            std::filesystem::create_directories(f.root.dir.path / "qordat");
            // The stream is a temporary that closes at the end of the statement, so the text is on
            // disk before the pre-load reads it.
            std::ofstream(f.root.dir.path / "qordat" / "mstrpers.dbf") << content;
        }
        ASSERT_TRUE(f.reg.open());
        f.reg.precargar();
        // The question comes first and is answered yes; the failure to read is the second message.
        ASSERT_EQ(f.root.ui.shown.size(), 2u);
        // rfind with position 0 tests for a prefix. The detail after the line break differs
        // between the two cases and isn't compared.
        EXPECT_EQ(f.root.ui.shown[1].text.rfind("No se puede leer la tabla de personal QOR:\r", 0), 0u);
        EXPECT_EQ(f.root.ui.shown[1].icon, Icon::Stop);
        EXPECT_TRUE(f.rows().empty());
        // A failed read must not use up the offer: the user can correct the path and try again.
        EXPECT_TRUE(f.reg.preloadShown());
    }
}
