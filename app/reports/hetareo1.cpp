/*
 * Edits one band of a band set in a modal dialog. Showing it fills the boxes from the stored band
 * through a BandEditor. Accepting passes the typed texts through a second BandEditor, which either
 * refuses them or yields a Band that goes back into the set at the same index. The dialog keeps
 * references to the context and the set, so both must outlive it.
 */
#include "app/reports/hetareo1.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/guard.h"
#include "app/lookups/dialog_buttons.h"
#include "app/shell/small_windows.h"

namespace {
QString q(const std::string& s) { return QString::fromStdString(s); }
}

hetareo1::hetareo1(core::Context& ctx, reports::BandSet& set, size_t i, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint),
      ctx_(ctx), set_(set), i_(i) {
    setObjectName("hetareo1");
    setWindowTitle("Editando Grupo Etareo");
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    auto box = [&](const char* name, const char* label, int max) {
        auto* b = new QLineEdit(this);
        b->setObjectName(name);
        // A max of 0 leaves the box as a plain QLineEdit, as for the code, which is read-only.
        if (max > 0) makeUpperCaseBox(b, max);
        form->addRow(QString::fromUtf8(label), b);
        return b;
    };
    codigo = box("codigo", "Código:", 0);
    codigo->setReadOnly(true);
    codigo->setFocusPolicy(Qt::NoFocus);
    descripcion = box("descripcion", "Descripción:", 25);
    abreviado = box("abreviado", "Abreviado:", 11);
    desde = box("desde", "Desde:", 32767);
    hasta = box("hasta", "Hasta:", 3);
    layout->addLayout(form);
    addAcceptCancel(this, layout, aceptar, cancelar);
    connect(aceptar, &QPushButton::clicked, this, &hetareo1::accept);
    connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);
}

void hetareo1::showEvent(QShowEvent* e) {
    // Every activation starts from the band as stored, with no reply.
    reply_.clear();
    reports::BandEditor ed(set_.bands().at(i_));
    codigo->setText(q(ed.codigo));
    descripcion->setText(q(ed.descripcion));
    abreviado->setText(q(ed.abreviado));
    desde->setText(q(ed.desde));
    hasta->setText(q(ed.hasta));
    QDialog::showEvent(e);
}

void hetareo1::accept() {
    // Starting again from the stored band keeps its code, which is not read back from the boxes.
    reports::BandEditor ed(set_.bands().at(i_));
    ed.descripcion = descripcion->text().toStdString();
    ed.abreviado = abreviado->text().toStdString();
    ed.desde = desde->text().toStdString();
    ed.hasta = hasta->text().toStdString();
    reports::Band band;
    if (auto refusal = ed.accept(band)) {
        // A refusal leaves the dialog open with the typed texts and puts the focus on the limit at
        // fault.
        ctx_.ui.status(refusal->message, 0);
        (refusal->focus == reports::BandEditor::Box::Desde ? desde : hasta)->setFocus();
        return;
    }
    if (!app::guarded(ctx_, "hetareo1", "grabar el grupo etáreo", [&] { set_.store(i_, band); })) return;
    reply_ = "OK";
    // The base call is qualified because a plain accept() would call this override again.
    QDialog::accept();
}
