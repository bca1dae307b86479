/*
 * Edits a year and two dates held by a Periodo object built from the session's vm and today's
 * date. pull copies the boxes into that object and push shows its fields again; leaving the year
 * runs both around leaveYear, so what it changes is seen at once. Aceptar pulls once more and
 * either focuses the refused box or sets the reply and closes.
 */
#include "app/lookups/hperiodo.h"

#include "app/lookups/dialog_buttons.h"
#include "app/pictures.h"

#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QIntValidator>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "app/date_box.h"
#include "core/dates.h"

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

hperiodo::hperiodo(core::Context& ctx, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint),
      ctx_(ctx), periodo_(ctx.session.vm, core::today()) {
    setObjectName("hperiodo");
    setWindowTitle("Seleccionar Periodo");
    setWindowIcon(app::icon(ctx.folders.images, "binoc.ico"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    year = new QLineEdit(this);
    year->setObjectName("year");
    year->setMaxLength(4);
    year->setValidator(new QIntValidator(0, 9999, year));
    from = dateBox(this, "from");
    to = dateBox(this, "to");
    form->addRow(QString::fromUtf8("Año/Periodo:"), year);
    form->addRow("De:", from);
    form->addRow("A:", to);
    layout->addLayout(form);
    addAcceptCancel(this, layout, aceptar, cancelar);
    year->installEventFilter(this);
    // Enter leaves the focus in the box, so the FocusOut path would not run. With the validator
    // set, an empty year emits no returnPressed and is handled on leaving.
    connect(year, &QLineEdit::returnPressed, this, [this] {
        pull();
        periodo_.leaveYear();
        push();
    });
    connect(aceptar, &QPushButton::clicked, this, &hperiodo::accept);
    connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);
    push();
    if (QScreen* s = QGuiApplication::primaryScreen()) move(s->availableGeometry().center() - rect().center());
}

// On a masked box displayText keeps the blanks that text() would strip, so Periodo receives the
// date as shown.
void hperiodo::pull() {
    periodo_.year = year->text().toStdString();
    periodo_.from = from->displayText().toStdString();
    periodo_.to = to->displayText().toStdString();
}

void hperiodo::push() {
    year->setText(q(periodo_.year));
    from->setText(q(periodo_.from));
    to->setText(q(periodo_.to));
}

// FocusOut also comes when the whole window loses activation, so leaveYear may run repeatedly on
// one year. The event is passed on because the line edit still needs it.
bool hperiodo::eventFilter(QObject* watched, QEvent* event) {
    if (watched == year && event->type() == QEvent::FocusOut) {
        pull();
        periodo_.leaveYear();
        push();
    }
    return QDialog::eventFilter(watched, event);
}

void hperiodo::accept() {
    pull();
    if (auto refusal = periodo_.accept()) {
        ctx_.ui.status(refusal->message, 0);
        QLineEdit* box = refusal->focus == lookups::Periodo::Box::Year ? year
                         : refusal->focus == lookups::Periodo::Box::From ? from
                                                                          : to;
        box->setFocus();
        return;
    }
    reply_ = "OK";
    QDialog::accept();
}
