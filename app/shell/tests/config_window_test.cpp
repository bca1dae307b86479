// "Configuración Local" inside the real main window: it reads its row again when the
// user comes back from another window, never after its own message boxes or lists.
#include <QtTest>

#include <QComboBox>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSpinBox>

#include "app/shell/config_window.h"
#include "app/tests/demo_program.h"

class ConfigWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<DemoProgram> demo;
    config* form = nullptr;

    UserDriver& user() { return *demo->user; }

    // Alt+A, Enter on its first bar.
    void open() {
        demo = std::make_unique<DemoProgram>();
        demo->start();
        user().press(Qt::Key_A, Qt::AltModifier);
        user().press(Qt::Key_Down);
        user().press(Qt::Key_Return);
        QMdiSubWindow* sub = demo->main().workspace()->activeSubWindow();
        QVERIFY(sub);
        form = qobject_cast<config*>(sub->widget());
        QVERIFY(form);
        QCOMPARE(form->level->currentData().toString(), QString("1"));
        QVERIFY(form->modificar->isEnabled());
    }

    // The list's pop-up opened with the mouse, the entry chosen with the keys.
    void choose(QComboBox* list, const QString& shown) {
        user().click(list);
        QVERIFY(QApplication::activePopupWidget());
        const int target = list->findText(shown);
        QVERIFY2(target >= 0, qPrintable(shown));
        user().press(Qt::Key_Home);
        for (int i = 0; i < target; ++i) user().press(Qt::Key_Down);
        user().press(Qt::Key_Return);
        QCOMPARE(list->currentText(), shown);
    }

    // "Modificar", then the network level: its network must be chosen again.
    void startChangingToNetworkLevel() {
        user().click(form->modificar);
        QVERIFY(form->guardar->isEnabled());
        choose(form->level, form->level->itemText(form->level->findData("3")));
        QCOMPARE(form->red->currentIndex(), -1);
    }

private slots:
    void cleanup() {
        demo.reset();
        form = nullptr;
    }

    void itsOwnMessageBoxesAndListsKeepTheChoices() {
        open();
        startChangingToNetworkLevel();
        user().click(form->guardar);
        QCOMPARE(user().boxes, QStringList{"Falta seleccionar la DISA o RED. VERIFIQUE"});
        QCOMPARE(form->level->currentData().toString(), QString("3"));
        QVERIFY(form->guardar->isEnabled());
        QVERIFY(!form->modificar->isEnabled());
        // The next choice is taken, not lost to a reload.
        choose(form->red, form->red->itemText(0));
        QCOMPARE(form->form().red, form->red->itemData(0).toString().toStdString());
    }

    void comingBackFromAnotherWindowReadsTheRowAgain() {
        open();
        startChangingToNetworkLevel();
        // "Usuarios", a window of its own, and back; "Configuración local" is greyed.
        user().whenOpens("usuario", [this](QWidget*) { user().press(Qt::Key_Escape); });
        user().press(Qt::Key_A, Qt::AltModifier);
        user().press(Qt::Key_Down);
        user().press(Qt::Key_Return);
        QVERIFY(user().unexpected.isEmpty());
        QCOMPARE(form->level->currentData().toString(), QString("1"));
        QVERIFY(form->modificar->isEnabled());
        QVERIFY(!form->guardar->isEnabled());

        // And back from the discharge form, another window inside the main window.
        startChangingToNetworkLevel();
        user().press(Qt::Key_E, Qt::AltModifier);
        user().press(Qt::Key_Down);
        user().press(Qt::Key_Return);
        QCOMPARE(demo->main().workspace()->subWindowList().size(), 2);
        QVERIFY(demo->main().workspace()->activeSubWindow()->widget() != form);
        user().click(form->year);
        QCOMPARE(demo->main().workspace()->activeSubWindow()->widget(), static_cast<QWidget*>(form));
        QCOMPARE(form->level->currentData().toString(), QString("1"));
        QVERIFY(form->modificar->isEnabled());
    }
};

QTEST_MAIN(ConfigWindowTest)
#include "config_window_test.moc"
