/*
 * Keeps the dialog and its exchange::ExportForm in step: pull() copies the typed range and the DBF
 * mark into the form, and display() copies the form's range and kinds back to the controls. When
 * the window is activated, the form starts afresh unless a message box was active just before;
 * eventFilter() notes that in a flag which event() then uses up. run() pulls, lets the form export
 * under a BusyRun and puts the focus in the box the form names.
 */
#include "app/exchange/d_exportar.h"

#include <QApplication>
#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/date_box.h"
#include "app/exchange/kind_options.h"
#include "app/busy_run.h"
#include "app/guard.h"
#include "app/lookups/focus_keeper.h"

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// This overload hides the global dateBox from ordinary lookup; the two-argument call still finds
// it through its QWidget argument, which belongs to the global namespace.
QLineEdit* dateBox(QWidget* parent, const char* name, const char* tip) {
    QLineEdit* b = dateBox(parent, name);
    b->setToolTip(QString::fromUtf8(tip));
    return b;
}

}  // namespace

d_exportar::d_exportar(core::Context& ctx, const std::string& tabla, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), ctx_(ctx), form_(ctx, tabla) {
    setObjectName("d_exportar");
    setWindowTitle("Reporte Plano");
    setModal(true);
    keeper_ = new FocusKeeper(this);
    auto* layout = new QVBoxLayout(this);

    KindOptions kinds(this, "optEgr", "optEme");
    option = kinds.group;
    optEgr = kinds.egresos;
    optEme = kinds.emergencias;
    layout->addWidget(option);
    for (QWidget* w : {static_cast<QWidget*>(option), static_cast<QWidget*>(optEgr), static_cast<QWidget*>(optEme)})
        w->hide();

    auto* dates = new QFormLayout;
    desde = dateBox(this, "desde", "Ingrese la fecha de ingreso en formato: dd/mm/yyyy");
    hasta = dateBox(this, "hasta", "Ingrese la fecha de egreso en formato: dd/mm/yyyy");
    dates->addRow("Desde", desde);
    dates->addRow("Hasta:", hasta);
    layout->addLayout(dates);
    chkdbf = new QCheckBox("Exportar en DBF", this);
    chkdbf->setObjectName("chkdbf");
    layout->addWidget(chkdbf);

    auto* buttons = new QHBoxLayout;
    generar = new QPushButton("Generar", this);
    generar->setObjectName("generar");
    salir = new QPushButton("Salir", this);
    salir->setObjectName("salir");
    buttons->addStretch();
    buttons->addWidget(generar);
    buttons->addWidget(salir);
    layout->addLayout(buttons);
    setTabOrder(desde, hasta);
    setTabOrder(hasta, chkdbf);
    setTabOrder(chkdbf, generar);
    setTabOrder(generar, salir);

    // The form checks its own copy of the text, so pull() has to come before leave().
    keeper_->watch(desde, [this] {
        pull();
        return form_.leave(exchange::ExportForm::Box::Desde);
    });
    keeper_->watch(hasta, [this] {
        pull();
        return form_.leave(exchange::ExportForm::Box::Hasta);
    });
    keeper_->setFree(salir);
    connect(generar, &QPushButton::clicked, this, [this] { run(); });
    connect(salir, &QPushButton::clicked, this, &QDialog::reject);
    // Filtering the whole application lets eventFilter() see other windows being activated, which
    // the dialog's own events would not tell.
    qApp->installEventFilter(this);
    activate();
}

// The keeper's callbacks use form_ and the boxes. Left to the base class, which deletes children
// after form_ is gone, it would outlive what they use.
d_exportar::~d_exportar() {
    qApp->removeEventFilter(this);
    delete keeper_;
}

// displayText() keeps the mask's blanks and hyphens: an empty box gives "  -  -    ", where text()
// would give "--".
void d_exportar::pull() {
    form_.desde = desde->displayText().toStdString();
    form_.hasta = hasta->displayText().toStdString();
    form_.exportarDbf = chkdbf->isChecked();
}

void d_exportar::display() {
    option->setVisible(form_.egresosShown || form_.emergenciasShown);
    optEgr->setVisible(form_.egresosShown);
    optEme->setVisible(form_.emergenciasShown);
    optEgr->setChecked(form_.egresosShown);
    optEme->setChecked(form_.emergenciasShown);
    desde->setText(q(form_.desde));
    hasta->setText(q(form_.hasta));
}

void d_exportar::activate() {
    form_.activate();
    display();
}

void d_exportar::run() {
    pull();
    std::optional<exchange::ExportForm::Box> focus;
    {
        // The block ends the BusyRun, and with it the event filter and the disabled buttons,
        // before the focus moves.
        const BusyRun busy(this, {generar, salir});
        app::guarded(ctx_, "d_exportar", "exportar_data", [&] { focus = form_.generar(); });
    }
    if (focus) (*focus == exchange::ExportForm::Box::Desde ? desde : hasta)->setFocus();
}

bool d_exportar::event(QEvent* e) {
    // Coming back from another program's window empties the range; coming back from a
    // message box of the export's own does not.
    if (e->type() == QEvent::WindowActivate) {
        if (!backFromMessage_) activate();
        backFromMessage_ = false;
    }
    return QDialog::event(e);
}

// The dialog's own activation is skipped because this filter runs before event(): it would reset
// the flag just before event() reads it. Qt passes activation on to child widgets too, hence the
// isWindow() test.
bool d_exportar::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::WindowActivate && watched != this) {
        auto* w = qobject_cast<QWidget*>(watched);
        if (w && w->isWindow()) backFromMessage_ = qobject_cast<QMessageBox*>(w) != nullptr;
    }
    return QDialog::eventFilter(watched, e);
}

void d_exportar::keyPressEvent(QKeyEvent* e) {
    // Enter in a box goes on to the next control, as Tab does.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && qobject_cast<QLineEdit*>(focusWidget())) {
        // Passed on to QDialog, Enter would press the default button and could start the export
        // from a date box.
        focusNextChild();
        return;
    }
    QDialog::keyPressEvent(e);
}
