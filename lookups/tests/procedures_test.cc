/*
 * Checks the procedures that open a lookup window and carry the chosen reply into an entry form.
 * Each call gets a session, a scripted chooser that plays the window, and a FakeForm that logs
 * what is done to it. The expected path is always buffer, write, check, then focus on the next
 * field, and the log is compared as a whole, so a changed order fails. One table of routes serves
 * both the chosen and the cancelled case, and further tests cover fields that are off, refused
 * codes, session flags and arguments that aren't served.
 */
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "lookups/procedures.h"
#include "lookups/tests/scripted_chooser.h"

using namespace lookups;

namespace {

// An entry form that records what the procedures do to it, in order.
struct FakeForm : EntryForm {
    std::vector<std::string> calls;
    // Fields named here answer false to isEnabled; any other name counts as enabled.
    std::set<std::string> disabled;
    std::map<std::string, std::string> buffer;
    // Not logged in calls, so the route lists don't show that the reply was handed over; a
    // separate test compares it.
    Reply districtReply;
    // A check that refuses the code empties the field and its variable.
    std::function<void(FakeForm&, std::string_view)> check;

    void setBuffer(std::string_view v, const std::string& value) override {
        // The value is stored as well as logged, so that a check hook can empty it and the test
        // can see the result.
        buffer[std::string(v)] = value;
        calls.push_back("buffer " + std::string(v) + "=" + value);
    }
    void keepDistrictReply(const Reply& r) override { districtReply = r; }
    void writeField(std::string_view f, const std::string& value) override {
        calls.push_back("write " + std::string(f) + "=" + value);
    }
    void runCheck(std::string_view f) override {
        calls.push_back("check " + std::string(f));
        // Runs after the call is logged and before the procedure goes on, which is the moment a
        // real check could refuse the code.
        if (check) check(*this, f);
    }
    bool isEnabled(std::string_view f) const override { return !disabled.count(std::string(f)); }
    void setFocus(std::string_view f) override { calls.push_back("focus " + std::string(f)); }
};

using Call = std::function<void(core::Session&, Chooser&, EntryForm&)>;

// One expected trip: the call, the window it must open, the reply that window gives and the exact
// list of form calls that must follow.
struct Route {
    const char* what;
    Call call;
    const char* window;
    Reply reply;
    std::vector<std::string> calls;
};

// Codes and names in pairs for three levels, then the joined code: 15, 01 and 42 give 150142. The
// names keep trailing blanks as a table would hold them.
const Reply kDistrict = {"15", "LIMA  ", "01", "LIMA  ", "42", "VILLA EL SALVADOR  ", "150142"};

// The lambdas bind the number argument, so that numbered procedures fit the same Call type as
// those without one.
std::vector<Route> routes() {
    auto dx = [](int n) { return [n](core::Session& s, Chooser& c, EntryForm& f) { p_Diagnostico(s, c, f, n); }; };
    auto dxe = [](int n) { return [n](core::Session& s, Chooser& c, EntryForm& f) { p_Diagnostico_eme(s, c, f, n); }; };
    auto ups = [](int n) { return [n](core::Session& s, Chooser& c, EntryForm& f) { p_Ups(s, c, f, n); }; };
    auto per = [](int n) { return [n](core::Session& s, Chooser& c, EntryForm& f) { p_Personal_bus(s, c, f, n); }; };
    auto gp = [](int n) { return [n](core::Session& s, Chooser& c, EntryForm& f) { p_Personal_gp_bus(s, c, f, n); }; };
    auto ube = [](int n) { return [n](core::Session& s, Chooser& c, EntryForm& f) { p_Ubigeo_eme(s, c, f, n); }; };
    // Builds the usual four steps. For example, simple("cetnia", "etnia", "01", "financia") gives
    // buffer cetnia=01, write etnia=01, check etnia, focus financia. The variable is set before
    // the field is written and checked.
    auto simple = [](const char* var, const char* fld, const char* value, const char* next) {
        return std::vector<std::string>{std::string("buffer ") + var + "=" + value, std::string("write ") + fld + "=" + value,
                                        std::string("check ") + fld, std::string("focus ") + next};
    };
    std::vector<Route> r = {
        {"ethnicity", p_Etnia_bus, "hetnia", {"01", "ASHANINKA  "}, simple("cetnia", "etnia", "01", "financia")},
        {"residence", p_Ubigeo, "hdist", kDistrict,
         {"buffer ccdpto=15", "buffer ccprov=01", "buffer ccdist=42", "buffer cubigeo=150142", "write ubigeo=150142",
          "check ubigeo", "focus fecing"}},
        {"service", ups(1), "hups", {"240100", "MEDICINA  "}, simple("cups", "ups", "240100", "codpsal")},
        {"physician", per(1), "hpersonal", {"14012345601", "QUISPE  "},
         simple("ccodpsal", "codpsal", "14012345601", "btnGuardar")},
        {"emergency ethnicity", p_Etnia_bus_eme, "hetnia", {"80", "MESTIZO"}, simple("ecetnia", "etnia", "80", "financia")},
        {"emergency residence", ube(1), "hdist", kDistrict, simple("ecubig_resha", "ubig_resha", "150142", "ubig_proce")},
        {"provenance", ube(2), "hdist", kDistrict, simple("ecubig_proc", "ubig_proce", "150142", "acompana")},
        {"place of occurrence", ube(3), "hdist", kDistrict, simple("ecsitocurr", "sitocurren", "150142", "ups")},
        {"emergency service", ups(2), "hups", {"230100", "EMERGENCIA"}, simple("ecups", "ups", "230100", "coddiag1")},
        {"destination service", ups(3), "hups", {"240100", "MEDICINA"}, simple("ecdes_ups", "des_ups", "240100", "codpsal")},
        {"destination establishment", [](core::Session& s, Chooser& c, EntryForm& f) { p_Estable_e(s, c, f, 1); },
         "hestable_e", {"0000007000", "HOSPITAL  "}, simple("ecdes_eess", "des_eess", "0000007000", "codpsal")},
        {"emergency physician", per(3), "hpersonal", {"14012345601", "Q"}, simple("eccodpsal", "codpsal", "14012345601", "observ")},
        {"observation physician", per(4), "hpersonal", {"14012345601", "Q"},
         simple("ecocodpsal", "ocodpsal", "14012345601", "ocoddiag1")},
        {"delivery physician", gp(1), "hpersonal_1", {"14012345601", "Q"}, simple("cpf_codpsal", "pf_codpsal", "14012345601", "fecparto")},
        {"delivery obstetrician", gp(2), "hpersonal_2", {"14178902305", "S"}, simple("cpf_codpsal", "pf_codpsal", "14178902305", "fecparto")},
        {"delivery nurse", gp(3), "hpersonal_3", {"14200000106", "P"}, simple("cpf_codpsal", "pf_codpsal", "14200000106", "fecparto")},
    };
    // Discharge codes: diagnoses 1-4, external causes 1-2 (9, 10), procedures 1-4 (5-8).
    const char* dischargeNext[] = {"", "coddiag2", "coddiag3", "coddiag4", "cemorb1", "codcpt2", "codcpt3", "codcpt4",
                                   "prof_parto", "cemorb2", "codcpt1"};
    // The arrays are read with the procedure's argument, which starts at 1, so index 0 is a
    // filler. Argument 8 gives variable ccodcpt4, field codcpt4 and then the focus on prof_parto.
    // The three discharge arrays must stay in step.
    const char* dischargeField[] = {"", "coddiag1", "coddiag2", "coddiag3", "coddiag4", "codcpt1", "codcpt2",
                                    "codcpt3", "codcpt4", "cemorb1", "cemorb2"};
    const char* dischargeVar[] = {"", "ccoddiag1", "ccoddiag2", "ccoddiag3", "ccoddiag4", "ccodcpt1", "ccodcpt2",
                                  "ccodcpt3", "ccodcpt4", "ccemorb1", "ccemorb2"};
    // Unlike at discharge, a diagnosis from 1 to 4 is followed by its own tipdiag field rather
    // than by the next diagnosis.
    const char* emergencyNext[] = {"", "tipdiag1", "tipdiag2", "tipdiag3", "tipdiag4", "codcpt2", "codcpt3", "codcpt4",
                                   "condicion", "ocoddiag2", "btnGuardar"};
    const char* emergencyField[] = {"", "coddiag1", "coddiag2", "coddiag3", "coddiag4", "codcpt1", "codcpt2",
                                    "codcpt3", "codcpt4", "ocoddiag1", "ocoddiag2"};
    // The last two names are spelled without the final g of the others; they are compared letter
    // by letter with what setBuffer receives.
    const char* emergencyVar[] = {"", "eccoddiag1", "eccoddiag2", "eccoddiag3", "eccoddiag4", "eccodcpt1",
                                  "eccodcpt2", "eccodcpt3", "eccodcpt4", "ecocoddia1", "ecocoddia2"};
    // The reply holds "A000 " with a trailing blank but "A000" is expected, so the code must be
    // trimmed before it reaches the variable and the field.
    for (int n = 1; n <= 10; ++n) {
        r.push_back({"discharge code", dx(n), "hdx", {"A000 ", ""}, simple(dischargeVar[n], dischargeField[n], "A000", dischargeNext[n])});
        r.push_back({"emergency code", dxe(n), "hdx", {"A000 ", ""}, simple(emergencyVar[n], emergencyField[n], "A000", emergencyNext[n])});
    }
    return r;
}

}  // namespace

TEST(Procedures, RouteTheReplyIntoTheFormInOrder) {
    for (const Route& r : routes()) {
        // The second call names the field written in every route but the residence one, which
        // tells apart the ten codes that share a label.
        SCOPED_TRACE(r.what + std::string(" -> ") + r.calls[1]);
        core::Session s;
        fixture::ScriptedChooser c;
        FakeForm f;
        c.replies.push_back(r.reply);
        r.call(s, c, f);
        // An assertion that ends the test, since the next lines read the first opened window.
        ASSERT_EQ(c.opened.size(), 1u);
        EXPECT_EQ(c.opened[0].window, r.window);
        EXPECT_TRUE(c.opened[0].env.fromEntryForm);
        EXPECT_EQ(f.calls, r.calls);
    }
}

TEST(Procedures, ACancelledLookupChangesNothing) {
    for (const Route& r : routes()) {
        core::Session s;
        fixture::ScriptedChooser c;
        FakeForm f;
        // No reply is queued, which plays a cancelled window. It must still have been opened, but
        // the form sees no call at all.
        r.call(s, c, f);
        EXPECT_EQ(c.opened.size(), 1u);
        EXPECT_TRUE(f.calls.empty()) << r.what;
    }
}

TEST(Procedures, TheFocusStaysWhenTheNextFieldIsOff) {
    core::Session s;
    fixture::ScriptedChooser c;
    FakeForm f;
    // These are the next fields for arguments 8 and 4. While they are off, no other field is tried
    // instead, so each sequence ends with its check.
    f.disabled = {"prof_parto", "cemorb1"};
    c.replies = {{"59400", ""}, {"A000", ""}, {"J180", ""}};
    p_Diagnostico(s, c, f, 8);
    p_Diagnostico(s, c, f, 4);
    EXPECT_EQ(f.calls, (std::vector<std::string>{"buffer ccodcpt4=59400", "write codcpt4=59400", "check codcpt4",
                                                 "buffer ccoddiag4=A000", "write coddiag4=A000", "check coddiag4"}));
    // The same argument again with the field enabled: the focus now moves, so it was isEnabled
    // that held it back.
    f.calls.clear();
    f.disabled.clear();
    p_Diagnostico(s, c, f, 4);
    EXPECT_EQ(f.calls.back(), "focus cemorb1");
}

TEST(Procedures, ARefusedCodeStillMovesTheFocusOn) {
    core::Session s;
    fixture::ScriptedChooser c;
    FakeForm f;
    // Diagnosis 2 chosen equal to diagnosis 1: the check refuses the duplicate.
    f.check = [](FakeForm& form, std::string_view field) {
        if (field == "coddiag2") form.buffer["ccoddiag2"] = "";
    };
    // The hook empties the variable during the check. The procedure doesn't look at that result
    // and still goes on to the field after coddiag2.
    c.replies = {{"A000", ""}};
    p_Diagnostico(s, c, f, 2);
    EXPECT_EQ(f.buffer["ccoddiag2"], "");
    EXPECT_EQ(f.calls.back(), "focus coddiag3");
}

TEST(Procedures, TheDistrictReplyIsKeptWhole) {
    core::Session s;
    fixture::ScriptedChooser c;
    FakeForm f;
    c.replies = {kDistrict, kDistrict};
    p_Ubigeo(s, c, f);
    EXPECT_EQ(f.districtReply, kDistrict);
    // Emptied so that the second comparison can't succeed on what the first call left. Argument 2
    // writes a single field, yet the reply must arrive with all its codes and names.
    f.districtReply.clear();
    p_Ubigeo_eme(s, c, f, 2);
    EXPECT_EQ(f.districtReply, kDistrict);
}

TEST(Procedures, SetTheModeFlagsOfTheCallingContract) {
    // The first four flags are read from the environment given to the window, the last three from
    // the session after the call has returned. The two can differ: external cause 10 is on for the
    // window and off afterwards.
    struct Flags {
        const char* what;
        Call call;
        bool cpt, ceMorb, emergencias, desUps;   // as the window sees them
        bool cptAfter, ceMorbAfter, desUpsAfter;
    };
    auto dx = [](int n) { return [n](core::Session& s, Chooser& c, EntryForm& f) { p_Diagnostico(s, c, f, n); }; };
    auto dxe = [](int n) { return [n](core::Session& s, Chooser& c, EntryForm& f) { p_Diagnostico_eme(s, c, f, n); }; };
    auto ups = [](int n) { return [n](core::Session& s, Chooser& c, EntryForm& f) { p_Ups(s, c, f, n); }; };
    // Every call starts with isCpt, isCeMorb and isDesUps left on by some earlier one.
    const std::vector<Flags> flags = {
        {"discharge diagnosis", dx(1), false, false, false, true, false, false, true},
        {"discharge procedure", dx(6), true, false, false, true, false, false, true},
        {"discharge external cause", dx(10), false, true, false, true, false, false, true},
        {"emergency diagnosis 1", dxe(1), false, false, false, true, false, false, true},
        {"emergency diagnosis 3", dxe(3), false, true, false, true, false, true, true},
        {"emergency procedure", dxe(7), true, false, false, true, true, false, true},
        {"observation diagnosis", dxe(9), false, false, false, true, false, false, true},
        {"emergency service", ups(2), true, true, true, false, true, true, false},
        {"destination service", ups(3), true, true, true, true, true, true, false},
    };
    for (const Flags& x : flags) {
        SCOPED_TRACE(x.what);
        core::Session s;
        // Starting from on makes a flag that is cleared visible. isEmergencias isn't set here, so
        // where the window sees it on, the procedure has set it.
        s.isCpt = s.isCeMorb = s.isDesUps = true;
        fixture::ScriptedChooser c;
        FakeForm f;
        // Nothing is queued, so the flags compared afterwards are those left by a cancelled
        // lookup.
        x.call(s, c, f);
        ASSERT_EQ(c.opened.size(), 1u);
        const Env& e = c.opened[0].env;
        EXPECT_EQ(e.isCpt, x.cpt);
        EXPECT_EQ(e.isCeMorb, x.ceMorb);
        EXPECT_EQ(e.isEmergencias, x.emergencias);
        EXPECT_EQ(e.isDesUps, x.desUps);
        EXPECT_EQ(s.isCpt, x.cptAfter);
        EXPECT_EQ(s.isCeMorb, x.ceMorbAfter);
        EXPECT_EQ(s.isDesUps, x.desUpsAfter);
    }
}

TEST(Procedures, AnArgumentNotServedOpensTheWindowAndIgnoresTheChoice) {
    core::Session s;
    fixture::ScriptedChooser c;
    FakeForm f;
    // Real choices are queued, because with cancelled windows an empty call log would prove
    // nothing.
    c.replies = {{"240100", "X"}, {"14012345601", "X"}, {"150101", "X"}, {"0000007000", "X"}};
    p_Ups(s, c, f, 4);
    // A gap inside the range: the routes above use 1, 3 and 4 of this procedure. The other
    // arguments here lie just outside the ones in use.
    p_Personal_bus(s, c, f, 2);
    p_Ubigeo_eme(s, c, f, 0);
    p_Estable_e(s, c, f, 2);
    ASSERT_EQ(c.opened.size(), 4u);
    EXPECT_EQ(c.opened[0].window, "hups");
    EXPECT_EQ(c.opened[1].window, "hpersonal");
    EXPECT_EQ(c.opened[2].window, "hdist");
    EXPECT_EQ(c.opened[3].window, "hestable_e");
    EXPECT_TRUE(f.calls.empty());
}
