// The transient status window of the Qt dialogs: every message shows, in order, for
// its time; a key or a click ends a wait.
#include <QtTest>

#include <QElapsedTimer>
#include <QLineEdit>
#include <QTimer>

#include "app/qt_dialogs.h"
#include "app/tests/user_driver.h"

class QtDialogsTest : public QObject {
    Q_OBJECT

    QWidget window;
    QLineEdit* box = nullptr;
    QtDialogs dialogs{&window};
    QStringList seen;   // the status texts, each once, as they appeared
    QTimer watch;

private slots:
    void initTestCase() {
        box = new QLineEdit(&window);
        window.resize(400, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        connect(&watch, &QTimer::timeout, this, [this] {
            const QString t = UserDriver::statusText();
            if (!t.isEmpty() && (seen.isEmpty() || seen.back() != t)) seen << t;
        });
        watch.start(5);
    }

    void init() {
        seen.clear();
        box->clear();
        box->setFocus();
    }

    void messagesThatWaitShowOneAfterTheOtherEachForItsTime() {
        QElapsedTimer clock;
        clock.start();
        dialogs.status("3 registros duplicados encontrados y quitados de Egresos. VERIFIQUE", 300);
        const qint64 first = clock.restart();
        dialogs.status("Ver los registros dulplicados en /raiz/Dup_egresos.xls", 300);
        const qint64 second = clock.elapsed();
        QCOMPARE(seen, (QStringList{"3 registros duplicados encontrados y quitados de Egresos. VERIFIQUE",
                                    "Ver los registros dulplicados en /raiz/Dup_egresos.xls"}));
        QVERIFY2(first >= 290 && second >= 290, qPrintable(QString("%1 ms, %2 ms").arg(first).arg(second)));
        QCOMPARE(UserDriver::statusText(), QString());
    }

    void aKeyOrAClickEndsEachWaitAndIsSpentOnIt() {
        QTimer::singleShot(50, this, [this] { QTest::keyClick(box, Qt::Key_X); });
        QTimer::singleShot(150, this, [this] { QTest::mouseClick(box, Qt::LeftButton); });
        QElapsedTimer clock;
        clock.start();
        dialogs.status("primero", 60000);
        dialogs.status("segundo", 60000);
        QVERIFY(clock.elapsed() < 30000);
        QCOMPARE(seen, (QStringList{"primero", "segundo"}));
        QCOMPARE(box->text(), QString());
    }

    void aMessageThatDoesNotWaitStaysUntilTheNextKeyWhichGoesOn() {
        dialogs.status("Fecha inválida. VERIFIQUE", 0);
        QTest::qWait(50);
        QCOMPARE(UserDriver::statusText(), QString::fromUtf8("Fecha inválida. VERIFIQUE"));
        QTest::keyClick(box, Qt::Key_7);
        QCOMPARE(UserDriver::statusText(), QString());
        QCOMPARE(box->text(), QString("7"));
        // The next message replaces the one shown.
        dialogs.status("uno", -1);
        dialogs.status("dos", -1);
        QCOMPARE(UserDriver::statusText(), QString("dos"));
        // The watch polls on a timer, which a loaded machine may run late.
        QTRY_COMPARE(seen.back(), QString("dos"));
    }
};

QTEST_MAIN(QtDialogsTest)
#include "qt_dialogs_test.moc"
