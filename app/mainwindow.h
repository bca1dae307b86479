// The main window of the program: fixed size, a workspace for inner windows, a status bar.
#pragma once

#include <QMainWindow>
#include <QMdiArea>

#include "core/paths.h"

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(const core::Folders& folders, QWidget* parent = nullptr);
    QMdiArea* workspace() const { return workspace_; }

private:
    QMdiArea* workspace_;
};
