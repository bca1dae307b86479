/*
 * Opens the exchange window frame with the parameters of its four windows and checks how far the
 * stored configuration fills it and which controls it leaves usable. An Installation writes zero,
 * one or two configuration rows, which has to happen before open, as open fills the window from
 * them. From there a test may choose a year and month, start and finish a run, and close the
 * window, reading the frame's public fields, the menu bar switches and the recorded messages along
 * the way.
 */
#include "exchange/frame.h"

#include <gtest/gtest.h>

#include "exchange/tests/installation.h"

using exchange::Frame;
using exchange::FrameParams;
using exchange_test::Installation;

namespace {

TEST(FrameParams, TheFourWindows) {
    const struct {
        const FrameParams* p;
        const char *name, *caption, *popup;
        int bar;
        const char *picture, *action, *label;
    } cases[] = {
        {&exchange::sendParams(), "d_envio", "Envio de información", "administracion", 6, "d_envio.png", "Generar", "Egresos:"},
        {&exchange::receptionParams(), "d_recepcion", "Recepción de información", "administracion", 8, "d_recep.png",
         "Recepcionar", "Egresos:"},
        {&exchange::qualityParams(), "d_calidad", "Control de calidad de información", "utilitario", 1, "d_calidad.png",
         "Evaluar", "Egresos:"},
        {&exchange::importParams(), "d_importar", "Importar información (TRAMAS)", "administracion", 10, "", "Procesar",
         "Egresos y Médicos:"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.p->name, c.name);
        EXPECT_EQ(c.p->caption, c.caption);
        EXPECT_EQ(c.p->popup, c.popup);
        EXPECT_EQ(c.p->bar, c.bar);
        EXPECT_EQ(c.p->picture, c.picture);
        EXPECT_EQ(c.p->action, c.action);
        EXPECT_EQ(c.p->dischargeLabel, c.label);
    }
    // Each flag is set for the window whose behaviour is tested further down: send does not open
    // unconfigured, reception switches its controls off at an establishment, and quality control
    // closes the open tables on leaving.
    EXPECT_TRUE(exchange::sendParams().refusesUnconfigured);
    EXPECT_TRUE(exchange::receptionParams().refusesEstablishment);
    EXPECT_TRUE(exchange::qualityParams().salirClosesTables);
}

TEST(Frame, MonthRowsGiveTheirTwoDigits) {
    ASSERT_EQ(Frame::monthRows().size(), 12u);
    EXPECT_EQ(Frame::monthRows()[0], "01 Enero");
    EXPECT_EQ(Frame::monthRows()[8], "09 Septiembre");
    EXPECT_EQ(Frame::monthRows()[11], "12 Diciembre");
    Installation in;
    // Configured first, because the send window does not open without it. A month is chosen by its
    // index in monthRows, counted from 0: index 8 is 09 Septiembre, so c_mes becomes 09.
    in.configure("1", "23", "01", "01", "0000006213", 2016);
    Frame f(*in.ctx, exchange::sendParams());
    ASSERT_TRUE(f.open());
    f.chooseMonth(8);
    EXPECT_EQ(f.c_mes, "09");
}

// A frame with the installation it works on. Members are destroyed in reverse order, so the frame
// goes before the context and the list its callback writes to. The callback keeps a pointer to
// this object, which must therefore not be moved once open has been called.
struct Opened {
    Installation in;
    std::vector<bool> bar;   // every switch of the menu bar, in order
    std::unique_ptr<Frame> frame;
    bool open(const FrameParams& p) {
        frame = std::make_unique<Frame>(*in.ctx, p);
        // Set before open, which switches the menu bar off; set later, that first false would be
        // missed.
        frame->onMenuBar = [this](bool on) { bar.push_back(on); };
        return frame->open();
    }
};

TEST(Frame, OneConfigurationRowFillsTheWindowWithTheFoldersOfEachWindow) {
    const struct {
        const FrameParams* p;
        std::string discharge, emergency;
    } cases[] = {
        {&exchange::sendParams(), "C:\\vak_app\\interfa\\egresos\\output", "C:\\vak_app\\interfa\\emergencia\\output"},
        {&exchange::receptionParams(), "C:\\vak_app\\interfa\\egresos\\input", "C:\\vak_app\\interfa\\emergencia\\input"},
        {&exchange::qualityParams(), "C:\\vak_app\\interfa\\egresos\\output", "C:\\vak_app\\interfa\\emergencia\\output"},
        {&exchange::importParams(), "", ""},
    };
    for (const auto& c : cases) {
        Opened o;
        o.in.configure("2", "23", "01", "01", "", 2016);
        ASSERT_TRUE(o.open(*c.p));
        Frame& f = *o.frame;
        EXPECT_EQ(o.bar, std::vector<bool>{false});
        EXPECT_EQ(f.level, "2");
        EXPECT_EQ(f.levelDescription, "NIVEL 2");
        EXPECT_EQ(f.year, 2016);
        EXPECT_EQ(f.disa, "23");
        EXPECT_EQ(f.red, "01");
        EXPECT_EQ(f.micro, "01");
        EXPECT_FALSE(f.levels.empty());
        EXPECT_FALSE(f.reds.empty());
        // Only the establishments of the hospital categories of the configured micro-network.
        for (const shell::Choice& e : f.estabs) EXPECT_NE(e.code, "0000006216") << "I-2 listed";
        EXPECT_FALSE(f.estabs.empty());
        // An empty path in the case means the trama folders of the installation, whose place is
        // known only once its root exists. They come from the context, not from the configuration
        // row.
        const std::string d = c.discharge.empty() ? o.in.ctx->folders.tramaEgr : c.discharge;
        const std::string e = c.emergency.empty() ? o.in.ctx->folders.tramaEme : c.emergency;
        EXPECT_EQ(f.dischargeFolder, d) << c.p->name;
        EXPECT_EQ(f.emergencyFolder, e) << c.p->name;
        EXPECT_TRUE(f.enabled.year && f.enabled.month && f.enabled.action);
        EXPECT_EQ(f.month, -1);
        f.close();
        EXPECT_EQ(o.bar, (std::vector<bool>{false, true}));
    }
}

TEST(Frame, TwoConfigurationRowsShowNothingButTheInitialOutputFolders) {
    for (const FrameParams* p : {&exchange::receptionParams(), &exchange::importParams()}) {
        Opened o;
        o.in.configure("2", "23", "01", "01", "", 2016);
        // With a second row neither is used: level and lists stay empty and the year is 2015, not
        // 2016 or 2017. Even the reception window then shows the output folders, though with a
        // single row it shows the input ones.
        o.in.configure("3", "23", "01", "00", "", 2017);
        ASSERT_TRUE(o.open(*p));
        Frame& f = *o.frame;
        EXPECT_TRUE(f.level.empty());
        EXPECT_TRUE(f.reds.empty() && f.micros.empty() && f.estabs.empty());
        EXPECT_EQ(f.year, 2015);
        EXPECT_EQ(f.dischargeFolder, "C:\\vak_app\\interfa\\egresos\\output");
        EXPECT_EQ(f.emergencyFolder, "C:\\vak_app\\interfa\\emergencia\\output");
        EXPECT_TRUE(f.enabled.action);
    }
}

TEST(Frame, WithoutConfigurationRowTheActionWaitsForAMonth) {
    Opened o;
    ASSERT_TRUE(o.open(exchange::receptionParams()));
    // With no row the action starts off, unlike with two rows, where it is on from the start.
    EXPECT_FALSE(o.frame->enabled.action);
    EXPECT_EQ(o.frame->year, 2015);
    o.frame->chooseMonth(3);
    EXPECT_TRUE(o.frame->enabled.action);
}

TEST(Frame, TheSendWindowDoesNotOpenUnconfigured) {
    Opened o;   // no configuration row: the session is unconfigured
    EXPECT_FALSE(o.open(exchange::sendParams()));
    EXPECT_EQ(o.in.ui.texts("message"), std::vector<std::string>{exchange::kNotConfiguredMessage});
    EXPECT_EQ(o.in.ui.shown.back().icon, core::Icon::Stop);
    // A refused open also has to switch the menu bar back on, as close does, or the program would
    // be left without its menu.
    EXPECT_EQ(o.bar, (std::vector<bool>{false, true}));
}

TEST(Frame, TheReceptionWindowAtAnEstablishmentOpensWithEverythingOff) {
    Opened o;
    o.in.configure("1", "23", "01", "01", "0000006213", 2016);
    ASSERT_TRUE(o.open(exchange::receptionParams()));
    EXPECT_EQ(o.in.ui.texts("status"), std::vector<std::string>{exchange::kNoReceptionMessage});
    EXPECT_FALSE(o.frame->enabled.year || o.frame->enabled.month || o.frame->enabled.action);
    EXPECT_EQ(o.frame->estab, "0000006213");
}

TEST(Frame, EveryRunStartsWithThePeriodAndTheTables) {
    Opened o;
    o.in.configure("1", "23", "01", "01", "0000006213", 2016);
    ASSERT_TRUE(o.open(exchange::sendParams()));
    Frame& f = *o.frame;
    core::ScriptedDialogs& ui = o.in.ui;

    // Both period messages in one click, then the table checks.
    f.year = 0;
    // Year 0 and no chosen month fail the period, and no_hay.dbf fails the tables. startRun goes
    // through both checks instead of stopping at the first failure, so the messages of both
    // appear.
    auto r = f.startRun({"egresos.dbf", "no_hay.dbf", "medicos.dbf"});
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(ui.texts("message"), (std::vector<std::string>{"Ingrese el AÑO de proceso. VERIFIQUE",
                                                             "Seleccione el MES de proceso. VERIFIQUE"}));
    EXPECT_EQ(ui.texts("status"), std::vector<std::string>{"No existe el archivo no_hay.dbf"});
    ui.shown.clear();
    r = f.startRun({"egresos.dbf"});
    EXPECT_TRUE(r.tablesFound);
    EXPECT_FALSE(r.periodOk);

    ui.shown.clear();
    EXPECT_FALSE(f.leaveMonth());
    EXPECT_EQ(ui.texts("status"), std::vector<std::string>{"El campo no puede estar vacio"});
    f.setYear(2016);
    f.chooseMonth(3);
    EXPECT_TRUE(f.leaveMonth());
    ui.shown.clear();
    r = f.startRun({"egresos.dbf", "emergencias.dbf", "medicos.dbf"});
    ASSERT_TRUE(r.ok());
    EXPECT_TRUE(ui.shown.empty());
    EXPECT_EQ(r.period.n_periodo, 2016);
    EXPECT_EQ(r.period.c_mes, "04");
    // The folders gain a closing backslash here that the window's own fields do not have, so a
    // file name can be appended directly.
    EXPECT_EQ(r.period.dischargeFolder, "C:\\vak_app\\interfa\\egresos\\output\\");
    EXPECT_EQ(r.period.emergencyFolder, "C:\\vak_app\\interfa\\emergencia\\output\\");

    // After a run another month of the same year can be chosen.
    f.finishRun();
    EXPECT_FALSE(f.enabled.year || f.enabled.action);
    EXPECT_TRUE(f.enabled.month);
    f.chooseMonth(4);
    EXPECT_TRUE(f.enabled.action);
    EXPECT_FALSE(f.enabled.year);
}

TEST(Frame, QualityControlSalirClosesEveryOpenTable) {
    Opened o;
    o.in.configure("4", "23", "", "", "", 2016);
    o.in.ctx->tables.opendbf("cie10");
    ASSERT_TRUE(o.open(exchange::qualityParams()));
    o.frame->close();
    EXPECT_EQ(o.in.ctx->tables.openCount(), 0u);
    // The same steps with the send window, which leaves the tables alone: the one opened
    // beforehand stays open, so the count of 0 above is due to quality control's own parameter.
    Opened s;
    s.in.configure("4", "23", "", "", "", 2016);
    s.in.ctx->tables.opendbf("cie10");
    ASSERT_TRUE(s.open(exchange::sendParams()));
    s.frame->close();
    EXPECT_EQ(s.in.ctx->tables.openCount(), 1u);
}

}  // namespace
