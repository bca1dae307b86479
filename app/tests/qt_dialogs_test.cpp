// The transient status window of the Qt dialogs: every message shows, in order, for
// its time; a key or a click ends a wait.
#include <QtTest>

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>

#include "app/tests/window_active.h"
#include "app/qt_dialogs.h"
#include "app/tests/user_driver.h"
#include "shell/menu.h"

namespace {

// The lines a message box's text is broken into at the width it is shown.
QStringList shownLines(QMessageBox* box) {
    // This is the object name that Qt itself gives to the text label inside a message box.
    auto* label = box->findChild<QLabel*>("qt_msgbox_label");
    QTextDocument doc;
    doc.setDefaultFont(label->font());
    doc.setDocumentMargin(0);
    QTextOption wrap;
    wrap.setWrapMode(QTextOption::WordWrap);
    doc.setDefaultTextOption(wrap);
    // A label left on automatic format decides by the same Qt test, so the copy is laid out as the
    // label shows it.
    if (label->textFormat() == Qt::RichText || Qt::mightBeRichText(label->text())) doc.setHtml(label->text());
    else doc.setPlainText(label->text());
    doc.setTextWidth(label->contentsRect().width());
    // A text document is laid out lazily; without this call the blocks could still report no
    // lines.
    doc.size();   // lays the text out
    QStringList lines;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (int i = 0; i < b.layout()->lineCount(); ++i) {
            QTextLine l = b.layout()->lineAt(i);
            // The word joiners are invisible but would defeat a plain comparison, and a line
            // broken at a space keeps that space at its end.
            lines << b.text().mid(l.textStart(), l.textLength()).remove(QChar(0x2060)).trimmed();
        }
    return lines;
}

// Runs `look` on the next message box once it shows, then closes it.
void whenTheBoxShows(const std::function<void(QMessageBox*)>& look) {
    // Must be called before the box is opened: a modal box blocks its caller, and this timer fires
    // inside the box's own event loop.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, look] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) return;
        // The timer stops first so that it cannot fire again for the same box. It is deleted
        // later, not here, because its own handler is still running.
        poll->stop();
        poll->deleteLater();
        look(box);
        box->accept();
    });
    poll->start(5);
}

}  // namespace

class QtDialogsTest : public QObject {
    Q_OBJECT

    QWidget window;
    QLineEdit* box = nullptr;
    // Declared after the window, since members are built in order and this one takes the window's
    // address.
    QtDialogs dialogs{&window};
    QStringList seen;   // the status texts, each once, as they appeared
    QTimer watch;

private slots:
    void initTestCase() {
        box = new QLineEdit(&window);
        window.resize(400, 300);
        window.show();
        QVERIFY(waitActive(&window));
        // The status calls that wait do not return until the wait is over, so their texts are
        // collected by a timer that runs meanwhile. Just a text equal to the last one is skipped:
        // "a", "a", "b", "a" is kept as "a", "b", "a".
        connect(&watch, &QTimer::timeout, this, [this] {
            const QString t = UserDriver::statusText();
            if (!t.isEmpty() && (seen.isEmpty() || seen.back() != t)) seen << t;
        });
        watch.start(5);
    }

    // Qt Test runs this before each test, so no test sees the texts or the typing of the one
    // before it.
    void init() {
        seen.clear();
        box->clear();
        box->setFocus();
    }

    void messagesThatWaitShowOneAfterTheOtherEachForItsTime() {
        QElapsedTimer clock;
        clock.start();
        dialogs.status("3 registros duplicados encontrados y quitados de Egresos. VERIFIQUE", 300);
        // Restarting returns the time so far and sets the clock to zero, so the second wait is
        // measured on its own.
        const qint64 first = clock.restart();
        dialogs.status("Ver los registros dulplicados en /raiz/Dup_egresos.xls", 300);
        const qint64 second = clock.elapsed();
        QCOMPARE(seen, (QStringList{"3 registros duplicados encontrados y quitados de Egresos. VERIFIQUE",
                                    "Ver los registros dulplicados en /raiz/Dup_egresos.xls"}));
        // Each wait may fall up to 10 ms short of its 300, which leaves room for the coarseness of
        // timers.
        QVERIFY2(first >= 290 && second >= 290, qPrintable(QString("%1 ms, %2 ms").arg(first).arg(second)));
        QCOMPARE(UserDriver::statusText(), QString());
    }

    void aKeyOrAClickEndsEachWaitAndIsSpentOnIt() {
        // Both events are set up before the first wait, which blocks. The key at 50 ms ends
        // "primero", and the click at 150 ms then finds "segundo" showing.
        QTimer::singleShot(50, this, [this] { QTest::keyClick(box, Qt::Key_X); });
        QTimer::singleShot(150, this, [this] { QTest::mouseClick(box, Qt::LeftButton); });
        QElapsedTimer clock;
        clock.start();
        dialogs.status("primero", 60000);
        dialogs.status("segundo", 60000);
        // Each wait alone would last 60 seconds, so a total under 30 proves that both were cut
        // short.
        QVERIFY(clock.elapsed() < 30000);
        QCOMPARE(seen, (QStringList{"primero", "segundo"}));
        // The X ended the wait and did not reach the field that had the focus.
        QCOMPARE(box->text(), QString());
    }

    void aFolderInAMessageIsShownWhole() {
        QStringList lines;
        QString plain;
        whenTheBoxShows([&](QMessageBox* box) {
            lines = shownLines(box);
            plain = UserDriver::plainText(box);
        });
        dialogs.message(shell::templateMessage(core::Folders::fromRoot("/srv/vak/")), "Aplicativo VAKO", core::Icon::None);
        QVERIFY(lines.size() > 4);
        // One matching line means the folder was not broken: split over two lines, neither part
        // would hold the whole text and the filter would find none.
        QVERIFY2(lines.filter("/srv/vak/interfa/egresos/trama/..").size() == 1, qPrintable(lines.join("|")));
        QVERIFY2(lines.filter("/srv/vak/interfa/emergencia/trama/..").size() == 1, qPrintable(lines.join("|")));
        // The box's text is still the message as written.
        QCOMPARE(plain, QString::fromStdString(shell::templateMessage(core::Folders::fromRoot("/srv/vak/"))).replace('\r', '\n'));
    }

    // Before the main window shows, a box stands in the middle of the screen.
    void aBoxWithoutItsWindowShowsCentredOnTheScreen() {
        // This window is given a place but never shown, so the box cannot take its position from
        // it.
        QWidget hidden;
        hidden.setGeometry(0, 0, 800, 680);
        QtDialogs early(&hidden);
        QPoint centre;
        whenTheBoxShows([&](QMessageBox* box) { centre = box->frameGeometry().center(); });
        early.message("PASO PREVIO: Configurar el Establecimiento.", "Aplicativo VAKO", core::Icon::Exclamation);
        const QPoint screen = QGuiApplication::primaryScreen()->availableGeometry().center();
        // The distance is the sum of both offsets: 12 across and 7 down make 19 and pass, 12 and 8
        // make 20 and fail.
        QVERIFY2((centre - screen).manhattanLength() < 20,
                 qPrintable(QString("%1,%2 against %3,%4").arg(centre.x()).arg(centre.y()).arg(screen.x()).arg(screen.y())));
    }

    // A relative name that looks like an option reaches the opener as an absolute path.
    void theDesktopOpenerGetsAbsolutePaths() {
        QTemporaryDir bin;
        const QString log = bin.filePath("args.txt");
        QFile fake(bin.filePath("xdg-open"));
        QVERIFY(fake.open(QIODevice::WriteOnly));
        fake.write(QString("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '%1'; done\n").arg(log).toUtf8());
        fake.close();
        fake.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        const QByteArray path = qgetenv("PATH");
        // The folder is put first in the search path, so this script is found before an installed
        // xdg-open. The old path is kept for restoring below.
        qputenv("PATH", bin.path().toUtf8() + ":" + path);
        const QString cwd = QDir::currentPath();
        // The relative name is resolved against the current folder, so that is moved here for the
        // call and put back afterwards.
        QDir::setCurrent(bin.path());
        QVERIFY(dialogs.openWithDesktop("-x.xlsx"));
        QDir::setCurrent(cwd);
        qputenv("PATH", path);
        QFile written(log);
        // The script may still be running when the call returns, so the log is awaited before it
        // is read.
        QTRY_VERIFY(written.exists() && written.size() > 0);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(written.readAll()), QDir(bin.path()).filePath("-x.xlsx") + "\n");
    }

    void aMessageThatDoesNotWaitStaysUntilTheNextKeyWhichGoesOn() {
        // With a time of 0, as with -1 below, the call returns at once and leaves the message on
        // show.
        dialogs.status("Fecha inválida. VERIFIQUE", 0);
        QTest::qWait(50);
        QCOMPARE(UserDriver::statusText(), QString::fromUtf8("Fecha inválida. VERIFIQUE"));
        QTest::keyClick(box, Qt::Key_7);
        QCOMPARE(UserDriver::statusText(), QString());
        // Unlike the key that ends a wait, this one both closes the message and types into the
        // field.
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
