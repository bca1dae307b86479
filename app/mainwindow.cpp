#include "app/mainwindow.h"

#include <QFile>
#include <QIcon>
#include <QStatusBar>

#include "dbf/files.h"

MainWindow::MainWindow(const core::Folders& folders, QWidget* parent)
    : QMainWindow(parent), workspace_(new QMdiArea(this)) {
    setObjectName("principal");
    setWindowTitle(QString::fromUtf8("Aplicativo VAKO v1.1  ---> 15/06/2016"));
    setFixedSize(800, 680);
    setWindowFlags((windowFlags() | Qt::MSWindowsFixedSizeDialogHint) & ~Qt::WindowMaximizeButtonHint);
    if (auto icon = dbf::findNoCase(folders.images + "VAK.ICO")) setWindowIcon(QIcon(QString::fromStdString(*icon)));
    setCentralWidget(workspace_);
    statusBar()->show();
}
