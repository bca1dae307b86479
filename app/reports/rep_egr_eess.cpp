/*
 * Offers a period and eight report options in a sub-window and runs the report of the chosen
 * option with the criteria as they stand. setShown() ties together the shown flag, the session's
 * filter flag and the bar; Show(), Hide() and closing the frame go through it. As in rep_egr, the
 * frame is lowered whenever a sub-window is activated, but hiding it does not take it out of the
 * workspace.
 */
#include "app/reports/rep_egr_eess.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QGridLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>

#include "app/guard.h"
#include "app/mainwindow.h"
#include "dbf/files.h"
#include "reports/maternal.h"
#include "reports/monthly.h"

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// A control box to close it, no minimise or maximise button.
constexpr Qt::WindowFlags kFrame =
    Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint;

// Looks the file up without regard to case. When it is not found the icon is empty, and a button
// then shows its text alone.
QIcon picture(const std::string& file) {
    auto p = dbf::findNoCase(file);
    return p ? QIcon(q(*p)) : QIcon();
}

}  // namespace

// Each call creates another window; an earlier one is not looked up or reused.
rep_egr_eess* rep_egr_eess::open(core::Context& ctx, reports::Criteria& criteria, MainWindow& main) {
    auto* w = new rep_egr_eess(ctx, criteria, main);
    w->Show();
    return w;
}

rep_egr_eess::rep_egr_eess(core::Context& ctx, reports::Criteria& criteria, MainWindow& main)
    : ctx_(ctx), criteria_(criteria), main_(main) {
    setObjectName("rep_egr_eess");
    setWindowTitle("Generador de reportes");
    setWindowIcon(picture(ctx.folders.images + "binoc.ico"));

    auto* g = new QGridLayout(this);
    g->addWidget(new QLabel("Periodo:", this), 0, 0);
    txtPeriodo = new QLineEdit(this);
    txtPeriodo->setObjectName("txtPeriodo");
    txtPeriodo->setReadOnly(true);
    txtPeriodo->setFocusPolicy(Qt::NoFocus);
    g->addWidget(txtPeriodo, 0, 1);
    Command7 = new QPushButton("P", this);
    Command7->setObjectName("Command7");
    Command7->setFixedWidth(28);
    Command7->setAutoDefault(false);
    g->addWidget(Command7, 0, 2);

    g->addWidget(new QLabel("Seleccione el reporte a generar:", this), 1, 0, 1, 3);
    const char* options[] = {"Rep. de partos",
                             "Rep. total egresos por meses",
                             "Rep. casos de morbilidad",
                             "Rep. según sexo y categoría de establecimiento",
                             "Rep. según estancias por servicio",
                             "Rep. según sexo y estancia",
                             "Rep. según sexo y estancia por residencia habitual",
                             "Rep. según financiador"};
    auto* group = new QButtonGroup(this);
    for (int i = 0; i < 8; ++i) {
        // Array positions start at 0, names and group ids at 1: the third option is optEgresos[2],
        // is named "optEgresos3", has id 3 and sits in grid row 4.
        optEgresos[i] = new QRadioButton(QString::fromUtf8(options[i]), this);
        optEgresos[i]->setObjectName(QString("optEgresos%1").arg(i + 1));
        group->addButton(optEgresos[i], i + 1);
        g->addWidget(optEgresos[i], 2 + i, 0, 1, 3);
    }
    optEgresos[0]->setChecked(true);

    Command1 = new QPushButton(picture(ctx.folders.root + "imagen_install/find.bmp"), "Ver reporte", this);
    Command1->setObjectName("Command1");
    Command1->setAutoDefault(false);
    btnCerrar = new QPushButton(picture(ctx.folders.images + "cerrar.bmp"), "Salir", this);
    btnCerrar->setObjectName("btnCerrar");
    btnCerrar->setAutoDefault(false);
    g->addWidget(Command1, 10, 0);
    g->addWidget(btnCerrar, 10, 2);
    g->setRowStretch(11, 1);

    connect(Command7, &QPushButton::clicked, this, [this] {
        app::guarded(ctx_, "p_Periodo", "fijar el periodo de los reportes", [this] { criteria_.p_Periodo(); });
        // Read back from the session whether or not the procedure succeeded, so the box shows the
        // period in force.
        txtPeriodo->setText(q(ctx_.session._cperiodo));
    });
    connect(Command1, &QPushButton::clicked, this, &rep_egr_eess::verReporte);
    connect(btnCerrar, &QPushButton::clicked, this, &rep_egr_eess::Hide);

    sub_ = main.addInner(this, kFrame);
    sub_->setObjectName("rep_egr_eess_frame");
    sub_->setWindowIcon(windowIcon());
    // Always at the bottom: behind every window that is activated.
    connect(main.workspace(), &QMdiArea::subWindowActivated, this, [this] {
        if (sub_->isVisible()) sub_->lower();
    });
}

// The bar takes the opposite state: while the window is shown its bar is disabled, and hiding or
// closing the window enables it.
void rep_egr_eess::setShown(bool on) {
    shown_ = on;
    ctx_.session.isFiltros = on;
    main_.setBarEnabled("hospitalizacion_rep", 1, !on);
}

void rep_egr_eess::Show() {
    setShown(true);
    txtPeriodo->setText(q(ctx_.session._cperiodo));
    sub_->show();
    sub_->lower();
    sub_->setFocus();
    // A starting point for the focus; the loop then moves it to the checked option. With the
    // fourth option checked, it ends on optEgresos[3].
    optEgresos[0]->setFocus();
    for (QRadioButton* o : optEgresos)
        if (o->isChecked()) o->setFocus();
}

void rep_egr_eess::Hide() {
    setShown(false);
    sub_->hide();
}

void rep_egr_eess::verReporte() {
    // The checked button decides at the moment of the click, and the report gets the filter view
    // as it is then.
    if (optEgresos[0]->isChecked())
        app::guarded(ctx_, "r_egr_partos_e", "generar el reporte",
                     [this] { reports::r_egr_partos_e(ctx_, criteria_.view, "Egreso"); });
    else if (optEgresos[1]->isChecked())
        app::guarded(ctx_, "r_egr_meses_e", "generar el reporte", [this] { reports::r_egr_meses_e(ctx_, criteria_.view); });
}

void rep_egr_eess::closeEvent(QCloseEvent* e) {
    // After Hide() the state is already restored. Doing it again could clear the session flag
    // while rep_egr, which uses the same one, is shown.
    if (shown_) setShown(false);
    e->accept();
}
