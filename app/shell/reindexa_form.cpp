/*
 * A dialog that shows the session's data folder, lets the user pick another and runs the
 * reindexing on it. The folder lives in the session, not in the dialog: showEvent() reads it,
 * choose() writes it back at once, and start() hands over the whole context. A new folder
 * therefore stays in force even when the dialog is left without a run.
 */
#include "app/shell/reindexa_form.h"

#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "app/busy_run.h"
#include "app/guard.h"
#include "core/paths.h"
#include "shell/maintenance.h"

reindexa::reindexa(core::Context& ctx, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::WindowStaysOnTopHint),
      ctx_(ctx) {
    setObjectName("reindexa");
    setWindowTitle("Reindexar Tablas del QOR");
    auto* l = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel("Ruta de BD QOR:", this));
    ruta = new QLineEdit(this);
    ruta->setObjectName("ruta");
    ruta->setReadOnly(true);
    ruta->setMinimumWidth(320);
    row->addWidget(ruta);
    buscar = new QPushButton("...", this);
    buscar->setObjectName("buscar");
    row->addWidget(buscar);
    l->addLayout(row);
    auto* buttons = new QHBoxLayout;
    iniciar = new QPushButton("Iniciar", this);
    iniciar->setObjectName("iniciar");
    salir = new QPushButton("Salir", this);
    salir->setObjectName("salir");
    buttons->addStretch();
    buttons->addWidget(iniciar);
    buttons->addWidget(salir);
    l->addLayout(buttons);

    chooseFolder = [this](const QString& startAt) {
        return QFileDialog::getExistingDirectory(this, "Ruta de BD QOR:", startAt);
    };
    connect(buscar, &QPushButton::clicked, this, &reindexa::choose);
    connect(iniciar, &QPushButton::clicked, this, &reindexa::start);
    connect(salir, &QPushButton::clicked, this, &QDialog::reject);   // Escape rejects too
}

void reindexa::showEvent(QShowEvent* e) {
    ruta->setText(QString::fromStdString(ctx_.session.vm._vmpathqordat));
    // Centres by subtracting the two midpoints: a free area of 1920x1040 has its centre at (959,
    // 519), a dialog of 400x100 at (199, 49), so it moves to (760, 470).
    if (QScreen* s = QGuiApplication::primaryScreen()) move(s->availableGeometry().center() - rect().center());
    QDialog::showEvent(e);
}

void reindexa::choose() {
    QString startAt = QString::fromStdString(core::localPath(ctx_.session.vm._vmpathqordat, ctx_.folders));
    QString chosen = chooseFolder(startAt);
    if (chosen.isEmpty()) return;
    // The session keeps the folder with a closing slash: "/data" becomes "/data/", while a root
    // such as "/" stays as it is.
    if (!chosen.endsWith('/')) chosen += '/';
    ctx_.session.vm._vmpathqordat = chosen.toStdString();
    ruta->setText(chosen);
}

// The buttons are hidden and not shown again, as the dialog closes however the run ends. The inner
// block ends the BusyRun before accept(). With no windowsHoldingTables set, the run gets an empty
// list.
void reindexa::start() {
    for (QPushButton* b : {buscar, iniciar, salir}) b->hide();
    {
        const BusyRun busy(this, {buscar, iniciar, salir});
        app::guarded(ctx_, "reindexa", "Reindexar tablas", [this] {
            shell::reindexa(ctx_, windowsHoldingTables ? windowsHoldingTables() : std::vector<std::string>{});
        });
    }
    accept();
}
