/*
 * Opens the main window over a temporary folder and checks its caption, the size it keeps and that
 * it exposes a workspace.
 */
#include <QtTest>

#include <QStatusBar>

#include "dbf/tests/testdir.h"
#include "app/mainwindow.h"

class MainWindowTest : public QObject {
    Q_OBJECT
private slots:
    void opensWithItsCaptionAndFixedSize() {
        TestDir dir;
        MainWindow w(core::Folders::fromRoot(dir.path.string()));
        w.show();
        QCOMPARE(w.windowTitle(), QString::fromUtf8("Aplicativo VAKO v1.1  ---> 15/06/2016"));
        QCOMPARE(w.size(), QSize(800, 680));
        // Equal minimum and maximum sizes are what keep the window from being resized.
        QCOMPARE(w.minimumSize(), w.maximumSize());
        QVERIFY(!w.statusBar()->isSizeGripEnabled());   // nothing offers a resize
        QVERIFY(w.workspace() != nullptr);
    }
};

QTEST_MAIN(MainWindowTest)
#include "mainwindow_test.moc"
