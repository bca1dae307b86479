// The older emergency form `egre_eme2`: each way it differs from the live form.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "core/text.h"
#include "registration/emergency_form.h"
#include "registration/finder.h"
#include "registration/tests/emergency_fixture.h"

namespace registration {
namespace {

// The form is built from root.ctx and state, so both are declared before it: members are
// constructed in this order and destroyed in reverse. SetUp has already started the form when a
// test body begins.
struct OlderEmergencyTest : ::testing::Test {
    fixture::Root root;
    EmergencyState state;
    EmergencyForm form{*root.ctx, state, nullptr, Edition::Older};

    void SetUp() override { ASSERT_TRUE(form.start()); }

    dbf::Table& table() { return form.store().table(); }
    std::vector<dbf::Record> rows() { return table().readAll(); }
    std::vector<std::string> messages() { return root.ui.texts("message"); }
    // Types a complete attention first and lets edit overwrite single fields afterwards, so a test
    // names only what differs. The shown list is emptied between typing and guardar(), which
    // leaves messages() with what the save itself raised.
    void save(const std::function<void(EmergencyForm&)>& edit = {}) {
        form.nuevo();
        fixture::typeGoodAttention(form);
        if (edit) edit(form);
        root.ui.shown.clear();
        form.guardar();
    }
    // Trailing blanks are cut so that comparisons do not depend on the padding of the column; an
    // unfilled column compares equal to "".
    std::string stored(const dbf::Record& r, const char* column) { return core::rtrim(r.text(column)); }
};

TEST_F(OlderEmergencyTest, ItHasNoPriorityAndNoFormOfAdmission) {
    EXPECT_TRUE(form.items("prioridad").empty());
    EXPECT_TRUE(form.items("form_ing").empty());
    const auto& a = form.setA();
    EXPECT_EQ(std::count(a.begin(), a.end(), "prioridad"), 0);
    EXPECT_EQ(std::count(a.begin(), a.end(), "form_ing"), 0);

    // An empty form: neither message appears.
    form.nuevo();
    root.ui.shown.clear();
    form.guardar();
    // Other complaints about the empty form are allowed here; only these two texts may not turn up
    // in any of them.
    for (const std::string& m : messages()) {
        EXPECT_EQ(m.find("PRIORIDAD"), std::string::npos) << m;
        EXPECT_EQ(m.find("FORMA DE INGRESO"), std::string::npos) << m;
    }

    // A whole attention is saved with both columns empty, whatever the buffer kept.
    state.buffer.set("prioridad", "3");
    save();
    // The streamed front() is evaluated only when the expectation fails, that is, when there is at
    // least one message, so it is not called on an empty vector.
    EXPECT_TRUE(messages().empty()) << messages().front();
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_EQ(stored(rows()[0], "prioridad"), "");
    EXPECT_EQ(stored(rows()[0], "form_ing"), "");
    EXPECT_EQ(stored(rows()[0], "horate"), "08:00");
}

TEST_F(OlderEmergencyTest, ItKeysAnAttentionWithoutItsHour) {
    save();
    ASSERT_EQ(rows().size(), 1u);
    // Same patient and same day as the first save, with 09:00 in place of 08:00. The older form
    // compares date and history number only, so this counts as a duplicate and the table stays at
    // one row.
    save([](EmergencyForm& f) {
        f.type("horate", "09:00");
        f.type("horegr", "11:00");
    });
    ASSERT_EQ(root.ui.shown.size(), 1u);
    EXPECT_EQ(root.ui.shown[0].text, "La emergencia del " + core::formatDate(core::today()) +
                                         " del paciente con Hist. Clin. HC123 ya se encuentra registrada en el "
                                         "sistema.\n\nPara MODIFICAR el registro utilice la opción de Búsqueda");
    EXPECT_EQ(root.ui.shown[0].icon, core::Icon::Stop);
    EXPECT_EQ(rows().size(), 1u);

    // The live form takes it.
    EmergencyState live;
    // This form has its own state but shares root.ctx, so it saves into the same table. With the
    // hour taken into account, 09:00 does not collide with 08:00, and the older form's table then
    // counts two rows.
    EmergencyForm current(*root.ctx, live);
    ASSERT_TRUE(current.start());
    current.nuevo();
    fixture::typeGoodAttention(current);
    current.type("horate", "09:00");
    current.type("horegr", "11:00");
    root.ui.shown.clear();
    current.guardar();
    EXPECT_TRUE(messages().empty()) << messages().front();
    EXPECT_EQ(table().liveCount(), 2u);
}

TEST_F(OlderEmergencyTest, AChangeWritesTheHourAndKeepsPriorityAndFormOfAdmission) {
    // Two attentions of the patient on one day, saved by the live form with a priority.
    EmergencyState live;
    EmergencyForm current(*root.ctx, live);
    ASSERT_TRUE(current.start());
    // The hour is typed after the good attention, replacing the one that came with it. Row 0 ends
    // up with 08:00 and row 1 with 09:00, the order the checks below rely on.
    for (const char* hour : {"08:00", "09:00"}) {
        current.nuevo();
        fixture::typeGoodAttention(current);
        current.type("horate", hour);
        current.guardar();
    }
    current.unload();
    // Second start of this form: SetUp ran the first one before the two rows were saved. The count
    // that follows confirms it sees both.
    ASSERT_TRUE(form.start());
    ASSERT_EQ(table().liveCount(), 2u);

    Finder finder(table(), root.ctx->session, "fecate");
    ASSERT_EQ(finder.rowCount(), 2u);
    // Loading goes in steps: the finder copies row 0 into the state buffer, chosen() makes the
    // form take it from there, and modificar() opens it for editing. Date and history number stay
    // locked because they form the key.
    finder.copyInto(0, state.buffer);
    form.chosen();
    form.modificar();
    EXPECT_FALSE(form.field("fecate").enabled);
    EXPECT_FALSE(form.field("numhc").enabled);
    EXPECT_TRUE(form.field("horate").enabled);   // the hour is an ordinary column here
    form.type("horate", "07:30");
    form.type("nomb", "ROSA MARIA");
    root.ui.shown.clear();
    form.guardar();
    EXPECT_TRUE(messages().empty()) << messages().front();
    auto all = rows();
    EXPECT_EQ(stored(all[0], "horate"), "07:30");
    EXPECT_EQ(stored(all[0], "nomb"), "ROSA MARIA");
    // These values came from the live form's save. The older form does not offer either column, so
    // a change made through it must leave them as they were instead of blanking them.
    EXPECT_EQ(stored(all[0], "prioridad"), "2");
    EXPECT_EQ(stored(all[0], "form_ing"), "1");
    EXPECT_EQ(all[0].number("estado"), 2);
    // The other attention of that day is untouched.
    EXPECT_EQ(stored(all[1], "horate"), "09:00");
    EXPECT_EQ(stored(all[1], "nomb"), "ROSA");

    // A delete, too, takes only the attention loaded, by its hour.
    Finder again(table(), root.ctx->session, "fecate");
    // Date and number are the same in both rows, now at 07:30 and 09:00. Index 1 is the 09:00
    // attention, so the 07:30 one must survive.
    again.search(Finder::Mode::HistClinica, "HC123");
    again.copyInto(1, state.buffer);
    form.chosen();
    form.eliminar();
    EXPECT_TRUE(messages().empty()) << messages().front();
    EXPECT_EQ(table().liveCount(), 1u);
    EXPECT_EQ(stored(rows()[0], "horate"), "07:30");
    EXPECT_FALSE(rows()[0].deleted);
}

TEST_F(OlderEmergencyTest, TheClinicalHistoryNumberTakesEveryKey) {
    // The older filter only turns letters to capitals; the live one also drops the hyphen, slash
    // and blank, giving HC12B from the same input.
    EXPECT_EQ(form.filter("numhc", "hc-1/2 b"), "HC-1/2 B");
    EXPECT_FALSE(form.ignoresTab("numhc"));
    EmergencyState live;
    EXPECT_EQ(EmergencyForm(*root.ctx, live).filter("numhc", "hc-1/2 b"), "HC12B");
    save([](EmergencyForm& f) { f.type("numhc", "hc-1/2 b"); });
    EXPECT_TRUE(messages().empty()) << messages().front();
    EXPECT_EQ(stored(rows()[0], "numhc"), "HC-1/2 B");
}

}  // namespace
}  // namespace registration
