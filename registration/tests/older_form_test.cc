/*
 * Tests the older edition of the discharge form over a table with the older layout, mainly the
 * professional who attended a delivery: how the code is typed or looked up, checked, saved,
 * changed and cleared. Typed values go through the form and guardar() into the table, and come
 * back through a Finder, the shared state buffer and chosen(). Look-ups are answered by a scripted
 * chooser, so no real window is needed. Messages pile up in root.ui.shown, which is why tests
 * empty it just before the step they examine.
 */
#include <gtest/gtest.h>

#include "core/text.h"
#include "registration/finder.h"
#include "registration/discharge_form.h"
#include "registration/tests/fixture.h"

namespace registration {
namespace {

// Answers every look-up with one reply and remembers which windows were opened.
struct OneReply : lookups::Chooser {
    lookups::Reply reply;
    std::vector<std::string> opened;
    lookups::Reply choose(const lookups::Member& m, const lookups::Env&) override {
        // The window is noted before the reply is returned, so a test can check both which window
        // was asked for and that none was opened.
        opened.push_back(m.name);
        return reply;
    }
};

struct OlderFormTest : ::testing::Test {
    fixture::Root root;
    OneReply chooser;
    // Held by pointer because the table must be prepared before the form is built. Declared last,
    // so it is destroyed before the root and the chooser it was given.
    std::unique_ptr<DischargeForm> form;

    void SetUp() override {
        // Has to come before start(): over a table without this preparation the older edition
        // refuses to open, as the first test shows.
        fixture::olderEgresos(root);
        form = std::make_unique<DischargeForm>(*root.ctx, root.state, &chooser, Edition::Older);
        ASSERT_TRUE(form->start());
    }

    std::vector<dbf::Record> rows() { return form->store().table().readAll(); }
    std::vector<std::string> messages() { return root.ui.texts("message"); }

    // A delivery discharge: the good record with a single delivery and its section filled.
    void typeDelivery(const char* professional) {
        // The order matters. Entering diagnosis O80 belongs before the delivery fields, since a
        // diagnosis without delivery clears them, and the group goes before the professional,
        // since choosing a group empties the code. Enter on the code then fills in the name or
        // rejects the code.
        form->nuevo();
        fixture::typeGood(*form);
        form->type("coddiag1", "O80");
        form->enter("coddiag1");
        form->choose("prof_parto", "2");
        form->type("pf_codpsal", professional);
        form->enter("pf_codpsal");
        form->type("fecparto", core::formatDate(core::today()));
        form->type("rnvivo", "1");
    }
};

TEST_F(OlderFormTest, ItRefusesToOpenOverAnUpgradedTable) {
    // A second root that has not been through olderEgresos, so its table has the other layout.
    // start() must fail with a single message that mentions pf_codpsal.
    fixture::Root upgraded;
    DischargeForm f(*upgraded.ctx, upgraded.state, nullptr, Edition::Older);
    EXPECT_FALSE(f.start());
    ASSERT_EQ(upgraded.ui.texts("message").size(), 1u);
    EXPECT_NE(upgraded.ui.texts("message")[0].find("pf_codpsal"), std::string::npos);
}

TEST_F(OlderFormTest, TheGroupListIsFixedAndChoosingAGroupEmptiesTheProfessional) {
    std::vector<std::string> shown;
    for (const ListItem& i : form->items("prof_parto")) shown.push_back(i.shown);
    EXPECT_EQ(shown, (std::vector<std::string>{"1 - MEDICO", "2 - OBSTETRA", "3 - ENFERMERA (O)"}));
    typeDelivery("14567890101");
    EXPECT_EQ(form->field("des_pf_codpsal").text, "PEREZ JUAN");
    // Group 2 was chosen by typeDelivery, so this is a real change of group; both the code and the
    // name shown beside it must go.
    form->choose("prof_parto", "1");
    EXPECT_EQ(form->field("pf_codpsal").text, "");
    EXPECT_EQ(form->field("des_pf_codpsal").text, "");
}

TEST_F(OlderFormTest, TheDeliveryProfessionalIsSavedInTheFortyNinthColumnAndUpdated) {
    typeDelivery("14567890101");
    root.ui.shown.clear();
    form->guardar();
    ASSERT_TRUE(messages().empty()) << messages().front();
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_EQ(core::rtrim(rows()[0].text("pf_codpsal")), "14567890101");
    EXPECT_EQ(core::rtrim(rows()[0].text("prof_parto")), "2");
    EXPECT_TRUE(root.state.buffer.text("pf_codpsal").empty());   // "Nuevo" after the save

    // The finder brings the stored professional back; a modify keeps it or changes it.
    Finder finder(form->store().table(), root.ctx->session);
    // Row 0 goes into the shared buffer and chosen() shows it with its fields locked; modificar()
    // is what unlocks them for the new code.
    finder.copyInto(0, root.state.buffer);
    form->chosen();
    EXPECT_EQ(form->field("pf_codpsal").text, "14567890101");
    EXPECT_FALSE(form->field("pf_codpsal").enabled);
    form->modificar();
    EXPECT_TRUE(form->field("pf_codpsal").enabled);
    form->type("pf_codpsal", "14567890206");   // a nurse of the establishment, whatever the group
    form->enter("pf_codpsal");
    EXPECT_EQ(form->field("des_pf_codpsal").text, "OBSTETRA LUZ");
    root.ui.shown.clear();
    form->guardar();
    ASSERT_TRUE(messages().empty()) << messages().front();
    EXPECT_EQ(core::rtrim(rows()[0].text("pf_codpsal")), "14567890206");
    EXPECT_EQ(rows()[0].number("estado"), 2);
}

TEST_F(OlderFormTest, AMissingProfessionalIsRefusedAtTheSave) {
    typeDelivery("19999999901");   // another establishment's: emptied on Enter
    EXPECT_EQ(form->field("pf_codpsal").text, "");
    root.ui.shown.clear();
    form->guardar();
    // The whole list is compared, so the order counts too: the specific complaint first, then the
    // general closing one. No row is written.
    EXPECT_EQ(messages(), (std::vector<std::string>{"Falta ingresar al profesional que ATENDIÓ EL PARTO. VERIFIQUE",
                                                    "Corriga los errores mostrados y vuelva a GRABAR"}));
    EXPECT_TRUE(rows().empty());
}

TEST_F(OlderFormTest, WithoutADeliveryDiagnosisThePreviousProfessionalIsNotStored) {
    typeDelivery("14567890101");
    // Replacing O80 with A09 after the section was filled turns the delivery part off. The code
    // disappears from the field at once, and the saved row has neither professional nor group.
    form->type("coddiag1", "A09");
    form->enter("coddiag1");
    EXPECT_FALSE(form->deliveryOn());
    EXPECT_EQ(form->field("pf_codpsal").text, "");
    root.ui.shown.clear();
    form->guardar();
    ASSERT_TRUE(messages().empty()) << messages().front();
    EXPECT_EQ(core::rtrim(rows()[0].text("pf_codpsal")), "");
    EXPECT_EQ(core::rtrim(rows()[0].text("prof_parto")), "");
}

TEST_F(OlderFormTest, TheProfessionalLookUpOpensTheChosenGroupsWindow) {
    typeDelivery("");
    chooser.reply = {"14567890101", "PEREZ JUAN"};
    const struct { const char* group; const char* window; } cases[] = {
        {"1", "hpersonal_1"}, {"2", "hpersonal_2"}, {"3", "hpersonal_3"}};
    for (const auto& c : cases) {
        chooser.opened.clear();
        // Choosing the group empties the professional left by the previous pass, so the code and
        // name checked below must come from this look-up. The reply is the same for each group;
        // only the window differs.
        form->choose("prof_parto", c.group);
        form->lookup("pf_codpsal");
        EXPECT_EQ(chooser.opened, std::vector<std::string>{c.window});
        EXPECT_EQ(form->field("pf_codpsal").text, "14567890101");
        EXPECT_EQ(form->field("des_pf_codpsal").text, "PEREZ JUAN");
        EXPECT_EQ(form->takeFocus(), "fecparto");
    }
    form->choose("prof_parto", "");
    // The group is emptied in the buffer as well as in the field, so the look-up finds none in
    // either place. It must then complain without opening a window.
    root.state.buffer.set("prof_parto", "");
    chooser.opened.clear();
    root.ui.shown.clear();
    form->lookup("pf_codpsal");
    EXPECT_TRUE(chooser.opened.empty());
    EXPECT_EQ(messages(), std::vector<std::string>{"Debe seleccionar el grupo profesional que ATENDIÓ EL PARTO. VERIFIQUE"});
}

TEST_F(OlderFormTest, TheClinicalRecordNumberHasNoKeyFilter) {
    // With the edition given, the text is only put in capitals, Ñ included. Without it the live
    // rule applies, and the hyphen, blank and ñ are dropped, leaving AB1.
    EXPECT_EQ(DischargeForm::keyFilter("numhc", "ab-1 ñ", Edition::Older), "AB-1 Ñ");
    EXPECT_EQ(DischargeForm::keyFilter("numhc", "ab-1 ñ"), "AB1");
}

TEST_F(OlderFormTest, DeliveryDateChecks) {
    typeDelivery("14567890101");
    form->type("fecing", core::formatDate(core::addDays(core::today(), -2)));
    form->leave("fecing");
    struct Case { int offset; const char* message; };
    // Admission was set two days back, so day -3 falls before it, day 1 is in the future and day
    // -1 lies between admission and today. leave() returns true when it rejects the date, and the
    // text goes to the status line; an empty message marks the accepted case.
    for (const Case& c : {Case{-3, "Fecha de parto no puede ser anterior a la fecha de Ingreso. VERIFIQUE"},
                          Case{1, "Fecha futura. VERIFIQUE"}, Case{-1, ""}}) {
        root.ui.shown.clear();
        form->type("fecparto", core::formatDate(core::addDays(core::today(), c.offset)));
        EXPECT_EQ(form->leave("fecparto"), c.message[0] != 0);
        EXPECT_EQ(root.ui.texts("status"), c.message[0] ? std::vector<std::string>{c.message} : std::vector<std::string>{});
    }
}

}  // namespace
}  // namespace registration
