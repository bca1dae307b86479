/*
 * Drives the discharge form as a user would and checks the messages shown, the state of the fields
 * and the rows written. A new discharge goes through nuevo, typing and guardar, which looks for a
 * duplicate, checks the codes and the record, asks for confirmation, writes the row and clears the
 * form. An existing one is copied by a Finder into root.state.buffer and displayed with chosen,
 * and modificar must come before a change or a deletion. Scripted dialogs record what was shown,
 * so tests clear that record just before the step they examine. Dates are relative to today
 * because the form refuses future dates and other working years.
 */
#include "registration/discharge_form.h"

#include <gtest/gtest.h>

#include "core/text.h"
#include "registration/finder.h"
#include "registration/tests/fixture.h"

namespace registration {
namespace {

struct FormTest : ::testing::Test {
    fixture::Root root;
    // Works on root's context and state, so root must be declared before it. The buffer a finder
    // fills in a test is the one this form reads.
    DischargeForm form{*root.ctx, root.state};

    // start returns false when the form refuses to open; the assertion then keeps the test body
    // from running.
    void SetUp() override { ASSERT_TRUE(form.start()); }

    // The form's own table, not a second copy: changing it in a test stands for a change made by
    // someone else while the form is open.
    dbf::Table& egresos() { return form.store().table(); }
    // Reads what is stored rather than what the form shows. Rows marked deleted are left out,
    // which is why a deletion leaves this empty.
    std::vector<dbf::Record> rows() { return egresos().readAll(); }
    std::vector<std::string> messages() { return root.ui.texts("message"); }
    // Leaves one stored discharge and a cleared form. No answer is scripted, and the confirmation
    // then counts as yes.
    void saveGood() {
        form.nuevo();
        fixture::typeGood(form);
        // Drops whatever was shown while typing, so that only the dialogs of the save remain.
        root.ui.shown.clear();
        form.guardar();
    }
};

TEST_F(FormTest, AGoodDischargeIsWrittenWithAll48ColumnsAndTheFormIsNewAgain) {
    saveGood();
    EXPECT_TRUE(messages().empty()) << messages().front();
    ASSERT_EQ(root.ui.texts("yesno"), std::vector<std::string>{"Seguro de Grabar los datos"});
    auto all = rows();
    ASSERT_EQ(all.size(), 1u);
    const dbf::Record& r = all[0];
    // Several values are derived and not typed: e_ubig comes from the establishment's catalogue
    // row, cdpto, cprov and cdist from splitting 150103, and doc_iden from putting type 1 in front
    // of 45678901. Optional fields left alone must be stored blank.
    const std::pair<const char*, const char*> texts[] = {
        {"renipress", "0000005954"}, {"e_ubig", "150101"}, {"e_cdpto", "15"}, {"e_cprov", "01"}, {"e_cdist", "01"},
        {"cod_disa", "34"}, {"cod_red", "01"}, {"cod_mred", "02"}, {"numhc", "HC123"}, {"nomb", "ROSA"},
        {"apell", "QUISPE MAMANI"}, {"doc_iden", "145678901"}, {"etnia", "80"}, {"sexo", "2"}, {"tipoedad", "1"},
        {"ubigeo", "150103"}, {"cdpto", "15"}, {"cprov", "01"}, {"cdist", "03"}, {"ups", "240100"},
        {"condicion", "1"}, {"financia", "02"}, {"coddiag1", "A09"}, {"coddiag2", ""}, {"codcpt1", ""},
        {"estadio", ""}, {"prof_parto", ""}, {"codpsal", "14567890101"}};
    // Character columns are padded to their width, so trailing blanks are cut before comparing.
    for (const auto& [col, value] : texts) EXPECT_EQ(core::rtrim(r.text(col)), value) << col;
    EXPECT_EQ(r.number("edad"), 30);
    // From three days ago to today; the form computes the stay, as nobody typed it.
    EXPECT_EQ(r.number("totalest"), 3);
    EXPECT_EQ(r.number("estado"), 1);
    EXPECT_EQ(r["fecegr"].date(), core::today());
    EXPECT_TRUE(r["fecparto"].date().empty());
    // Just the date is compared, since the time depends on when the test runs.
    EXPECT_EQ(r["fechareg"].dateTime().date, core::today());

    // After a save the form is ready for the next discharge: new mode, empty fields and the focus
    // on the clinical record number.
    EXPECT_EQ(form.mode(), Mode::New);
    EXPECT_EQ(form.field("numhc").text, "");
    EXPECT_EQ(form.field("coddiag1").text, "");
    EXPECT_EQ(form.takeFocus(), "numhc");
    EXPECT_FALSE(root.state.isBtnGrabar);
}

TEST_F(FormTest, ADuplicateIsRefusedBeforeAnyOtherCheckButModifyHasNoDuplicateTest) {
    saveGood();
    form.nuevo();
    fixture::typeGood(form);
    form.type("nomb", "");   // would fail a record check if it ran
    root.ui.shown.clear();
    form.guardar();
    // Exactly one dialog: had the record checks run, the empty name would have added its own
    // message.
    ASSERT_EQ(root.ui.shown.size(), 1u);
    // The message gives the admission date, three days ago, and the clinical record number as the
    // form shows it.
    EXPECT_EQ(root.ui.shown[0].text,
              "La hospitalización del " + core::formatDate(core::addDays(core::today(), -3)) +
                  " del paciente con Hist. Clin. HC123 ya se encuentra registrada en el sistema.\n\nPara MODIFICAR "
                  "el registro utilice la opción de Búsqueda");
    EXPECT_EQ(root.ui.shown[0].icon, core::Icon::Stop);
    // The number of matching rows found is left in the session.
    EXPECT_EQ(root.ctx->session.nreg_exis, 1);
    EXPECT_EQ(rows().size(), 1u);
    EXPECT_EQ(form.mode(), Mode::New);
    // The refused record stays on the form so that the user can correct it.
    EXPECT_EQ(form.field("numhc").text, "HC123");
}

TEST_F(FormTest, AnEmptyRecordShowsEveryRecordCheckInOrderThenTheRefusal) {
    form.nuevo();
    root.ui.shown.clear();
    form.guardar();
    // The checks do not stop at the first failure; each adds its message, and the refusal comes
    // last. The order is part of what is checked. The stay message appears even with the age and
    // both dates empty, so blank values do not skip that comparison.
    const std::vector<std::string> expected = {
        "Falta ingresar el Nro de Historia Clinica. VERIFIQUE",
        "Falta seleccionar el TIPO DE DOCUMENTO. VERIFIQUE\n\nSeleccione el Tipo 0 ó 9 si no cuenta con el Documento.",
        "Falta ingresar la ETNIA. VERIFIQUE",
        "Falta seleccionar el FINANCIADOR. VERIFIQUE",
        "Falta seleccionar el SEXO. VERIFIQUE",
        "Falta ingresar los APELLIDOS. VERIFIQUE",
        "Falta ingresar los NOMBRES. VERIFIQUE",
        "Falta ingresar la EDAD. VERIFIQUE",
        "Falta seleccionar el TIPO DE EDAD. VERIFIQUE",
        "Falta ingresar el LUGAR DE RESIDENCIA. VERIFIQUE",
        "Falta ingresar la FECHA DE INGRESO. VERIFIQUE",
        "Falta ingresar la FECHA DE EGRESO. VERIFIQUE",
        "La ESTANCIA no pueder ser mayor que la EDAD del paciente. VERIFIQUE",
        "Falta seleccionar la CONDICION DE EGRESO. VERIFIQUE",
        "Falta ingresar el DIAGNÓSTICO 1 / PROCEDIMIENTO 1. VERIFIQUE",
        "Falta ingresar el UPS (Servicio). VERIFIQUE",
        "Falta ingresar al MÉDICO responsable del egreso (alta). VERIFIQUE",
        "Corriga los errores mostrados y vuelva a GRABAR"};
    EXPECT_EQ(messages(), expected);
    // The confirmation is not asked once a check has failed.
    EXPECT_TRUE(root.ui.texts("yesno").empty());
    EXPECT_TRUE(rows().empty());
    EXPECT_FALSE(root.state.isBtnGrabar);
}

TEST_F(FormTest, RecordChecksOnSingleFields) {
    struct Case {
        const char* name;
        std::function<void(DischargeForm&)> edit;
        std::vector<std::string> failures;
    };
    // Used for both dates, so the stay is zero and the working year is the one check left to fail.
    const std::string lastYear = "15-06-" + std::to_string(core::today().year - 1);
    // Each case starts from the good discharge and breaks one thing, so the list of failures must
    // hold nothing else. An ignored age gives two messages because one check ties it to the DNI
    // and another does not accept it as a chosen type.
    const std::vector<Case> cases = {
        {"dni of nine digits", [](DischargeForm& f) { f.type("doc_iden", "456789012"); }, {"Nro DNI inválido, VERIFIQUE"}},
        {"dni with ignored age",
         [](DischargeForm& f) { f.choose("tipoedad", "9"); },
         {"El paciente cuenta con Documento de Identidad, por lo que el TIPO DE EDAD no puede ser IGNORADO. VERIFIQUE",
          "Falta seleccionar el TIPO DE EDAD. VERIFIQUE"}},
        {"age above the maximum typed after the type",
         [](DischargeForm& f) { f.type("edad", "130"); },
         {"Nro AÑOS inválido, VERIFIQUE"}},
        {"other working year",
         [&](DischargeForm& f) {
             // The dates are typed without leaving the fields, so it is the record check and not
             // the rule on leaving a field that finds the problem.
             f.type("fecing", lastYear);
             f.type("fecegr", lastYear);
         },
         {"El año de la FECHA DE EGRESO no coincide con el año de trabajo configurado. VERIFIQUE"}},
        {"newborn of 0 days",
         [](DischargeForm& f) {
             // Zero days of age against a stay of three days.
             f.type("edad", "0");
             f.choose("tipoedad", "3");
         },
         {"La ESTANCIA no pueder ser mayor que la EDAD del paciente. VERIFIQUE"}},
        {"procedure instead of diagnosis",
         [](DischargeForm& f) {
             // A procedure in codcpt1 satisfies the check that asks for a first diagnosis or a
             // first procedure.
             f.type("coddiag1", "");
             f.type("codcpt1", "99203");
             f.enter("codcpt1");
         },
         {}},
        {"district without names", [](DischargeForm& f) { f.field("des_dist").text = ""; },
         {"Falta ingresar el LUGAR DE RESIDENCIA. VERIFIQUE"}},
    };
    for (const Case& c : cases) {
        // Starting anew for each case keeps the edits of one from reaching the next.
        form.nuevo();
        fixture::typeGood(form);
        c.edit(form);
        std::vector<std::string> got;
        // recordChecks returns its failures, so the rules can be examined without a save.
        for (const Failure& f : form.recordChecks()) got.push_back(f.message);
        EXPECT_EQ(got, c.failures) << c.name;
    }
}

TEST_F(FormTest, CodeChecksWhileTypingEmptyTheFieldAndDuringTheSaveMarkItRed) {
    form.nuevo();
    fixture::typeGood(form);   // a woman of 30 years
    struct Case { const char* field; const char* code; const char* message; bool kept; };
    // N40 is for men; P07 ends at 28 days and the patient is 30 years old; A09 is already the
    // first diagnosis. Some refusals are silent: a code of the wrong kind or an inactive one just
    // empties the field. J18 and 240900 are accepted and stay on the form for the save below.
    const Case cases[] = {
        {"coddiag2", "N40", "El SEXO establecido para el diagnóstico ingresado no coincide con el sexo del paciente. VERIFIQUE", false},
        {"coddiag2", "P07", "EL rango de EDAD establecido para el diagnóstico ingresado NO corresponde con la edad del paciente. VERIFIQUE", false},
        {"coddiag2", "A09", "Diagnóstico ya registrado. VERIFIQUE", false},
        {"coddiag2", "99203", "", false},   // a procedure in a diagnosis field
        {"coddiag2", "Z001", "", false},    // inactive
        {"coddiag2", "J18", "", true},
        {"ups", "230100", "", false},       // an emergency service
        {"ups", "250200", "EL rango de EDAD establecido para la UPS ingresada NO corresponde con la edad del paciente. VERIFIQUE", false},
        {"ups", "240900", "", true},
    };
    for (const Case& c : cases) {
        root.ui.shown.clear();
        form.type(c.field, c.code);
        // Enter runs the check. While typing, a refused code is removed and not painted red, in
        // contrast to the save.
        form.enter(c.field);
        // An empty message in a case means that no dialog may appear at all.
        EXPECT_EQ(root.ui.texts("message"), c.message[0] ? std::vector<std::string>{c.message} : std::vector<std::string>{})
            << c.field << " " << c.code;
        EXPECT_EQ(form.field(c.field).text, c.kept ? c.code : "") << c.field << " " << c.code;
        EXPECT_EQ(form.field(c.field).red, false);
    }

    // The patient changes sex after the service was accepted: the save paints it red.
    form.choose("sexo", "1");
    root.ui.shown.clear();
    form.guardar();
    // The save keeps the code and marks it, so the user can see which one no longer fits. A09 and
    // J18 have no sex limit, so the service is the only one to complain.
    EXPECT_EQ(form.field("ups").text, "240900");
    EXPECT_TRUE(form.field("ups").red);
    EXPECT_EQ(messages(), (std::vector<std::string>{
                              "El SEXO establecido para la UPS ingresada no coincide con el sexo del paciente. VERIFIQUE",
                              "Corriga los errores mostrados y vuelva a GRABAR"}));
    EXPECT_TRUE(rows().empty());
}

TEST_F(FormTest, TheSaveRefusesARequiredServiceEmptiedByItsCheckAndEmptiesAnUncheckedSecondDiagnosis) {
    form.nuevo();
    fixture::typeGood(form);
    form.type("ups", "249999");   // edited without Enter: the former description stays
    // XXX is in no catalogue and is typed without Enter, so the save is the first to look it up.
    form.type("coddiag2", "XXX");
    root.ui.shown.clear();
    form.guardar();
    // The save empties both unknown codes, but only the service is required, so only the service
    // produces a message.
    EXPECT_EQ(messages(), (std::vector<std::string>{"Falta ingresar el UPS (Servicio). VERIFIQUE",
                                                    "Corriga los errores mostrados y vuelva a GRABAR"}));
    EXPECT_EQ(form.field("coddiag2").text, "");
    EXPECT_TRUE(rows().empty());

    form.type("ups", "240100");
    form.enter("ups");
    // With the service corrected, the same unknown second diagnosis no longer stops the save; it
    // is emptied and the row is written with that column blank.
    form.type("coddiag2", "XXX");
    root.ui.shown.clear();
    form.guardar();
    EXPECT_TRUE(messages().empty());
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_EQ(core::rtrim(rows()[0].text("coddiag2")), "");
}

TEST_F(FormTest, AnEditedEthnicityOrPhysicianIsCheckedAgainAtTheSave) {
    form.nuevo();
    fixture::typeGood(form);
    // Code 99 is not in the catalogue. Without Enter the description of the former code still
    // stands, so a check on the description alone would let it pass.
    form.type("etnia", "99");
    form.type("codpsal", "14567890103");   // a college outside 01, 05, 06
    root.ui.shown.clear();
    form.guardar();
    // Both fields are emptied by their own check and then reported as not entered, in the order of
    // the record checks.
    EXPECT_EQ(messages(), (std::vector<std::string>{"Falta ingresar la ETNIA. VERIFIQUE",
                                                    "Falta ingresar al MÉDICO responsable del egreso (alta). VERIFIQUE",
                                                    "Corriga los errores mostrados y vuelva a GRABAR"}));
    EXPECT_TRUE(rows().empty());
}

TEST_F(FormTest, ALongStayAsksAndNoWritesNothing) {
    form.nuevo();
    fixture::typeGood(form);
    // Six days is the shortest stay tried here that brings up the question; the five days below do
    // not.
    form.type("fecing", core::formatDate(core::addDays(core::today(), -6)));
    root.ui.shown.clear();
    // Answers are used up by the questions, so the script is filled again before each save.
    root.ui.yesNoAnswers = {false};
    form.guardar();
    // The question about the stay is the only one shown: a No ends the save before the usual
    // confirmation.
    EXPECT_EQ(root.ui.texts("yesno"),
              std::vector<std::string>{"Va a registrar una estancia de 6 días. ¿Desea CONTINUAR la grabación?"});
    // The focus goes to the discharge date, where the stay can be corrected.
    EXPECT_EQ(form.takeFocus(), "fecegr");
    EXPECT_TRUE(rows().empty());

    form.type("fecing", core::formatDate(core::addDays(core::today(), -5)));
    root.ui.shown.clear();
    root.ui.yesNoAnswers = {false};
    form.guardar();
    // With five days the ordinary confirmation appears instead, and a No to it writes nothing
    // either.
    EXPECT_EQ(root.ui.texts("yesno"), std::vector<std::string>{"Seguro de Grabar los datos"});
    EXPECT_TRUE(rows().empty());
    EXPECT_EQ(form.mode(), Mode::New);
}

TEST_F(FormTest, SectionsFollowTheDiagnosesAndTheSaveRequiresTheirFields) {
    form.nuevo();
    fixture::typeGood(form);
    EXPECT_FALSE(form.field("cemorb1").enabled);
    // A fracture opens the external cause fields, which the first diagnosis, A09, left locked.
    form.type("coddiag2", "S72");
    form.enter("coddiag2");
    EXPECT_TRUE(form.field("cemorb1").enabled);
    // The sections add up: a tumour switches on oncology while the external cause stays open, and
    // the delivery below joins them. They depend on all the diagnoses entered, not on the latest.
    form.type("coddiag3", "C50");
    form.enter("coddiag3");
    EXPECT_TRUE(form.oncologyOn());
    EXPECT_TRUE(form.field("estadio").enabled);
    form.type("coddiag4", "O84");
    form.enter("coddiag4");
    EXPECT_TRUE(form.deliveryOn());
    form.type("rnvivo", "1");
    // leave returns whether the focus must stay. Here it may go, but the field turns red because
    // O84 is a multiple delivery and one newborn is too few.
    EXPECT_FALSE(form.leave("rnvivo"));
    EXPECT_TRUE(form.field("rnvivo").red);

    root.ui.shown.clear();
    form.guardar();
    // The external cause is open but empty and gives no message, so opening that section does not
    // make it required. The stage, the treatment, the professional group and the delivery date are
    // required once their sections are on.
    EXPECT_EQ(messages(),
              (std::vector<std::string>{
                  "Falta seleccionar el Estadio Oncológico. VERIFIQUE",
                  "Falta seleccionar el Tratamiento del paciente Oncológico. VERIFIQUE",
                  "Debe seleccionar el grupo profesional que ATENDIÓ EL PARTO. VERIFIQUE",
                  "Falta ingresar la FECHA DE PARTO. VERIFIQUE",
                  "El Nro total de Recién Nacidos (Vivos y Muertos) es: 1, NO coincide con el código CIE de parto "
                  "múltiple ingresado. VERIFIQUE",
                  "Corriga los errores mostrados y vuelva a GRABAR"}));

    form.choose("estadio", "E1");
    form.choose("tratamien", "R");
    form.choose("prof_parto", "2");
    // Yesterday falls within the stay, which began three days ago, so the date is accepted.
    form.type("fecparto", core::formatDate(core::addDays(core::today(), -1)));
    EXPECT_FALSE(form.leave("fecparto"));
    // One live and one stillborn child make two, which agrees with the multiple delivery code.
    form.type("rnmuerto", "1");
    form.type("cemorb1", "W01");
    form.enter("cemorb1");
    root.ui.shown.clear();
    form.guardar();
    EXPECT_TRUE(messages().empty()) << messages().front();
    ASSERT_EQ(rows().size(), 1u);
    const dbf::Record r = rows()[0];
    EXPECT_EQ(core::rtrim(r.text("estadio")), "E1");
    EXPECT_EQ(core::rtrim(r.text("tratamien")), "R");
    // valor_t was never filled in and does not hold up the save, unlike the stage and the
    // treatment.
    EXPECT_EQ(core::rtrim(r.text("valor_t")), "");
    EXPECT_EQ(core::rtrim(r.text("prof_parto")), "2");
    EXPECT_EQ(core::rtrim(r.text("cemorb1")), "W01");
    EXPECT_EQ(r.number("rnvivo") + r.number("rnmuerto"), 2);

    // Replacing the only oncology diagnosis switches the section off and empties it.
    form.nuevo();
    fixture::typeGood(form);
    form.type("coddiag2", "C50");
    form.enter("coddiag2");
    form.choose("estadio", "E1");
    // C50 was the only tumour on the form. Once J18 takes its place, the stage must be emptied
    // too, or it would be saved for a patient without an oncology diagnosis.
    form.type("coddiag2", "J18");
    form.enter("coddiag2");
    EXPECT_FALSE(form.oncologyOn());
    EXPECT_EQ(form.field("estadio").text, "");
}

TEST_F(FormTest, FieldRulesKeepTheFocusWhereTheyRefuse) {
    form.nuevo();
    // keeps is what leave must return: true holds the focus in the field. A message alone does not
    // hold it: the empty admission date and surnames complain but let the user go, while the empty
    // sex does not.
    struct Case { const char* field; const char* text; bool keeps; const char* shown; };
    const std::string tomorrow = core::formatDate(core::addDays(core::today(), 1));
    const Case cases[] = {
        {"fecing", tomorrow.c_str(), true, "Fecha futura. VERIFIQUE"},
        {"fecing", "", false, "El campo no puede estar vacio."},
        {"doc_iden", "1234", true, "Nro DNI inválido, VERIFIQUE"},
        {"sexo", "", true, "El campo no puede estar vacio."},
        {"apell", "", false, "El campo no puede estar vacio."},
    };
    // The number 1234 is judged by the type chosen, and for a DNI it is too short.
    form.choose("tipodoc", "1");
    for (const Case& c : cases) {
        root.ui.shown.clear();
        // sexo is a list and takes a choice; the other fields are typed.
        if (std::string(c.field) == "sexo") form.choose(c.field, c.text);
        else form.type(c.field, c.text);
        EXPECT_EQ(form.leave(c.field), c.keeps) << c.field;
        ASSERT_FALSE(root.ui.shown.empty()) << c.field;
        // The last dialog is compared, so earlier ones in the same step do not matter.
        EXPECT_EQ(root.ui.shown.back().text, c.shown) << c.field;
    }
    // A code field left empty offers the search; No lets the focus go, the first diagnosis turns red.
    root.ui.shown.clear();
    // Declines the search by description, so the focus can leave the field.
    root.ui.yesNoAnswers = {false};
    EXPECT_FALSE(form.leave("coddiag1"));
    EXPECT_EQ(root.ui.texts("yesno"), std::vector<std::string>{"Activar la búsqueda por descripción"});
    EXPECT_TRUE(form.field("coddiag1").red);

    // Type 0 empties and locks the number; type 9 age empties the age.
    form.type("doc_iden", "12345678");
    form.choose("tipodoc", "0");
    EXPECT_EQ(form.field("doc_iden").text, "");
    EXPECT_FALSE(form.field("doc_iden").enabled);
    form.type("edad", "5");
    form.choose("tipoedad", "9");
    EXPECT_EQ(form.field("edad").text, "");
    // An age above the type's maximum is refused when the list gets the focus again.
    form.choose("tipoedad", "2");
    // The age is typed after its type, so the choice of the type could not check it. Returning to
    // the list does, and since 12 months is above the maximum the type is emptied, not the age.
    form.type("edad", "12");
    root.ui.shown.clear();
    form.focusIn("tipoedad");
    EXPECT_EQ(form.field("tipoedad").text, "");
    EXPECT_EQ(messages(), std::vector<std::string>{"Nro MESES inválido, VERIFIQUE"});
}

TEST_F(FormTest, KeyFilters) {
    // The clinical record number keeps letters and digits in capitals; the hyphen, the blank and
    // the ñ are dropped.
    EXPECT_EQ(DischargeForm::keyFilter("numhc", "ab-12 c3ñ"), "AB12C3");
    // Nineteen digits are cut to the first fifteen.
    EXPECT_EQ(DischargeForm::keyFilter("numhc", "1234567890123456789"), "123456789012345");
    // Names accept the ñ and put it in capitals, but drop accented vowels, so "lópez" becomes
    // "LPEZ".
    EXPECT_EQ(DischargeForm::keyFilter("apell", "peña lópez"), "PEÑA LPEZ");
    // A digit that the field does not allow gives an empty text instead of a corrected number.
    EXPECT_EQ(DischargeForm::keyFilter("rnvivo", "7"), "");
    EXPECT_EQ(DischargeForm::keyFilter("doc_iden", "12a34"), "1234");
}

TEST_F(FormTest, FinderShowsModifyUpdatesAndDeleteRemovesTheLoadedRow) {
    saveGood();
    // Opened after the save because a finder lists just the rows that were there when it was
    // opened.
    Finder finder(egresos(), root.ctx->session);
    ASSERT_EQ(finder.rowCount(), 1u);
    // The buffer has to be filled before chosen, which displays what it holds.
    finder.copyInto(0, root.state.buffer);
    form.chosen();
    EXPECT_EQ(form.mode(), Mode::Shown);
    EXPECT_EQ(form.field("nomb").text, "ROSA");
    // The row stores only the code 80; the description is looked up again when the record is
    // displayed.
    EXPECT_EQ(form.field("des_etnia").text, "MESTIZO");
    // The type digit stored in front is taken off again: 145678901 is shown as 45678901.
    EXPECT_EQ(form.field("doc_iden").text, "45678901");
    // A chosen record is read-only until modificar is called.
    EXPECT_FALSE(form.field("nomb").enabled);

    form.modificar();
    // The clinical record number and the admission date stay locked in modify mode; they are also
    // what the duplicate message names.
    EXPECT_FALSE(form.field("numhc").enabled);
    EXPECT_FALSE(form.field("fecing").enabled);
    form.type("nomb", "ROSA MARIA");
    form.type("coddiag1", "J18");
    form.enter("coddiag1");
    root.ui.shown.clear();
    form.guardar();
    EXPECT_TRUE(messages().empty()) << messages().front();
    auto all = rows();
    // The change rewrites the stored row: there is still one row, now with state 2 where a new one
    // has 1.
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(core::rtrim(all[0].text("nomb")), "ROSA MARIA");
    EXPECT_EQ(all[0].number("estado"), 2);
    EXPECT_EQ(form.mode(), Mode::New);

    // Delete after the first diagnosis was changed still removes the row as loaded.
    Finder again(egresos(), root.ctx->session);
    again.copyInto(0, root.state.buffer);
    form.chosen();
    form.modificar();
    // The form now shows A09 while the stored row has J18. The deletion has to find the row by its
    // values as loaded, not by those on the form.
    form.type("coddiag1", "A09");
    form.enter("coddiag1");
    form.eliminar();
    EXPECT_TRUE(rows().empty());
    EXPECT_EQ(form.mode(), Mode::Idle);
    // The shared buffer is cleared as well, so the deleted record cannot be displayed from it
    // again.
    EXPECT_EQ(root.state.buffer.number("estado"), 0);
}

TEST_F(FormTest, AnUpdateOrDeleteThatFindsNoRowIsReportedAndKeepsTheForm) {
    saveGood();
    Finder finder(egresos(), root.ctx->session);
    finder.copyInto(0, root.state.buffer);
    form.chosen();
    form.modificar();
    // Row 0 is the one just loaded. It is deleted after the form read it, so the form still shows
    // a record that is gone.
    egresos().markDeleted(0);   // another workstation deleted it
    root.ui.shown.clear();
    form.guardar();
    EXPECT_EQ(messages(), std::vector<std::string>{"No se encontró el registro a modificar: pudo ser eliminado o "
                                                   "cambiado por otro usuario. VERIFIQUE"});
    // The form stays in modify mode with its text, so the user does not lose what was typed.
    EXPECT_EQ(form.mode(), Mode::Modify);
    EXPECT_EQ(form.field("nomb").text, "ROSA");

    root.ui.shown.clear();
    // The deletion meets the same situation and must not go idle as if it had removed something.
    form.eliminar();
    EXPECT_EQ(messages(), std::vector<std::string>{"No se encontró el registro a eliminar: pudo ser eliminado o "
                                                   "cambiado por otro usuario. VERIFIQUE"});
    EXPECT_EQ(form.mode(), Mode::Modify);
}

// Insert, update and delete each put the row on disk before the form reports the save
// (new mode, or idle after a delete); when that fails the form reports nothing.
TEST_F(FormTest, EachWriteIsOnDiskBeforeTheFormReportsIt) {
    std::vector<std::string> seen;   // at each flush: live rows, mode, clinical record shown
    // Replaces the store's flush to look at the form at that very moment. The real flush still
    // runs first, so the count describes rows already written.
    form.store().flush = [&](dbf::Table& t) {
        t.flush();
        seen.push_back(std::to_string(t.liveCount()) + " " + std::to_string(static_cast<int>(form.mode())) + " " +
                       form.field("numhc").text);
    };
    const std::string newMode = std::to_string(static_cast<int>(Mode::New));
    const std::string modifyMode = std::to_string(static_cast<int>(Mode::Modify));
    saveGood();
    // At the flush the form still shows HC123, so it had not yet been cleared for the next record.
    // A form cleared earlier would give an empty number here.
    ASSERT_EQ(seen, std::vector<std::string>{"1 " + newMode + " HC123"});   // written, not yet reported
    EXPECT_EQ(form.field("numhc").text, "");                                 // then reported

    Finder finder(egresos(), root.ctx->session);
    finder.copyInto(0, root.state.buffer);
    form.chosen();
    form.modificar();
    form.type("nomb", "ROSA MARIA");
    form.guardar();
    ASSERT_EQ(seen.size(), 2u);
    // One live row, because an update does not add one; the form is still in modify mode and has
    // not gone back to new.
    EXPECT_EQ(seen[1], "1 " + modifyMode + " HC123");
    EXPECT_EQ(form.mode(), Mode::New);

    Finder again(egresos(), root.ctx->session);
    again.copyInto(0, root.state.buffer);
    form.chosen();
    form.modificar();
    form.eliminar();
    ASSERT_EQ(seen.size(), 3u);
    // The deleted row no longer counts as live, while the form still shows the record and is not
    // idle yet.
    EXPECT_EQ(seen[2], "0 " + modifyMode + " HC123");
    EXPECT_EQ(form.mode(), Mode::Idle);

    // A disk that refuses the write: the error goes up, the form keeps the record.
    form.store().flush = [](dbf::Table& t) {
        // Stands for a full disk by throwing the same type of error that the table code uses.
        throw dbf::Error(dbf::ErrorCode::Io, t.path(), "No se pudo grabar en disco: sin espacio");
    };
    form.nuevo();
    // This is the discharge saved earlier, but its row has been deleted, so it is not refused as a
    // duplicate and the save gets as far as the flush.
    fixture::typeGood(form);
    // guardar does not swallow the error; the caller has to handle it. The record stays on the
    // form, in new mode, so it can be saved again.
    EXPECT_THROW(form.guardar(), dbf::Error);
    EXPECT_EQ(form.mode(), Mode::New);
    EXPECT_EQ(form.field("numhc").text, "HC123");
}

TEST_F(FormTest, NoConfigurationRefusesToOpen) {
    // A separate root, because the fixture has already started its own form on the usual one.
    fixture::Root other;
    // A working year of 9999 counts as not configured. It has to be set before start, which reads
    // it.
    other.ctx->session.g_n_periodo = 9999;
    DischargeForm f(*other.ctx, other.state);
    EXPECT_FALSE(f.start());
    EXPECT_EQ(other.ui.texts("message"),
              std::vector<std::string>{"No se ha configurado el aplicativo. VERIFIQUE en: Adminstración\\Configuración Local"});
}

TEST_F(FormTest, BrowseOnlyAboveTheEstablishment) {
    fixture::Root other;
    // Any work above the establishment is for looking up: the button for a new record disappears,
    // the search remains, and no establishment is filled in because none is fixed.
    other.ctx->session.g_s_ambito = "2";
    DischargeForm f(*other.ctx, other.state);
    ASSERT_TRUE(f.start());
    EXPECT_TRUE(f.browseOnly());
    EXPECT_FALSE(f.field("btnNuevo").visible);
    EXPECT_TRUE(f.field("btnBuscar").enabled);
    EXPECT_EQ(f.field("renipress").text, "");
}

}  // namespace
}  // namespace registration
