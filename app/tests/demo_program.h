// The real program on a demo root configured for its hospital, logged in through the
// login window by keys, with its main window shown and Qt's own message boxes, which a
// UserDriver answers.
#pragma once

#include <QLineEdit>
#include <QtTest>

#include <memory>
#include <string>

#include "app/tests/window_active.h"
#include "app/program.h"
#include "app/shell/small_windows.h"
#include "app/tests/user_driver.h"
#include "core/dates.h"
#include "dbf/table.h"
#include "dbf/tests/testdir.h"
#include "tools/demo/builder.h"
#include "tools/demo/generator.h"

struct DemoProgram {
    TestDir dir;
    std::string root = dir.file("vak");
    std::unique_ptr<Program> program;
    std::unique_ptr<UserDriver> user;

    // The demo establishment: HOSPITAL DE APOYO VILLA EL SALVADOR, working this year.
    static constexpr const char* kHospital = "0000006213";

    // `ambito` the installation level: "1" the hospital, "2" its micro-network.
    explicit DemoProgram(const std::string& ambito = "1") {
        demo::buildDemoRoot(root);
        dbf::Table config = dbf::Table::open(root + "/Data/config.dbf");
        dbf::Record r = config.blankRecord();
        r["cf_ambito"] = ambito;
        r["cf_periodo"] = double(core::today().year);
        r["cf_descrip"] = std::string(ambito == "1" ? "ESTABLECIMIENTO DE SALUD" : "MICRORED DE SALUD");
        r["cf_disa"] = std::string("23");
        r["cf_red"] = std::string("01");
        r["cf_micro"] = std::string("01");
        r["cf_estab"] = std::string(kHospital);
        r["cf_rutaine"] = std::string("C:\\vak_app\\interfa\\egresos\\input");
        r["cf_rutasae"] = std::string("C:\\vak_app\\interfa\\egresos\\output");
        r["cf_rutain"] = std::string("C:\\vak_app\\interfa\\emergencia\\input");
        r["cf_rutasa"] = std::string("C:\\vak_app\\interfa\\emergencia\\output");
        r["cf_estado"] = std::string("1");
        config.append(r);
    }

    core::Folders folders() const { return core::Folders::fromRoot(root); }

    // Generated discharges and emergency attentions of this year, the same on every run.
    void generate(size_t records) {
        const std::string data = root + "/Data/";
        dbf::Table egresos = dbf::Table::open(data + "egresos.dbf");
        demo::generateDischarges(egresos, data, records, core::today().year, 7);
        dbf::Table emergencias = dbf::Table::open(data + "emergencias.dbf");
        demo::generateEmergencies(emergencias, data, records, core::today().year, 8);
    }

    // Logs in as the demo user by keys and shows the main window.
    void start() {
        program = std::make_unique<Program>(folders());
        user = std::make_unique<UserDriver>(&program->window());
        login l(program->context());
        l.show();
        QVERIFY(waitActive(&l));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(l.nameBox()));
        user->type("admin");
        user->press(Qt::Key_Return);
        user->type("vako2016");
        user->press(Qt::Key_Return);
        QCOMPARE(l.result(), int(QDialog::Accepted));
        program->afterLogin(l.outcome() == shell::LoginOutcome::AdmittedFirstStart);
        QVERIFY(waitActive(&program->window()));
    }

    MainWindow& main() { return program->window(); }
};
