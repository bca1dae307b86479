/*
 * Drives the emergency form the way a user does, by typing, choosing, pressing Enter and leaving
 * fields, then checks the dialogs shown, the boxes and the rows stored. Tests on the fixture start
 * from an opened form over their own data root; typeGood() fills in a valid attention, applies an
 * edit and forgets the dialogs so far, so what is seen later comes from the step under test. Rows
 * are read back through the form's own store. Later tests put a second table set or two processes
 * on the same folder to check that one attention is inserted once.
 */
#include "registration/emergency_form.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "core/text.h"
#include "registration/emergency_rules.h"
#include "registration/finder.h"
#include "registration/tests/emergency_fixture.h"

namespace registration {
namespace {

// Dates are relative to the current day because the form compares them with today and with the
// working year.
std::string day(long offset) { return core::formatDate(core::addDays(core::today(), offset)); }

// Members are built in the order written, and the form needs both the context and the state, so it
// must stay last.
struct EmergencyTest : ::testing::Test {
    fixture::Root root;
    EmergencyState state;
    EmergencyForm form{*root.ctx, state};

    // A form that does not open ends the test here, before any field is touched.
    void SetUp() override { ASSERT_TRUE(form.start()); }

    dbf::Table& table() { return form.store().table(); }
    std::vector<dbf::Record> rows() { return table().readAll(); }
    std::vector<std::string> messages() { return root.ui.texts("message"); }
    // The edit runs after the whole attention is typed, so it overrides a good value. Dialogs are
    // cleared last: a warning raised while typing would otherwise be counted as one of the save's.
    void typeGood(const std::function<void(EmergencyForm&)>& edit = {}) {
        form.nuevo();
        fixture::typeGoodAttention(form);
        if (edit) edit(form);
        root.ui.shown.clear();
    }
    void saveGood(const std::function<void(EmergencyForm&)>& edit = {}) {
        typeGood(edit);
        form.guardar();
    }
    // The save's failures for the good attention with one edit.
    std::vector<std::string> failures(const std::function<void(EmergencyForm&)>& edit) {
        // Runs the checks alone, without a save, so no row is written and the next case starts
        // from the same table.
        typeGood(edit);
        std::vector<std::string> out;
        for (const Failure& f : form.recordChecks()) out.push_back(f.message);
        return out;
    }
    // Follows the search window's path: the finder copies a row into the shared buffer, then
    // chosen() makes the form show it. The row number is a position in the finder's list.
    void load(size_t row = 0) {
        Finder finder(table(), root.ctx->session, "fecate");
        finder.copyInto(row, state.buffer);
        form.chosen();
    }
    // Text columns are padded with blanks to their width, so they are trimmed before comparing.
    std::string stored(const dbf::Record& r, const char* column) { return core::rtrim(r.text(column)); }
};

TEST_F(EmergencyTest, AGoodAttentionIsWrittenWithAll57ColumnsAndTheFormIsNewAgain) {
    saveGood();
    // The first message is streamed only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(messages().empty()) << messages().front();
    ASSERT_EQ(root.ui.texts("yesno"), std::vector<std::string>{"Seguro de Grabar los datos"});
    auto all = rows();
    ASSERT_EQ(all.size(), 1u);
    const dbf::Record& r = all[0];
    // Stored values differ from typed ones: "0800" becomes "08:00", "hc123" becomes "HC123", and
    // document type 1 with 45678901 becomes "145678901". A companion of type 9 stores just "9".
    // The establishment columns at the start are not typed by the fixture at all.
    const std::pair<const char*, const char*> texts[] = {
        {"renipress", "0000005954"}, {"e_ubig", "150101"},   {"cod_disa", "34"},       {"cod_red", "01"},
        {"cod_mred", "02"},          {"horate", "08:00"},    {"numhc", "HC123"},       {"doc_iden", "145678901"},
        {"etnia", "80"},             {"financia", "02"},     {"sexo", "2"},            {"tipoedad", "1"},
        {"nomb", "ROSA"},            {"apell", "QUISPE MAMANI"}, {"direcc", "AV LOS ALAMOS 123"},
        {"ubig_resha", "150103"},    {"ubig_proce", "150103"}, {"acompana", "JUAN PEREZ"}, {"adoc_iden", "9"},
        {"motaten", "07"},           {"sitocurren", "150101"}, {"ups", "230100"},      {"coddiag1", "J18"},
        {"tipdiag1", "D"},           {"coddiag2", ""},       {"codcpt1", ""},          {"condicion", "1"},
        {"horegr", "10:30"},         {"destino", "01"},      {"des_eess", ""},         {"des_ups", ""},
        {"codpsal", "14567890101"},  {"ohoring", ""},        {"ocama", ""},            {"ocodpsal", ""},
        {"ocoddiag1", ""},           {"prioridad", "2"},     {"form_ing", "1"}};
    for (const auto& [col, value] : texts) EXPECT_EQ(stored(r, col), value) << col;
    EXPECT_EQ(r.number("edad"), 30);
    EXPECT_EQ(r.number("observ"), 0);
    EXPECT_EQ(r.number("totalest"), 1);   // the same day counts as one
    EXPECT_EQ(r.number("estado"), 1);
    EXPECT_EQ(r["fecate"].date(), core::today());
    EXPECT_EQ(r["fecegr"].date(), core::today());
    // Observation was not ticked, so its dates must be stored empty.
    EXPECT_TRUE(r["ofecing"].date().empty());
    EXPECT_EQ(r["fechareg"].dateTime().date, core::today());

    // A successful insert leads straight to the next new record: boxes empty, dependent ones
    // locked and the focus on the first date.
    EXPECT_EQ(form.mode(), Mode::New);
    EXPECT_EQ(form.field("numhc").text, "");
    EXPECT_FALSE(form.field("des_ups").enabled);
    EXPECT_FALSE(form.field("ofecing").enabled);
    EXPECT_EQ(form.takeFocus(), "fecate");
    EXPECT_EQ(state.buffer.number("estado"), 1);
    EXPECT_FALSE(state.isBtnGrabar);
    // Priority and form of admission outlive "Nuevo" in the buffer, but not in their lists.
    EXPECT_EQ(state.buffer.text("prioridad"), "2");
    EXPECT_EQ(form.field("prioridad").text, "");
}

TEST_F(EmergencyTest, TheDuplicateTestUsesTheHourAndComesBeforeAnyCheck) {
    saveGood();
    // Besides repeating the key, this record lacks a name. A single dialog proves that the
    // duplicate test ends the save before the missing name is reported or the confirmation asked.
    typeGood([](EmergencyForm& f) { f.type("nomb", ""); });
    form.guardar();
    ASSERT_EQ(root.ui.shown.size(), 1u);
    EXPECT_EQ(root.ui.shown[0].text, "La emergencia del " + day(0) +
                                         " del paciente con Hist. Clin. HC123 ya se encuentra registrada en el "
                                         "sistema.\n\nPara MODIFICAR el registro utilice la opción de Búsqueda");
    EXPECT_EQ(root.ui.shown[0].icon, core::Icon::Stop);
    EXPECT_EQ(root.ui.shown[0].title, "Aplicativo VAKO");
    EXPECT_EQ(form.mode(), Mode::New);
    EXPECT_EQ(rows().size(), 1u);

    // The same patient on the same day at another hour is another attention.
    saveGood([](EmergencyForm& f) {
        f.type("horate", "09:00");
        f.type("horegr", "11:00");
    });
    // Only the hours changed, so being accepted shows that the hour of attention is part of the
    // key.
    EXPECT_TRUE(messages().empty()) << messages().front();
    EXPECT_EQ(rows().size(), 2u);
}

TEST_F(EmergencyTest, AnEmptyFormShowsEveryCheckInOrder) {
    form.nuevo();
    root.ui.shown.clear();
    form.guardar();
    // Expected twice below, once for the patient's document and once for the companion's.
    const std::string noDocument =
        "Falta seleccionar el TIPO DE DOCUMENTO. VERIFIQUE\n\nSeleccione el Tipo 0 ó 9 si no cuenta con el Documento.";
    // The whole list is compared, so order and completeness both count: a check that stopped the
    // save early or moved would fail. The year message appears because an empty discharge date
    // does not match the working year either.
    const std::vector<std::string> expected = {
        "Falta ingresar la FECHA DE ATENCIÓN. VERIFIQUE",
        "Falta ingresar la HORA DE ATENCIÓN. VERIFIQUE",
        "Falta seleccionar la PRIORIDAD. VERIFIQUE",
        "Falta ingresar el Nro de Historia Clinica. VERIFIQUE",
        noDocument,
        "Falta ingresar la ETNIA. VERIFIQUE",
        "Falta seleccionar el FINANCIADOR. VERIFIQUE",
        "Falta seleccionar el SEXO. VERIFIQUE",
        "Falta ingresar la EDAD. VERIFIQUE",
        "Falta seleccionar el TIPO DE EDAD. VERIFIQUE",
        "Falta ingresar los APELLIDOS. VERIFIQUE",
        "Falta ingresar los NOMBRES. VERIFIQUE",
        "Falta ingresar el LUGAR DE RESIDENCIA. VERIFIQUE",
        "Falta ingresar el LUGAR DE PROCEDENCIA. VERIFIQUE",
        noDocument,
        "Falta seleccionar la FORMA DE INGRESO del paciente. VERIFIQUE",
        "Falta seleccionar el MOTIVO DE ATENCIÓN. VERIFIQUE",
        "Falta ingresar el LUGAR DE OCURRENCIA de la emergencia. VERIFIQUE",
        "Falta ingresar el UPS (Servicio). VERIFIQUE",
        "Falta ingresar el DIAGNÓSTICO 1 / PROCEDIMIENTO 1. VERIFIQUE",
        "Falta seleccionar la CONDICION DE SALIDA. VERIFIQUE",
        "Falta ingresar la FECHA DE EGRESO. VERIFIQUE",
        "Falta ingresar la HORA DE EGRESO. VERIFIQUE",
        "Falta seleccionar la DESTINO del paciente. VERIFIQUE",
        "Falta ingresar al MÉDICO responsable de la atención. VERIFIQUE",
        "El año de la FECHA DE EGRESO no coincide con el año de trabajo configurado. VERIFIQUE",
        // No motive: no external-cause message with an empty range.
        "Corriga los errores mostrados y vuelva a GRABAR"};
    EXPECT_EQ(messages(), expected);
    // With any failure the user is not asked to confirm, and nothing is stored.
    EXPECT_TRUE(root.ui.texts("yesno").empty());
    EXPECT_TRUE(rows().empty());
    EXPECT_FALSE(state.isBtnGrabar);
    EXPECT_EQ(form.mode(), Mode::New);
}

TEST_F(EmergencyTest, RecordChecksOnSingleFields) {
    // The middle of June exists in every year, so the text is a valid date whatever today is.
    const std::string lastYear = "15-06-" + std::to_string(core::today().year - 1);
    struct Case {
        const char* name;
        std::function<void(EmergencyForm&)> edit;
        std::vector<std::string> failures;
    };
    // Each case names the full list of failures, so an edit that upset a second check would show
    // up. The values around it stay good on purpose.
    const std::vector<Case> cases = {
        {"dni of seven digits", [](EmergencyForm& f) { f.type("doc_iden", "4567890"); },
         {"Falta ingresar el Nro de DNI. VERIFIQUE"}},
        {"carne of eight digits",
         [](EmergencyForm& f) {
             // The carné needs nine digits, so the eight that are right for a DNI are one too few.
             f.choose("tipodoc", "2");
             f.type("doc_iden", "45678901");
         },
         {"Falta ingresar el Nro de Carné. VERIFIQUE"}},
        {"passport of eight digits",
         [](EmergencyForm& f) {
             // The form's save refuses eight characters for a passport, while
             // documentMinimumRefusal() accepts seven, so the two limits must not be taken for
             // one.
             f.choose("tipodoc", "3");
             f.type("doc_iden", "45678901");
         },
         {"Falta ingresar el Nro de Pasaporte. VERIFIQUE"}},
        {"no document whatever the number",
         [](EmergencyForm& f) {
             // Type 0 declares that there is no document, so a number typed after it raises no
             // failure.
             f.choose("tipodoc", "0");
             f.type("doc_iden", "123");
         },
         {}},
        {"dni with the age ignored",
         [](EmergencyForm& f) { f.choose("tipoedad", "9"); },
         {"El paciente cuenta con Documento de Identidad, por lo que el TIPO DE EDAD no puede ser IGNORADO. VERIFIQUE",
          "Falta seleccionar el TIPO DE EDAD. VERIFIQUE"}},
        {"companion's dni short",
         [](EmergencyForm& f) {
             // Same rule as for the patient, with a message that names the companion so the user
             // knows which box to correct.
             f.choose("atipodoc", "1");
             f.type("adoc_iden", "123");
         },
         {"Falta ingresar el Nro de DNI del ACOMPAÑANTE. VERIFIQUE"}},
        {"companion's passport",
         [](EmergencyForm& f) {
             f.choose("atipodoc", "3");
             f.type("adoc_iden", "12345678");
         },
         {"Falta ingresar el Nro de Pasaporte del ACOMPAÑANTE. VERIFIQUE"}},
        {"age above the maximum typed after the type", [](EmergencyForm& f) { f.type("edad", "121"); },
         {"Nro AÑOS inválido, VERIFIQUE"}},
        {"hour of attention short", [](EmergencyForm& f) { f.type("horate", "08"); },
         {"Falta ingresar la HORA DE ATENCIÓN. VERIFIQUE"}},
        {"district without names", [](EmergencyForm& f) { f.field("nom_ubig_proce").text = ""; },
         {"Falta ingresar el LUGAR DE PROCEDENCIA. VERIFIQUE"}},
        {"procedure instead of diagnosis",
         [](EmergencyForm& f) {
             // The first slot needs a diagnosis or a procedure, not both. Enter is pressed so that
             // the procedure is looked up before the checks run.
             f.type("coddiag1", "");
             f.type("codcpt1", "99203");
             f.enter("codcpt1");
         },
         {}},
        {"diagnosis without its type", [](EmergencyForm& f) { f.choose("tipdiag1", ""); },
         {"Falta selecionar el TIPO DE DIAGNÓSTICO 1. VERIFIQUE"}},
        {"second diagnosis without its type",
         [](EmergencyForm& f) {
             // Later diagnoses are optional, but once a code is there its type becomes required.
             f.type("coddiag2", "A09");
             f.enter("coddiag2");
         },
         {"Falta selecionar el TIPO DE DIAGNÓSTICO 2. VERIFIQUE"}},
        {"discharge before the attention",
         [](EmergencyForm& f) { f.type("fecate", day(1)); },
         {"La ESTANCIA (F. Egreso vs F. Atención) no pueder ser mayor que la EDAD del paciente. VERIFIQUE"}},
        {"a baby of 0 years discharged the next day",
         [](EmergencyForm& f) {
             // 0 years are 0 days, and from yesterday to today is a stay of 1, which is more than
             // the age.
             f.type("edad", "0");
             f.type("fecate", day(-1));
         },
         {"La ESTANCIA (F. Egreso vs F. Atención) no pueder ser mayor que la EDAD del paciente. VERIFIQUE"}},
        {"an age in hours may stay one day",
         [](EmergencyForm& f) {
             // An age in hours counts as one day, so a stay of 1 is not longer than the age and
             // passes.
             f.type("edad", "5");
             f.choose("tipoedad", "4");
             f.type("fecate", day(-1));
         },
         {}},
        {"other working year",
         [&](EmergencyForm& f) {
             // Both dates move together, which keeps the stay at one day and leaves the year as
             // the only failure.
             f.type("fecate", lastYear);
             f.type("fecegr", lastYear);
         },
         {"El año de la FECHA DE EGRESO no coincide con el año de trabajo configurado. VERIFIQUE"}},
        {"condition 1 with escape",
         [](EmergencyForm& f) { f.choose("destino", "04"); },
         {"El DESTINO seleccionado del paciente No coincide con la CONDICIÓN DE SALIDA. VERIFIQUE"}},
        {"condition 3 with admission and no service",
         [](EmergencyForm& f) {
             // Destination 02 fits condition 3 but needs a service, which stays empty here.
             f.choose("condicion", "3");
             f.choose("destino", "02");
         },
         {"Falta seleccionar la UPS destino del paciente. VERIFIQUE"}},
        {"condition 3 with referral and no establishment",
         [](EmergencyForm& f) {
             // Destination 03 needs an establishment instead of a service.
             f.choose("condicion", "3");
             f.choose("destino", "03");
         },
         {"Falta seleccionar el ESTABLECIMIENTO destino del paciente. VERIFIQUE"}},
        {"condition 3 keeps home, which does not fit it", [](EmergencyForm& f) { f.choose("condicion", "3"); },
         {"El DESTINO seleccionado del paciente No coincide con la CONDICIÓN DE SALIDA. VERIFIQUE"}},
        {"physician of another college",
         [](EmergencyForm& f) {
             // The code differs from the good one only in its last two digits. Enter does not take
             // it, so the save finds no physician.
             f.type("codpsal", "14567890103");
             f.enter("codpsal");
         },
         {"Falta ingresar al MÉDICO responsable de la atención. VERIFIQUE"}},
    };
    // The case name is printed on failure, since the lists alone do not tell which edit was used.
    for (const Case& c : cases) EXPECT_EQ(failures(c.edit), c.failures) << c.name;
}

TEST_F(EmergencyTest, TheObservationBlockIsCheckedInItsOrderAndClearedWhenOff) {
    // Ticking the box presets the observation's dates and discharge hour from the attention. That
    // is why the discharge is emptied again below, and why no missing admission date is among the
    // failures.
    auto tick = [](EmergencyForm& f) { f.choose("observ", "1"); };
    EXPECT_EQ(failures([&](EmergencyForm& f) {
                  tick(f);
                  f.type("ofecegr", "");
                  f.type("ohoregr", "");
              }),
              (std::vector<std::string>{
                  "Falta ingresar la HORA DE INGRESO a la observación. VERIFIQUE",
                  "Falta ingresar la FECHA DE EGRESO de la observación. VERIFIQUE",
                  "Falta ingresar la HORA DE EGRESO de la observación. VERIFIQUE",
                  "Falta ingresar la CAMA de la observación. VERIFIQUE",
                  "Falta ingresar al MÉDICO responsable de la atención. VERIFIQUE",
                  "Falta ingresar el DIAGNÓSTICO 1 de la observación. VERIFIQUE",
                  "El año de la FECHA DE EGRESO no coincide con el año de trabajo configurado. VERIFIQUE"}));

    // A whole observation: admitted and discharged the same day is a stay of one.
    auto observed = [&](EmergencyForm& f) {
        // The steps follow the order of the screen, because leaving one box fills others that
        // later lines check.
        tick(f);
        EXPECT_EQ(f.field("ofecing").text, day(0));   // attention at 08:00: the same day
        f.type("ohoring", "0900");
        // leave() returns true when the field keeps the focus, so false means that the value was
        // accepted.
        EXPECT_FALSE(f.leave("ohoring"));
        f.type("ofecegr", day(0));
        EXPECT_FALSE(f.leave("ofecegr"));
        EXPECT_EQ(f.field("totalest").text, "1");
        // While observation is ticked the attention's discharge follows the observation's, first
        // the date and then the hour.
        EXPECT_EQ(f.field("fecegr").text, day(0));
        f.type("ohoregr", "1200");
        EXPECT_FALSE(f.leave("ohoregr"));
        EXPECT_EQ(f.field("horegr").text, "12:00");
        f.type("ocama", "b12");
        f.type("ocodpsal", "14567890206");
        f.enter("ocodpsal");
        f.type("ocoddiag1", "A09");
        f.enter("ocoddiag1");
    };
    saveGood(observed);
    EXPECT_TRUE(messages().empty()) << messages().front();
    ASSERT_EQ(rows().size(), 1u);
    dbf::Record r = rows()[0];
    EXPECT_EQ(r.number("observ"), 1);
    EXPECT_EQ(r["ofecing"].date(), core::today());
    EXPECT_EQ(stored(r, "ohoring"), "09:00");
    EXPECT_EQ(stored(r, "ohoregr"), "12:00");
    // The good attention typed 10:30, but the observation ended at 12:00 and its hour is the one
    // stored.
    EXPECT_EQ(stored(r, "horegr"), "12:00");
    EXPECT_EQ(stored(r, "ocama"), "B12");
    EXPECT_EQ(stored(r, "ocodpsal"), "14567890206");
    EXPECT_EQ(stored(r, "ocoddiag1"), "A09");
    EXPECT_EQ(r.number("totalest"), 1);

    // Unticked again, none of it reaches the table.
    saveGood([&](EmergencyForm& f) {
        // Another clinical history number is needed, or the save would end at the duplicate test.
        f.type("numhc", "HC124");
        observed(f);
        f.choose("observ", "0");
        // Unticking empties the discharge date, so it has to be typed again for the record to
        // pass.
        EXPECT_EQ(f.field("fecegr").text, "");
        f.type("fecegr", day(0));
        f.type("horegr", "1000");
    });
    EXPECT_TRUE(messages().empty()) << messages().front();
    ASSERT_EQ(rows().size(), 2u);
    r = rows()[1];
    EXPECT_EQ(r.number("observ"), 0);
    EXPECT_TRUE(r["ofecing"].date().empty());
    EXPECT_TRUE(r["ofecegr"].date().empty());
    // The text columns of the block must be blank as well, though they were filled before the box
    // was unticked.
    for (const char* c : {"ohoring", "ohoregr", "ocama", "ocodpsal", "ocoddiag1", "ocoddiag2"}) EXPECT_EQ(stored(r, c), "") << c;
}

TEST_F(EmergencyTest, CodeChecksWhileTypingAndDuringTheSave) {
    typeGood();   // a woman of 30 years
    struct Case { const char* field; const char* code; const char* message; bool kept; };
    // The rows run on one form in this order and later ones depend on codes left by earlier ones.
    // J18 is refused in the second slot because the first holds it, and 99203 in the third
    // procedure because the second does. The last row leaves service 230200 for the save below.
    const Case cases[] = {
        {"coddiag2", "N40", "El SEXO establecido para el diagnóstico ingresado no coincide con el sexo del paciente. VERIFIQUE", false},
        {"coddiag2", "P07", "EL rango de EDAD establecido para el diagnóstico ingresado NO corresponde con la edad del paciente. VERIFIQUE", false},
        {"coddiag2", "J18", "Diagnóstico ya registrado. VERIFIQUE", false},
        {"coddiag2", "O80", "", false},        // a delivery is no emergency diagnosis
        {"coddiag1", "W01", "", false},        // an external cause is not the main condition
        {"coddiag1", "J18", "", true},
        {"coddiag3", "W01", "", true},         // but it may be a second to fourth diagnosis
        {"codcpt1", "J18", "", false},         // a diagnosis in a procedure field
        {"codcpt1", "59400", "", true},        // a procedure for women
        {"codcpt2", "99203", "", true},
        {"codcpt3", "99203", "Procedimiento ya registrado. VERIFIQUE", false},
        {"ups", "240100", "", false},          // a hospital service is no emergency service
        {"ups", "230300", "EL rango de EDAD establecido para la UPS ingresada NO corresponde con la edad del paciente. VERIFIQUE", false},
        {"ups", "230200", "", true},
    };
    for (const Case& c : cases) {
        // Cleared per case, so the comparison sees only what this Enter showed.
        root.ui.shown.clear();
        form.type(c.field, c.code);
        form.enter(c.field);
        EXPECT_EQ(messages(), c.message[0] ? std::vector<std::string>{c.message} : std::vector<std::string>{})
            << c.field << " " << c.code;
        // On Enter a refused code is removed from its box, even when no message is shown.
        EXPECT_EQ(form.field(c.field).text, c.kept ? c.code : "") << c.field << " " << c.code;
    }
    // An external cause in the third diagnosis is definitive, and its type goes with its slot.
    EXPECT_EQ(form.field("tipdiag3").text, "D");
    // Emptying the code must take the type with it, or a type without a diagnosis would stay
    // behind.
    form.type("coddiag3", "");
    EXPECT_EQ(form.field("tipdiag3").text, "");

    // The observation diagnoses take a delivery and may not repeat each other.
    form.type("ocoddiag1", "O80");
    // The same O80 was refused as a second diagnosis above, so the observation slots follow a rule
    // of their own.
    EXPECT_FALSE(form.enter("ocoddiag1"));
    EXPECT_EQ(form.field("nom_ocoddiag1").text, "PARTO UNICO");
    root.ui.shown.clear();
    form.type("ocoddiag2", "O80");
    form.enter("ocoddiag2");
    EXPECT_EQ(messages(), std::vector<std::string>{"Diagnóstico ya registrado. VERIFIQUE"});

    // During the save the patient's sex no longer fits the service: red, code kept, save refused.
    form.type("ocoddiag1", "");
    // Service 230200 was accepted for a woman. Changing the sex afterwards does not check it
    // again, which leaves that to the save.
    form.choose("sexo", "1");
    root.ui.shown.clear();
    form.guardar();
    EXPECT_TRUE(form.field("ups").red);
    // Unlike Enter, the save leaves the refused code in place so the user can see what to correct.
    EXPECT_EQ(form.field("ups").text, "230200");
    // Only the last message is compared, since the codes that no longer fit may show their own
    // before it.
    EXPECT_EQ(messages().back(), "Corriga los errores mostrados y vuelva a GRABAR");
    EXPECT_TRUE(rows().empty());
}

TEST_F(EmergencyTest, TheSaveChecksTypedCodesAgainAndNeverDropsOneInSilence) {
    // A diagnosis typed without Enter is taken in by the save.
    saveGood([](EmergencyForm& f) {
        // The code is typed but not entered, so no lookup has run when the save starts.
        f.type("coddiag2", "A09");
        f.choose("tipdiag2", "P");
    });
    EXPECT_TRUE(messages().empty()) << messages().front();
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_EQ(stored(rows()[0], "coddiag2"), "A09");
    EXPECT_EQ(stored(rows()[0], "tipdiag2"), "P");

    // A code its catalogue refuses is marked red and the save refused.
    saveGood([](EmergencyForm& f) {
        f.type("numhc", "HC2");
        f.type("coddiag2", "ZZZ9");
        f.choose("tipdiag2", "P");
    });
    // The closing message is the only one: the red box, not a text of its own, points to the code.
    EXPECT_EQ(messages(), std::vector<std::string>{"Corriga los errores mostrados y vuelva a GRABAR"});
    EXPECT_TRUE(form.field("coddiag2").red);
    EXPECT_EQ(form.field("coddiag2").text, "ZZZ9");
    // Still the row of the first save, so the refused record was not stored without its code.
    EXPECT_EQ(rows().size(), 1u);

    // An external cause typed over a diagnosis without Enter becomes definitive at the save.
    saveGood([](EmergencyForm& f) {
        f.type("numhc", "HC3");
        // Motive 01 requires an external cause, which W01 provides, so the save can go through and
        // the stored type can be read back.
        f.choose("motaten", "01");
        f.type("coddiag2", "W01");
        f.choose("tipdiag2", "P");
    });
    EXPECT_TRUE(messages().empty()) << messages().front();
    ASSERT_EQ(rows().size(), 2u);
    // The user chose P, but the save sets D as Enter would have done for an external cause.
    EXPECT_EQ(stored(rows()[1], "tipdiag2"), "D");

    // An ethnicity, physician or district edited without Enter is checked again, and its
    // former name never goes in with it.
    saveGood([](EmergencyForm& f) {
        f.type("numhc", "HC4");
        // All three boxes held a valid code with its name from the fixture. The risk is a new code
        // saved under the old name.
        f.type("etnia", "99");
        f.type("codpsal", "14567890206");
        f.type("ubig_resha", "150101");
    });
    // The ethnicity is refused, so its name is gone and it counts as missing. The other two codes
    // exist and raise no failure.
    EXPECT_EQ(messages(), (std::vector<std::string>{"Falta ingresar la ETNIA. VERIFIQUE",
                                                    "Corriga los errores mostrados y vuelva a GRABAR"}));
    // The names now belong to the new codes; the district read ATE before, for 150103.
    EXPECT_EQ(form.field("nom_codpsal").text, "OBSTETRA LUZ");
    EXPECT_EQ(form.field("nom_ubig_resha").text, "LIMA");
}

TEST_F(EmergencyTest, TheExternalCauseFollowsTheMotive) {
    struct Case { const char* motive; const char* dx2; bool message; const char* ranges; };
    // Motives 07, 10 and 11 need no external cause. Motive 08 accepts two separate ranges, so Y15
    // and X44 both pass while W01, good for motive 01, does not.
    const Case cases[] = {
        {"07", "", false, ""},       {"10", "", false, ""},           {"11", "", false, ""},
        {"01", "W01", false, ""},    {"01", "", true, "W00-X59"},     {"03", "V01", false, ""},
        {"08", "Y15", false, ""},    {"08", "X44", false, ""},        {"08", "W01", true, "X40-X49/Y10-Y34"},
    };
    for (const Case& c : cases) {
        typeGood([&](EmergencyForm& f) {
            f.choose("motaten", c.motive);
            f.type("coddiag2", c.dx2);
            f.enter("coddiag2");
        });
        // At another level the save runs its checks but writes no row. Without this the cases that
        // pass would be stored and later ones would meet the duplicate test.
        root.ctx->session.g_s_ambito = "2";   // nothing is written, whatever the checks find
        form.guardar();
        // Put back before the next round types a new attention.
        root.ctx->session.g_s_ambito = "1";
        // For motives without ranges this builds the text with empty brackets, which must not
        // appear either.
        const std::string m = std::string("Falta registrar la CAUSA EXTERNA (") + c.ranges +
                              "),\npara el motivo de atención " + c.motive + ". VERIFIQUE";
        EXPECT_EQ(root.ui.saw(m), c.message) << c.motive << " " << c.dx2;
        for (const core::ScriptedDialogs::Shown& s : root.ui.shown) {
            if (s.text == m) {
                EXPECT_EQ(s.icon, core::Icon::Stop);
            }
        }
    }
    EXPECT_TRUE(rows().empty());
}

TEST_F(EmergencyTest, AStayOfMoreThanEightDaysIsAlertedAndStillStored) {
    // The two sides of the limit: a stay of 8 days passes quietly and one of 9 is alerted.
    for (long days : {8L, 9L}) {
        saveGood([&](EmergencyForm& f) {
            // The number of days also makes the history number differ, so both records can be
            // stored.
            f.type("numhc", "HC" + std::to_string(days));
            f.type("fecate", day(-days));
        });
        const std::string alert = "El paciente estuvo en EMERGENCIA 9 días. VERIFIQUE\n\nNOTA: Si la estancia es "
                                  "mayor a 8 días y ya verificó que la información es correcta, OMITA la alerta.";
        EXPECT_EQ(root.ui.saw(alert), days == 9);
        // The confirmation comes in both rounds, which shows that the alert does not stop the
        // save.
        EXPECT_EQ(root.ui.texts("yesno"), std::vector<std::string>{"Seguro de Grabar los datos"});
    }
    ASSERT_EQ(rows().size(), 2u);
    EXPECT_EQ(rows()[1].number("totalest"), 9);
}

TEST_F(EmergencyTest, FieldRulesOfDatesAndHours) {
    form.nuevo();
    struct Case { const char* field; std::string text; bool keeps; const char* shown; };
    // Each row starts from what the rows before it left in the form. After "1000" and yesterday's
    // date are accepted as attention, the discharge rows are measured against them: 10:04 is four
    // minutes later and refused, 10:05 is the first hour accepted.
    const Case cases[] = {
        {"fecate", day(1), true, "Fecha Futura. VERIFIQUE"},
        {"fecate", day(-1), false, ""},
        {"horate", "2359", false, ""},
        {"horate", "2400", true, "Hora errada. VERIFIQUE"},
        {"horate", "1260", true, "Minutos errados. VERIFIQUE"},
        {"horate", "123", true, "Hora errada. VERIFIQUE"},
        {"horate", "1000", false, ""},
        {"fecegr", day(-2), true, "La FECHA DE EGRESO no puede ser menor que la Fecha de Atención. VERIFIQUE"},
        {"fecegr", day(-1), false, ""},
        {"horegr", "", true, "Falta ingresar la HORA DE EGRESO. VERIFIQUE"},
        {"horegr", "0959", true, "La hora de egreso no puede ser menor a la hora de atención. VERIFIQUE"},
        {"horegr", "1000", true, "La hora de egreso debe ser mayor que la hora de atención. (Mínimo 5 minutos). VERIFIQUE"},
        {"horegr", "1004", true, "La hora de egreso debe ser mayor que la hora de atención. (Mínimo 5 minutos). VERIFIQUE"},
        {"horegr", "1005", false, ""},
        {"fecegr", day(0), false, "El paciente estuvo en EMERGENCIA 1 días y falta registrar la ESTANCIA en observación. VERIFIQUE"},
        {"horegr", "0800", false, ""},   // the next day: hours not compared
        {"fecate", "", false, "El campo no puede estar vacio."},
        {"fecate", "31-02-2020", true, "Fecha inválida. VERIFIQUE"},
    };
    for (const Case& c : cases) {
        root.ui.shown.clear();
        form.type(c.field, c.text);
        // The return value and the dialog are checked apart, because some messages only warn: an
        // empty attention date and a stay of one day show a text but let the focus go.
        EXPECT_EQ(form.leave(c.field), c.keeps) << c.field << " " << c.text;
        if (c.shown[0]) {
            ASSERT_FALSE(root.ui.shown.empty()) << c.field << " " << c.text;
            // The last dialog is compared, the first one is only printed when none was expected.
            EXPECT_EQ(root.ui.shown.back().text, c.shown) << c.field << " " << c.text;
        } else {
            EXPECT_TRUE(root.ui.shown.empty()) << c.field << " " << c.text << ": " << root.ui.shown.front().text;
        }
    }
    // Minutes are compared only within one hour.
    EXPECT_EQ(hourOrderRefusal("10:58", "11:01", "antes", "minimo"), std::nullopt);
    // Nine days after the attention: the other warning, and the focus moves on.
    form.type("fecate", day(-9));
    form.leave("fecate");
    root.ui.shown.clear();
    form.type("fecegr", day(0));
    // The user is told of the limit but not held in the field, unlike the observation's discharge,
    // which is refused beyond eight days.
    EXPECT_FALSE(form.leave("fecegr"));
    EXPECT_EQ(root.ui.texts("message"),
              std::vector<std::string>{"El paciente estuvo en EMERGENCIA 9 días. VERIFIQUE\n\nEstancia máxima 8 días."});
}

TEST_F(EmergencyTest, TheObservationCheckBoxPresetsAndSwitchesItsBlock) {
    form.nuevo();
    struct Case { const char* hour; long admission; };
    // The admission is preset to the day of attention up to 22:59 and to the next day from 23:00.
    // With the attention two days ago, this gives -2 and -1.
    for (const Case& c : {Case{"2259", -2}, Case{"2300", -1}}) {
        form.type("fecate", day(-2));
        form.type("horate", c.hour);
        form.type("fecegr", day(-1));
        form.type("horegr", "0100");
        form.choose("observ", "1");
        EXPECT_EQ(form.field("ofecing").text, day(c.admission)) << c.hour;
        // The discharge date and hour are copied from the attention, yesterday at 01:00.
        EXPECT_EQ(form.field("ofecegr").text, day(-1));
        EXPECT_EQ(form.field("ohoregr").text, "01:00");
        EXPECT_TRUE(form.field("ocama").enabled);
        EXPECT_TRUE(form.field("bus_ocoddiag1").enabled);
        // The attention's own discharge is locked while the observation supplies it.
        EXPECT_FALSE(form.field("fecegr").enabled);
        EXPECT_EQ(form.takeFocus(), "ofecing");
        EXPECT_EQ(state.buffer.number("observ"), 1);
        form.choose("observ", "0");
        // Unticking clears the copied values and the discharge itself, then sends the focus there
        // because it must be typed again.
        EXPECT_EQ(form.field("ofecegr").text, "");
        EXPECT_FALSE(form.field("ocama").enabled);
        EXPECT_TRUE(form.field("fecegr").enabled);
        EXPECT_EQ(form.field("fecegr").text, "");
        EXPECT_EQ(form.takeFocus(), "fecegr");
    }
    // The observation's own stay: eight days pass, nine are refused and change nothing.
    form.type("fecate", day(-9));
    form.choose("observ", "1");
    form.type("ofecing", day(-9));
    struct Stay { long discharge; bool keeps; const char* box; };
    // With admission nine days ago, yesterday is a stay of 8 and today one of 9. The two refused
    // dates must leave the box at 8, the last accepted stay.
    for (const Stay& s : {Stay{-1, false, "8"}, Stay{0, true, "8"}, Stay{-10, true, "8"}}) {
        root.ui.shown.clear();
        form.type("ofecegr", day(s.discharge));
        EXPECT_EQ(form.leave("ofecegr"), s.keeps) << s.discharge;
        EXPECT_EQ(form.field("totalest").text, s.box) << s.discharge;
    }
    // The list is cleared in each round, so this is the message of the last one, a discharge a day
    // before the admission.
    EXPECT_EQ(root.ui.texts("message"),
              std::vector<std::string>{
                  "La FECHA DE EGRESO a la observación no puede ser menor que la Fecha de Ingreso. VERIFIQUE"});
    // The observation admission may take the attention's very minute, not one before.
    form.type("fecate", day(-1));
    form.type("horate", "1000");
    form.type("ofecing", day(-1));
    // The attention began at 10:00 on the same day, so 10:00 passes and 09:59 keeps the focus.
    for (const auto& [hour, keeps] : {std::pair{"1000", false}, std::pair{"0959", true}}) {
        form.type("ohoring", hour);
        EXPECT_EQ(form.leave("ohoring"), keeps) << hour;
    }
    // An empty bed shows both messages and turns red.
    root.ui.shown.clear();
    form.type("ocama", "");
    // The empty bed is reported but does not hold the user; the save refuses it later.
    EXPECT_FALSE(form.leave("ocama"));
    EXPECT_EQ(root.ui.texts("message"), (std::vector<std::string>{"Falta ingresar la CAMA de la observación. VERIFIQUE",
                                                                  "El campo no puede estar vacio."}));
    EXPECT_TRUE(form.field("ocama").red);
}

TEST_F(EmergencyTest, ConditionDestinationAndTheirBoxes) {
    form.nuevo();
    form.choose("condicion", "3");
    // Destination 03 opens the establishment box and leaves the service box closed, as only one of
    // them can apply.
    form.choose("destino", "03");
    EXPECT_TRUE(form.field("des_eess").enabled);
    EXPECT_FALSE(form.field("des_ups").enabled);
    // A short code is sought with leading zeros; one not found is refused with a message.
    form.type("des_eess", "1234");
    EXPECT_FALSE(form.enter("des_eess"));
    // The code is filled to ten digits, so "1234" is found as "0000001234". Box and buffer must
    // both hold the long form, since the buffer is what gets stored.
    EXPECT_EQ(form.field("des_eess").text, "0000001234");
    EXPECT_EQ(form.field("nom_des_eess").text, "HOSPITAL DESTINO");
    EXPECT_EQ(state.buffer.text("des_eess"), "0000001234");
    root.ui.shown.clear();
    form.type("des_eess", "999");
    // True here means that the focus stays, and the box is emptied so the unknown code cannot be
    // saved.
    EXPECT_TRUE(form.enter("des_eess"));
    EXPECT_EQ(messages(), std::vector<std::string>{"Código NO ENCONTRADO."});
    EXPECT_EQ(form.field("des_eess").text, "");
    // Choosing another destination empties and switches the dependent boxes.
    form.type("des_eess", "1234");
    form.enter("des_eess");
    form.choose("destino", "02");
    EXPECT_EQ(form.field("des_eess").text, "");
    EXPECT_EQ(form.field("nom_des_eess").text, "");
    EXPECT_FALSE(form.field("des_eess").enabled);
    EXPECT_TRUE(form.field("des_ups").enabled);
    EXPECT_TRUE(form.field("bus_des_ups").enabled);
    // Condition 3 keeps the destination; 1, 2, 4 and 5 select theirs.
    form.choose("condicion", "3");
    EXPECT_EQ(form.field("destino").text, "02");
    // Conditions 1 and 2 both lead to 01. The loop starts from 02, so the first round shows that
    // an earlier choice is replaced and its service box closed.
    for (const auto& [condition, destination] : {std::pair{"1", "01"}, std::pair{"2", "01"}, std::pair{"4", "04"},
                                                 std::pair{"5", "05"}}) {
        form.choose("condicion", condition);
        EXPECT_EQ(form.field("destino").text, destination) << condition;
        EXPECT_EQ(state.buffer.text("destino"), destination);
        EXPECT_FALSE(form.field("des_ups").enabled);
    }
    // The destination service takes only hospital services.
    form.choose("destino", "02");
    // 230100 is the emergency service of the good attention; as a destination it is emptied, while
    // 240100 is found and named.
    form.type("des_ups", "230100");
    form.enter("des_ups");
    EXPECT_EQ(form.field("des_ups").text, "");
    form.type("des_ups", "240100");
    form.enter("des_ups");
    EXPECT_EQ(form.field("nom_des_ups").text, "MEDICINA");
}

TEST_F(EmergencyTest, PatientFieldRules) {
    form.nuevo();
    struct Case { const char* field; const char* text; bool keeps; const char* shown; };
    // The companion's rows depend on the patient's number accepted just before: the same number is
    // reported without holding the focus, and a different one passes. Address and companion may
    // stay empty without a message, surnames may not.
    const Case cases[] = {
        {"doc_iden", "1234", true, "Nro DNI inválido, VERIFIQUE"},
        {"doc_iden", "", true, "Nro DNI inválido, VERIFIQUE"},
        {"doc_iden", "45678901", false, ""},
        {"adoc_iden", "45678901", false,
         "El Nro de Documento del Acompañante NO puede ser igual al Nro de Documento del paciente o viceversa. VERIFIQUE"},
        {"adoc_iden", "45678902", false, ""},
        {"apell", "", false, "El campo no puede estar vacio."},
        {"direcc", "", false, ""},
        {"acompana", "", false, ""},
    };
    // Both types are DNI, so the number boxes are open and the eight-digit rule applies.
    form.choose("tipodoc", "1");
    form.choose("atipodoc", "1");
    for (const Case& c : cases) {
        root.ui.shown.clear();
        form.type(c.field, c.text);
        EXPECT_EQ(form.leave(c.field), c.keeps) << c.field << " " << c.text;
        if (c.shown[0]) {
            ASSERT_FALSE(root.ui.shown.empty()) << c.field;
            EXPECT_EQ(root.ui.shown.back().text, c.shown) << c.field;
        } else {
            EXPECT_TRUE(root.ui.texts("message").empty()) << c.field;
        }
    }
    // An empty list keeps the focus; the document lists say how to choose none.
    for (const char* list : {"tipodoc", "sexo", "motaten", "prioridad", "form_ing", "condicion", "destino", "tipdiag1"}) {
        form.choose(list, "");
        // Choosing the empty entry may show messages of its own; only those from leaving the list
        // count.
        root.ui.shown.clear();
        EXPECT_TRUE(form.leave(list)) << list;
        EXPECT_EQ(messages().back(), std::string(list) == "tipodoc"
                                         ? "El campo no puede estar vacio.\nSeleccione el Tipo 0 ó 9 si no cuenta con el Documento."
                                         : "El campo no puede estar vacio.")
            << list;
    }
    form.choose("tipdiag2", "");
    // The second diagnosis is optional, so its type may be left empty, unlike the first one's.
    EXPECT_FALSE(form.leave("tipdiag2"));
    // Type 0 or 9 empties and locks the number; the patient's goes on to the ethnicity.
    form.choose("tipodoc", "9");
    EXPECT_EQ(form.field("doc_iden").text, "");
    EXPECT_FALSE(form.field("doc_iden").enabled);
    // The patient's number is skipped, while the companion's list below asks for no move at all.
    EXPECT_EQ(form.takeFocus(), "etnia");
    form.choose("atipodoc", "0");
    EXPECT_FALSE(form.field("adoc_iden").enabled);
    EXPECT_EQ(form.takeFocus(), "");
    // The age maxima: the largest pass, one more is refused when the type is chosen.
    struct Age { const char* type; const char* max; const char* over; const char* message; };
    for (const Age& a : {Age{"1", "120", "121", "Nro AÑOS inválido, VERIFIQUE"}, Age{"2", "11", "12", "Nro MESES inválido, VERIFIQUE"},
                         Age{"3", "28", "29", "Nro DÍAS inválido, VERIFIQUE"}, Age{"4", "23", "24", "Nro HORAS inválido, VERIFIQUE"}}) {
        form.type("edad", a.max);
        root.ui.shown.clear();
        form.choose("tipoedad", a.type);
        EXPECT_TRUE(messages().empty()) << a.max;
        form.type("edad", a.over);
        // Typing a larger age does not check it again; returning to the type list does. The type
        // is then emptied in the box and in the buffer, so an age out of range cannot keep it.
        form.focusIn("tipoedad");
        EXPECT_EQ(messages(), std::vector<std::string>{a.message});
        EXPECT_EQ(form.field("tipoedad").text, "");
        EXPECT_EQ(state.buffer.text("tipoedad"), "");
    }
    form.type("edad", "5");
    // An ignored age has no number, so the box is emptied, the buffer holds 0 and leaving the
    // empty box is allowed.
    form.choose("tipoedad", "9");
    EXPECT_EQ(form.field("edad").text, "");
    EXPECT_EQ(state.buffer.number("edad"), 0);
    EXPECT_FALSE(form.leave("edad"));
    // A district not in the catalogue empties its boxes and keeps the focus.
    form.type("ubig_resha", "150199");
    EXPECT_TRUE(form.enter("ubig_resha"));
    EXPECT_EQ(form.field("ubig_resha").text, "");
    // Four digits are not a whole district code and do not hold the focus, unlike the six digits
    // of an unknown one.
    form.type("ubig_resha", "1501");
    EXPECT_FALSE(form.enter("ubig_resha"));
    // A physician of another establishment is emptied without a message.
    root.ui.shown.clear();
    form.type("codpsal", "19999999901");
    form.enter("codpsal");
    EXPECT_EQ(form.field("codpsal").text, "");
    EXPECT_TRUE(messages().empty());
}

TEST_F(EmergencyTest, KeyFilters) {
    struct Case { const char* field; const char* typed; const char* kept; };
    // What may stay depends on the field: surnames keep Ñ but lose accented vowels and digits,
    // addresses keep digits and the hyphen, beds lose both hyphen and Ñ. Four digits of an hour
    // get their colon, while "18:" and "18:4" stay as they are so that typing can go on.
    for (const Case& c : {Case{"numhc", "ab-12 c3ñ", "AB12C3"}, Case{"apell", "peña lópez 2", "PEÑA LPEZ "},
                          Case{"direcc", "av. sol 12-b", "AV SOL 12-B"}, Case{"ocama", "b-1 ñ2", "B12"},
                          Case{"horate", "1845", "18:45"}, Case{"horate", "18:4", "18:4"}, Case{"horate", "18:", "18:"},
                          Case{"fecate", "05/01/2016", "05-01-2016"}, Case{"des_eess", "12a34", "1234"},
                          Case{"coddiag1", "j189x", "J189X"}})
        EXPECT_EQ(EmergencyForm::keyFilter(c.field, c.typed), c.kept) << c.field << " " << c.typed;
    // The older edition lets hyphen, blank and Ñ through in a history number, which the default
    // one removes.
    EXPECT_EQ(EmergencyForm::keyFilter("numhc", "ab-1 ñ", Edition::Older), "AB-1 Ñ");
}

TEST(EmergencyRulesTest, ExternalCauseRangesByMotive) {
    struct Case { const char* motive; std::array<std::string, 3> dx; bool fits; };
    // The code may sit in any of the three slots. V999 passes for motive 03, so a fourth character
    // does not push a code out of its range.
    const Case cases[] = {
        {"08", {"Y15", "", ""}, true},   {"08", {"", "", "X44"}, true},   {"01", {"", "", ""}, false},
        {"03", {"", "V01", ""}, true},   {"03", {"", "V999", ""}, true},  {"02", {"X20", "", ""}, false},
        {"04", {"Y09", "", ""}, true},   {"05", {"X60", "", ""}, true},   {"06", {"X40", "", ""}, false},
        {"07", {"W01", "", ""}, false},  {"", {"W01", "", ""}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(valida_dx(c.motive, c.dx), c.fits) << c.motive << " " << c.dx[0] << c.dx[1] << c.dx[2];
    EXPECT_EQ(externalCauseRanges("08"), "X40-X49/Y10-Y34");
    EXPECT_EQ(externalCauseRanges("99"), "");
    // valida_dx() also answers false for motives without ranges, such as 07 with W01. This call is
    // what tells a missing cause from one that is not needed.
    EXPECT_FALSE(needsExternalCause("10"));
    EXPECT_TRUE(needsExternalCause("01"));
}

TEST_F(EmergencyTest, ModesToolbarAndShowingAStoredAttention) {
    // An opened form waits: only new and search are offered, and no field can be typed in yet.
    EXPECT_EQ(form.mode(), Mode::Idle);
    EXPECT_TRUE(form.field("btnNuevo").enabled);
    EXPECT_FALSE(form.field("btnGuardar").enabled);
    EXPECT_TRUE(form.field("btnBuscar").enabled);
    EXPECT_FALSE(form.field("fecate").enabled);
    EXPECT_EQ(form.field("renipress").text, "0000005954");
    EXPECT_TRUE(root.ctx->session.isEmergencias);

    // Stored with a destination service, so that showing and modifying have a dependent box to
    // fill and switch.
    saveGood([](EmergencyForm& f) {
        f.choose("condicion", "3");
        f.choose("destino", "02");
        f.type("des_ups", "240100");
        f.enter("des_ups");
    });
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_FALSE(form.field("btnBuscar").enabled);   // reached again only by reopening
    load();
    EXPECT_EQ(form.mode(), Mode::Shown);
    EXPECT_EQ(form.field("numhc").text, "HC123");
    // The stored "145678901" is split again into type and number. The companion's "9" gives a type
    // and no number.
    EXPECT_EQ(form.field("doc_iden").text, "45678901");
    EXPECT_EQ(form.field("tipodoc").text, "1");
    EXPECT_EQ(form.field("adoc_iden").text, "");
    EXPECT_EQ(form.field("atipodoc").text, "9");
    // Names come from the catalogues by code; here the district 150103 and further down the
    // service 240100.
    EXPECT_EQ(form.field("nom_ubig_resha").text, "ATE");
    EXPECT_EQ(form.field("destino").text, "02");
    EXPECT_EQ(form.field("des_ups").text, "240100");
    EXPECT_EQ(form.field("nom_des_ups").text, "MEDICINA");
    EXPECT_EQ(form.field("tipdiag1").text, "D");
    EXPECT_EQ(form.field("prioridad").text, "2");
    EXPECT_EQ(form.field("totalest").text, "1");
    // A shown record is for reading until modify or delete is chosen.
    EXPECT_FALSE(form.field("nomb").enabled);
    EXPECT_FALSE(form.field("destino").enabled);
    EXPECT_TRUE(form.field("btnModificar").enabled);
    EXPECT_TRUE(form.field("btnEliminar").enabled);
    EXPECT_FALSE(form.field("btnGuardar").enabled);
    EXPECT_EQ(state.buffer.number("estado"), 1);

    // Modify: the key boxes stay read-only; the destination enables its own box only.
    form.modificar();
    EXPECT_EQ(form.mode(), Mode::Modify);
    for (const char* key : {"fecate", "horate", "numhc"}) EXPECT_FALSE(form.field(key).enabled) << key;
    EXPECT_TRUE(form.field("nomb").enabled);
    // The destination is 02, so only the service box opens; enabling the whole form must not open
    // the establishment's.
    EXPECT_TRUE(form.field("des_ups").enabled);
    EXPECT_FALSE(form.field("des_eess").enabled);
    EXPECT_FALSE(form.field("btnNuevo").enabled);
    EXPECT_TRUE(form.field("btnGuardar").enabled);
}

TEST_F(EmergencyTest, AnUpdateWritesTheLoadedRowAndADeleteRemovesOnlyIt) {
    saveGood();
    // Patient and day stay the same and only the hour differs, which makes this the row a careless
    // update or delete would also hit.
    saveGood([](EmergencyForm& f) {
        f.type("horate", "09:00");
        f.type("horegr", "11:00");
    });
    ASSERT_EQ(rows().size(), 2u);
    load(0);
    form.modificar();
    form.type("nomb", "ROSA MARIA");
    root.ui.shown.clear();
    form.guardar();
    EXPECT_TRUE(messages().empty()) << messages().front();
    auto all = rows();
    EXPECT_EQ(stored(all[0], "nomb"), "ROSA MARIA");
    EXPECT_EQ(stored(all[0], "horate"), "08:00");
    // 2 marks a modified row; an inserted one has 1.
    EXPECT_EQ(all[0].number("estado"), 2);
    // The second attention still has the old name, so the update reached only the loaded row.
    EXPECT_EQ(stored(all[1], "nomb"), "ROSA");
    EXPECT_EQ(form.mode(), Mode::New);

    // The other attention of that patient and day survives a delete.
    Finder finder(table(), root.ctx->session, "fecate");
    finder.search(Finder::Mode::HistClinica, "HC123");
    ASSERT_EQ(finder.rowCount(), 2u);
    finder.copyInto(0, state.buffer);
    form.chosen();
    // Confirms that the modified attention is the one about to be deleted.
    EXPECT_EQ(state.buffer.number("estado"), 2);
    root.ui.shown.clear();
    form.eliminar();
    EXPECT_EQ(root.ui.texts("yesno"), std::vector<std::string>{"Seguro de ELIMINAR los datos"});
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(table().liveCount(), 1u);
    // A delete returns to waiting, not to a new record as a save does, and the buffer is cleared
    // with it.
    EXPECT_EQ(form.mode(), Mode::Idle);
    EXPECT_EQ(state.buffer.number("estado"), 0);
    EXPECT_FALSE(form.field("destino").enabled);
    EXPECT_TRUE(form.field("btnNuevo").enabled);
    EXPECT_TRUE(form.field("btnBuscar").enabled);
    EXPECT_FALSE(form.field("btnEliminar").enabled);
}

TEST_F(EmergencyTest, WritesThatFindNoRowOrComeFromAnotherLevelAreRefused) {
    saveGood();
    load();
    form.modificar();
    // The form still holds the copy it loaded, so only the write itself can notice that the row is
    // gone.
    table().markDeleted(0);   // another workstation deleted it
    root.ui.shown.clear();
    form.guardar();
    EXPECT_EQ(messages(), std::vector<std::string>{"No se encontró el registro a modificar: pudo ser eliminado o "
                                                   "cambiado por otro usuario. VERIFIQUE"});
    // The form stays in modify mode with its contents, so the user does not lose what was typed.
    EXPECT_EQ(form.mode(), Mode::Modify);
    root.ui.shown.clear();
    form.eliminar();
    EXPECT_EQ(messages(), std::vector<std::string>{"No se encontró el registro a eliminar: pudo ser eliminado o "
                                                   "cambiado por otro usuario. VERIFIQUE"});
    EXPECT_EQ(form.mode(), Mode::Modify);
    EXPECT_EQ(form.field("nomb").text, "ROSA");

    // Whatever the window shows, only an establishment installation writes.
    typeGood([](EmergencyForm& f) { f.type("numhc", "HC9"); });
    // The level is changed after typing, so the refusal has to come from the save and not from a
    // disabled button.
    root.ctx->session.g_s_ambito = "2";
    form.guardar();
    EXPECT_EQ(messages().back(), "Solo una instalación de nivel Establecimiento puede grabar o eliminar registros. VERIFIQUE");
    EXPECT_EQ(table().liveCount(), 0u);
}

TEST_F(EmergencyTest, TwoWorkstationsCannotBothInsertOneAttention) {
    typeGood();
    // A second set over the same folder has its own open table and its own key map, as another
    // workstation would.
    core::TableSet second(root.data());
    RecordStore other(second, core::layouts::emergencias());
    other.warm();   // its key map built before the first insert
    form.guardar();
    ASSERT_EQ(rows().size(), 1u);
    Record r = Record::fromRow(core::layouts::emergencias(), rows()[0]);
    // The map built by warm() knows nothing of the new row. The insert is refused because the
    // store takes in appended rows before it counts.
    EXPECT_FALSE(other.insertIfNew(r, core::now()));
    EXPECT_EQ(other.countKey(r), 1u);
    EXPECT_EQ(table().liveCount(), 1u);
}

TEST_F(EmergencyTest, TwoProcessesInsertingOneAttentionOneWins) {
    Record r(core::layouts::emergencias());
    r.set("renipress", "0000005954");
    r.set("numhc", "HC77");
    r.set("fecate", core::today());
    r.set("horate", "07:15");
    for (int round = 0; round < 5; ++round) {
        // A new history number gives each round a key not yet stored, so five rounds leave five
        // rows.
        r.set("numhc", "HC77" + std::to_string(round));
        int go[2];
        // The pipe is the starting gate: both children build their maps, then block until the
        // parent writes, so their inserts start as close together as possible.
        ASSERT_EQ(::pipe(go), 0);
        std::vector<pid_t> children;
        for (int i = 0; i < 2; ++i) {
            pid_t pid = ::fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                // Each process has its own open set over the same folder, its key map built first.
                core::TableSet tables(root.data());
                RecordStore store(tables, core::layouts::emergencias());
                store.warm();
                char c;
                // Exit code 2 marks a child that never got its start signal; 0 means it inserted
                // and 1 that it was refused. _exit() skips the cleanup inherited from the test
                // process, which must run only in the parent.
                if (::read(go[0], &c, 1) != 1) ::_exit(2);
                ::_exit(store.insertIfNew(r, core::now()) ? 0 : 1);
            }
            children.push_back(pid);
        }
        // Two bytes, one for each child to read.
        ASSERT_EQ(::write(go[1], "xx", 2), 2);
        int wins = 0;
        for (pid_t child : children) {
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFEXITED(status));
            // Rejects code 2, which would otherwise pass for a lost insert.
            ASSERT_LT(WEXITSTATUS(status), 2);
            wins += WEXITSTATUS(status) == 0;
        }
        ::close(go[0]);
        ::close(go[1]);
        EXPECT_EQ(wins, 1) << round;
    }
    EXPECT_EQ(table().liveCount(), 5u);
}

TEST_F(EmergencyTest, OpeningByInstallation) {
    fixture::Root unconfigured;
    // With this period the application counts as not configured, so start() shows the message and
    // returns false. It must be set before the form opens.
    unconfigured.ctx->session.g_n_periodo = 9999;
    EmergencyState s1;
    EmergencyForm f1(*unconfigured.ctx, s1);
    EXPECT_FALSE(f1.start());
    EXPECT_EQ(unconfigured.ui.texts("message"),
              std::vector<std::string>{"No se ha configurado el aplicativo. VERIFIQUE en: Adminstración\\Configuración Local"});

    fixture::Root network;
    // At this level the form opens for reading only: the writing buttons are hidden, search stays,
    // and no establishment is filled in.
    network.ctx->session.g_s_ambito = "3";
    EmergencyState s2;
    EmergencyForm f2(*network.ctx, s2);
    ASSERT_TRUE(f2.start());
    EXPECT_TRUE(f2.browseOnly());
    for (const char* b : {"btnNuevo", "btnModificar", "btnEliminar", "btnGuardar"}) EXPECT_FALSE(f2.field(b).visible) << b;
    EXPECT_TRUE(f2.field("btnBuscar").enabled);
    EXPECT_EQ(f2.field("renipress").text, "");
    // The establishment list holds only establishments of the eight categories.
    std::vector<std::string> codes;
    // Read from the fixture's own form, which was opened at establishment level.
    for (const ListItem& i : form.items("renipress")) codes.push_back(i.code);
    EXPECT_EQ(codes, std::vector<std::string>{"0000005954"});
    // Only active motives are listed.
    EXPECT_EQ(form.items("motaten").size(), 10u);
}

}  // namespace
}  // namespace registration
