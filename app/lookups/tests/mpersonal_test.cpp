/*
 * Works the health staff window as a user would: opening it, adding, searching, changing and
 * deleting, and being refused. Each case has its own Fixture, whose scripted chooser and dialogs
 * answer in place of real windows, so replies must be set before the click that asks for them.
 * Saved results are read back from the medicos table, not just from the screen.
 */
#include <QtTest>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/tests/window_active.h"
#include "app/lookups/mpersonal.h"
#include "core/text.h"
#include "lookups/tests/catalogues.h"
#include "lookups/tests/scripted_chooser.h"

namespace {

// The window is declared last so that it is destroyed first, while the context and chooser it
// refers to, and the vector its callback writes to, still exist.
struct Fixture {
    fixture::Root root;
    fixture::ScriptedChooser chooser;
    std::vector<bool> bar;   // what the window asked of its menu bar
    std::unique_ptr<mpersonal> w;

    // Tables and level are set up before the window is created, so it never sees a half-prepared
    // context.
    explicit Fixture(const std::string& level = "1", bool professionals = true) {
        fixture::catalogues(root, {"kabmesta", "medicos", "profesio"});
        if (!professionals) root.table("medicos", {}, {});
        root.configure(level);
        w = std::make_unique<mpersonal>(root.ctx);
        // The callback keeps a pointer to this Fixture, which therefore must not be moved once
        // built.
        w->onMenuBar = [this](bool on) { bar.push_back(on); };
        w->setChooser(&chooser);
    }

    // False means either that start() refused or that the window never became active; the focus
    // checks in the cases rely on both having worked.
    bool open() {
        if (!w->start()) return false;
        w->show();
        return waitActive(w.get());
    }

    // Opens the table anew on each call, so it shows what was really written. Each entry is code,
    // blank and name, with the padding trimmed from both.
    std::vector<std::string> names() {
        std::vector<std::string> out;
        dbf::Table t = dbf::Table::open(root.ctx.tables.pathOf("medicos"), dbf::Access::ReadOnly);
        for (const dbf::Record& r : t.readAll()) out.push_back(core::rtrim(r.text("codpsal")) + " " + core::rtrim(r.text("nombre")));
        return out;
    }
};

}  // namespace

class MpersonalTest : public QObject {
    Q_OBJECT

private slots:
    void anUnconfiguredApplicationClosesAtOnce() {
        Fixture f;
        // With this value in the session exec() ends at once with a single message, yet the menu
        // bar is still switched off and then on again, so it is not left disabled.
        f.root.ctx.session.g_n_periodo = 9999;
        QCOMPARE(f.w->exec(), int(QDialog::Rejected));
        QCOMPARE(f.root.ui.texts().size(), size_t(1));
        QCOMPARE(f.bar, (std::vector<bool>{false, true}));
    }

    void addsAProfessionalTypedInFull() {
        Fixture f;
        QVERIFY(f.open());
        QCOMPARE(f.w->windowTitle(), QString("Mantenimiento de Personal de la Salud"));
        QCOMPARE(f.bar, std::vector<bool>{false});
        // The fields stay locked until "Nuevo" is pressed, and "Nuevo" is then locked in its turn.
        QVERIFY(!f.w->dni->isEnabled());
        QVERIFY(!f.w->precargar->isVisible());
        QTest::mouseClick(f.w->nuevo, Qt::LeftButton);
        QVERIFY(f.w->dni->isEnabled());
        QVERIFY(!f.w->nuevo->isEnabled());
        QCOMPARE(f.w->cod_2000->text(), QString("0000006213"));
        QCOMPARE(f.w->establecimiento->text(), QString("HOSPITAL SAN JOSE"));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.w->dni));

        QTest::keyClicks(f.w->dni, "4123a4567");   // letters cannot be typed
        QCOMPARE(f.w->dni->text(), QString("41234567"));
        f.w->nombre->setFocus();
        // The name box raises the letters to capitals and drops the comma.
        QTest::keyClicks(f.w->nombre, "garcia lopez, pedro");
        QCOMPARE(f.w->nombre->text(), QString("GARCIA LOPEZ PEDRO"));
        // Each field is filled before the focus moves on, because leaving one can set off its
        // check: an empty DNI, for one, is refused and takes the focus back.
        f.w->profesion->setFocus();
        f.w->profesion->setCurrentIndex(1);
        f.w->condicion->setFocus();
        f.w->condicion->setCurrentIndex(0);
        f.w->fecha_ing->setFocus();
        // Typing starts at the cursor, so it is put at the beginning for the eight digits to fill
        // the date from the day onwards.
        f.w->fecha_ing->setCursorPosition(0);
        QTest::keyClicks(f.w->fecha_ing, "01022015");
        // The answer is queued before the steps that may ask the question.
        f.root.ui.yesNoAnswers = {false};   // leaving the date empty
        f.w->fecha_baja->setFocus();
        QTest::mouseClick(f.w->guardar, Qt::LeftButton);
        // The stored code wraps the DNI: 1, then 41234567, then 05 gives 14123456705. The new
        // record is the last in the table.
        QCOMPARE(f.names().back(), std::string("14123456705 GARCIA LOPEZ PEDRO"));
        QCOMPARE(f.w->codigo->text(), QString("14123456705"));
        QVERIFY(!f.w->dni->isEnabled());
        QVERIFY(f.w->nuevo->isEnabled());
        f.w->close();
        QCOMPARE(f.bar, (std::vector<bool>{false, true}));
    }

    void anEmptyFieldKeepsTheFocus() {
        Fixture f;
        QVERIFY(f.open());
        QTest::mouseClick(f.w->nuevo, Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.w->dni));
        f.w->nombre->setFocus();
        QCOMPARE(f.root.ui.texts("status"), std::vector<std::string>{"El campo no puede estar vacio"});
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.w->dni));
        // "Guardar" pressed to leave the refused field does not save.
        QTest::mouseClick(f.w->guardar, Qt::LeftButton);
        // Two messages in all: one from the move to nombre and one from the click on "Guardar".
        QCOMPARE(f.root.ui.texts(), (std::vector<std::string>(2, "El campo no puede estar vacio")));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.w->dni));
        f.w->salir->setFocus();   // the way out is never blocked
        QCOMPARE(f.root.ui.texts().size(), size_t(2));
    }

    void aRegisteredDniIsEmptiedAsSoonAsItIsTyped() {
        Fixture f;
        QVERIFY(f.open());
        QTest::mouseClick(f.w->nuevo, Qt::LeftButton);
        // This DNI is the one inside the stored code 14178902305. Nothing moves the focus
        // afterwards, so the check has to run while typing.
        QTest::keyClicks(f.w->dni, "41789023");
        QCOMPARE(f.root.ui.texts().size(), size_t(1));
        QVERIFY(f.root.ui.texts()[0].rfind("El Nro de DNI ya se encuentra registrado. VERIFIQUE", 0) == 0);
        QCOMPARE(f.w->dni->text(), QString());
    }

    void findsChangesAndDeletes() {
        Fixture f;
        QVERIFY(f.open());
        // The scripted reply carries just a code and a name; the profession and the date checked
        // below have to come from the table.
        f.chooser.replies = {{"14178902305", "SALAZAR ROJAS MARIA"}};
        QTest::mouseClick(f.w->buscar, Qt::LeftButton);
        QCOMPARE(f.chooser.opened.at(0).window, std::string("hpersonal_m"));
        QCOMPARE(f.w->codigo->text(), QString("14178902305"));
        QCOMPARE(f.w->nombre->text(), QString("SALAZAR ROJAS MARIA"));
        QCOMPARE(f.w->profesion->currentText(), QString("OBSTETRA"));
        QCOMPARE(f.w->fecha_ing->text(), QString("15-07-2011"));
        QVERIFY(f.w->modificar->isEnabled() && f.w->eliminar->isEnabled() && !f.w->nuevo->isEnabled());

        QTest::mouseClick(f.w->modificar, Qt::LeftButton);
        QVERIFY(f.w->nombre->isEnabled());
        f.w->nombre->setText("SALAZAR ROJAS MARIA ELENA");
        f.root.ui.yesNoAnswers = {true};
        QTest::mouseClick(f.w->guardar, Qt::LeftButton);
        // Index 1 is the record's old place: the change rewrites it there and does not append a
        // second one.
        QCOMPARE(f.names()[1], std::string("14178902305 SALAZAR ROJAS MARIA ELENA"));

        f.chooser.replies = {{"14178902305", "SALAZAR ROJAS MARIA ELENA"}};
        QTest::mouseClick(f.w->buscar, Qt::LeftButton);
        QTest::mouseClick(f.w->eliminar, Qt::LeftButton);
        QCOMPARE(f.names().size(), size_t(6));
        // Deleting empties the person's fields, but the establishment's code stays for the next
        // entry.
        QCOMPARE(f.w->codigo->text(), QString());
        QCOMPARE(f.w->cod_2000->text(), QString("0000006213"));
    }

    void consultsAboveTheEstablishmentAndOffersThePreload() {
        // At this level the window only consults: the editing buttons are hidden and the search
        // remains. The preload button is shown, but pressing it gives just a message and leaves it
        // in place.
        Fixture f("3", false);
        QVERIFY(f.open());
        QVERIFY(!f.w->nuevo->isVisible());
        QVERIFY(!f.w->guardar->isVisible());
        QVERIFY(f.w->buscar->isEnabled());
        QVERIFY(f.w->precargar->isVisible());
        QTest::mouseClick(f.w->precargar, Qt::LeftButton);
        QCOMPARE(f.root.ui.texts(),
                 std::vector<std::string>{"La pre-carga solo se realiza si esta configurado como Establecimiento."});
        QVERIFY(f.w->precargar->isVisible());
    }
};

QTEST_MAIN(MpersonalTest)
#include "mpersonal_test.moc"
