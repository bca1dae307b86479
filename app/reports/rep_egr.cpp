/*
 * Shows the report criteria as read-only captions and lets buttons, a combo box and two titles
 * change them. A user action goes through run(), which calls a criteria procedure under the error
 * handler and then refresh(), which copies criteria_.view into the widgets; no widget text is
 * written by hand elsewhere. Show() and Hide() move the frame into and out of the workspace and
 * switch the session flag and the two report bars with it. While visible, the frame is pushed to
 * the bottom whenever a sub-window is activated.
 */
#include "app/reports/rep_egr.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/guard.h"
#include "app/mainwindow.h"
#include "app/pictures.h"

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// A title bar without control box: "Salir" is the only way out.
constexpr Qt::WindowFlags kFrame = Qt::Window | Qt::WindowTitleHint | Qt::CustomizeWindowHint;

}  // namespace

// The order matters: build() creates the widgets that refresh() writes to, and addInner() supplies
// the frame that Hide() works on. The context, the criteria and the main window are kept by
// reference and must outlive this object.
rep_egr::rep_egr(core::Context& ctx, reports::Criteria& criteria, MainWindow& main)
    : ctx_(ctx), criteria_(criteria), main_(main) {
    setObjectName("rep_egr");
    setWindowTitle("Generador de reportes");
    setWindowIcon(app::icon(ctx.folders.images, "binoc.ico"));
    build();
    sub_ = main.addInner(this, kFrame);
    sub_->setObjectName("rep_egr_frame");
    sub_->setWindowIcon(windowIcon());
    activated_ = connect(main.workspace(), &QMdiArea::subWindowActivated, this, [this] { keepBehind(); });
    refresh();
    Hide();
}

// Qt would drop the connection only in the QObject destructor. Cutting it here keeps an activation
// during the teardown from calling keepBehind() on an object already half destroyed.
rep_egr::~rep_egr() { disconnect(activated_); }

// Lays out the grid from top to bottom with one running row counter, so the order of the calls
// below is the order on screen. The lambdas that capture by reference are used during this call;
// those handed to connect() outlive it and so capture by value.
void rep_egr::build() {
    auto* outer = new QVBoxLayout(this);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    auto* body = new QWidget;
    auto* g = new QGridLayout(body);
    g->setColumnStretch(1, 1);
    scroll->setWidget(body);
    outer->addWidget(scroll);

    int row = 0;
    auto box = [&](const char* name) {
        auto* b = new QLineEdit(body);
        b->setObjectName(name);
        b->setReadOnly(true);
        // The captions are for reading, so Tab skips them and goes from button to button.
        b->setFocusPolicy(Qt::NoFocus);
        return b;
    };
    auto button = [&](const char* name, const char* caption, int width = 28) {
        auto* b = new QPushButton(QString::fromUtf8(caption), body);
        b->setObjectName(name);
        b->setFixedWidth(width);
        b->setAutoDefault(false);
        return b;
    };
    auto title = [&](const char* name, const char* caption) {
        auto* l = new QLabel(QString::fromUtf8(caption), body);
        l->setObjectName(name);
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
        // QLabel has no double-click signal; eventFilter() catches the event instead.
        l->installEventFilter(this);
        g->addWidget(l, row++, 0, 1, 4);
        return l;
    };
    // A caption row: label, box, its pick buttons and its clear button.
    auto line = [&](const char* label, QWidget* field, std::vector<QPushButton*> picks, QPushButton* clear) {
        g->addWidget(new QLabel(QString::fromUtf8(label), body), row, 0);
        g->addWidget(field, row, 1);
        auto* buttons = new QHBoxLayout;
        for (QPushButton* p : picks) buttons->addWidget(p);
        // Keeps the pick buttons to the left, however many the row has.
        buttons->addStretch();
        g->addLayout(buttons, row, 2);
        if (clear) g->addWidget(clear, row, 3);
        ++row;
    };
    // A pointer to the criteria object itself, copied into the lambdas, so they don't depend on a
    // local of build() after it returns.
    reports::Criteria* c = &criteria_;
    // A button that runs one criteria procedure.
    auto runs = [this](QPushButton* b, const char* procedure, std::function<void()> fn) {
        // procedure is captured as a bare pointer, which holds because the callers pass string
        // literals.
        connect(b, &QPushButton::clicked, this, [this, procedure, fn] { run(procedure, fn); });
    };
    // Builds a whole scope row: caption, pick button and clear button. The widget pointers come in
    // by reference because the members are assigned here. For "RED:", the "R" button runs
    // ZonaTrab(3) and the "-" button runs p_RedNo().
    auto scope = [&](const char* label, QLineEdit*& b, const char* boxName, QPushButton*& pick, const char* pickName,
                     const char* letter, int level, QPushButton*& clear, const char* clearName, std::function<void()> no) {
        b = box(boxName);
        pick = button(pickName, letter);
        clear = button(clearName, "-", 24);
        runs(pick, "ZonaTrab", [c, level] { c->ZonaTrab(level); });
        runs(clear, "filtros", std::move(no));
        line(label, b, {pick}, clear);
    };

    tituloA = title("tituloA", "Ámbito Administrativo");
    // The level passed to ZonaTrab falls from 4 to 1 down this block and runs from 6 to 8 in the
    // geographic one. Two buttons carry the letter "D", so the level tells them apart, not the
    // letter.
    scope("Diresa/Disa:", txtDisa, "txtDisa", cmdDisa, "cmdDisa", "D", 4, cmdDisaBorrar, "cmdDisaBorrar", [c] { c->p_DisaNo(); });
    scope("RED:", txtRed, "txtRed", Command1, "Command1", "R", 3, cmdRedBorrar, "cmdRedBorrar", [c] { c->p_RedNo(); });
    scope("Microred:", txtMRed, "txtMRed", Command2, "Command2", "M", 2, cmdMicroredBorrar, "cmdMicroredBorrar",
          [c] { c->p_MicroRedNo(); });
    scope("ESTABLECIMIENTO", txtEstab, "txtEstab", Command3, "Command3", "E", 1, cmdEstablecimientoBorrar,
          "cmdEstablecimientoBorrar", [c] { c->p_EstablecimientoNo(); });
    tituloG = title("tituloG", "Ámbito Geográfico");
    scope("DPTO.:", txtDpto, "txtDpto", Command4, "Command4", "D", 6, cmdDptoBorrar, "cmdDptoBorrar", [c] { c->p_DptoNo(); });
    scope("Provincia:", txtProv, "txtProv", Command5, "Command5", "P", 7, cmdProvBorrar, "cmdProvBorrar", [c] { c->p_ProvNo(); });
    scope("Distrito:", txtDist, "txtDist", Command6, "Command6", "D", 8, cmdDistBorrar, "cmdDistBorrar", [c] { c->p_DistNo(); });

    // Makes a button already bound to its procedure; line() places it afterwards.
    auto picker = [&](const char* name, const char* letter, const char* procedure, std::function<void()> fn) {
        QPushButton* b = button(name, letter);
        runs(b, procedure, std::move(fn));
        return b;
    };
    txtPeriodo = box("txtPeriodo");
    Command7 = picker("Command7", "P", "p_Periodo", [c] { c->p_Periodo(); });
    line("Periodo:", txtPeriodo, {Command7}, nullptr);

    cboTipoEstablecimiento = new QComboBox(body);
    cboTipoEstablecimiento->setObjectName("cboTipoEstablecimiento");
    // The text is what the user sees and the code travels as item data, which the handler and
    // refresh() use.
    for (const reports::CategoryRow& r : reports::categoryRows())
        cboTipoEstablecimiento->addItem(q(r.text), q(r.code));
    // Connected after the items are in, because adding the first item to an empty combo box moves
    // the index from -1 to 0 and would run the procedure.
    connect(cboTipoEstablecimiento, &QComboBox::currentIndexChanged, this, [this](int i) {
        // Ignores changes made by refresh() and an index of -1, which means no selection.
        if (refreshing_ || i < 0) return;
        std::string code = cboTipoEstablecimiento->itemData(i).toString().toStdString();
        run("p_TipoEstablecimiento", [this, code] { criteria_.p_TipoEstablecimiento(code); });
    });
    line("Categoria de Establecimiento:", cboTipoEstablecimiento, {}, nullptr);

    txtUPS = box("txtUPS");
    Command17 = picker("Command17", "U", "p_Servicio", [c] { c->p_Servicio(); });
    cmdUPSBorrar = picker("cmdUPSBorrar", "-", "p_Servicio2", [c] { c->p_Servicio2(); });
    line("Unidad Productora (UPS)", txtUPS, {Command17}, cmdUPSBorrar);

    txtEdad = box("txtEdad");
    Command19 = picker("Command19", "E", "p_Edad", [c] { c->p_Edad(); });
    line("Edad:", txtEdad, {Command19}, nullptr);

    txtPersonal = box("txtPersonal");
    Command21 = picker("Command21", "G", "p_GrupoProfesional", [c] { c->p_GrupoProfesional(); });
    Command20 = picker("Command20", "P", "p_Personal", [c] { c->p_Personal(); });
    Command28 = picker("Command28", "M", "p_GrupoMedicos", [c] { c->p_GrupoMedicos(); });
    cmdPersonalBorrar = picker("cmdPersonalBorrar", "-", "p_GrupoProfesional2", [c] { c->p_GrupoProfesional2(); });
    line("Personal:", txtPersonal, {Command21, Command20, Command28}, cmdPersonalBorrar);

    txtFinanciador = box("txtFinanciador");
    Command23 = picker("Command23", "F", "p_Financiador", [c] { c->p_Financiador(); });
    cmdFinanciadorBorrar = picker("cmdFinanciadorBorrar", "-", "p_Financiador2", [c] { c->p_Financiador2(); });
    line("Financd.:", txtFinanciador, {Command23}, cmdFinanciadorBorrar);

    txtEtnia = box("txtEtnia");
    Command25 = picker("Command25", "G", "p_GrupoEtnico", [c] { c->p_GrupoEtnico(); });
    Command25->setToolTip("Grupo Etnico");
    Command27 = picker("Command27", "E", "p_Etnia", [c] { c->p_Etnia(); });
    cmdEtniaBorrar = picker("cmdEtniaBorrar", "-", "p_GrupoEtnico2", [c] { c->p_GrupoEtnico2(); });
    line("Etnia:", txtEtnia, {Command25, Command27}, cmdEtniaBorrar);
    // picker() makes buttons 28 wide; this brings these four to the 24 of the scope rows' clear
    // buttons.
    for (QPushButton* b : {cmdUPSBorrar, cmdPersonalBorrar, cmdFinanciadorBorrar, cmdEtniaBorrar}) b->setFixedWidth(24);

    btnCerrar = new QPushButton(app::icon(ctx_.folders.images, "cerrar.bmp"), "Salir", body);
    btnCerrar->setObjectName("btnCerrar");
    btnCerrar->setAutoDefault(false);
    connect(btnCerrar, &QPushButton::clicked, this, &rep_egr::Hide);
    g->addWidget(btnCerrar, row++, 0, 1, 4, Qt::AlignRight);
    // The button took row 16, so row 17, which is empty, gets the spare height and the rows above
    // stay together.
    g->setRowStretch(row, 1);
}

// The result of guarded() is not used: the captions are redrawn even after a failure, so they show
// whatever the procedure had written by then.
void rep_egr::run(const std::string& procedure, const std::function<void()>& fn) {
    app::guarded(ctx_, procedure, "fijar el criterio de los reportes", fn);
    refresh();
}

void rep_egr::refresh() {
    const reports::FilterView& v = criteria_.view;
    auto text = [](QLineEdit* b, const std::string& t) {
        b->setText(q(t));
        // setText leaves the cursor at the end, which would scroll a long caption to its tail;
        // position 0 shows its beginning.
        b->setCursorPosition(0);
    };
    text(txtDisa, v.txtDisa);
    text(txtRed, v.txtRed);
    text(txtMRed, v.txtMRed);
    text(txtEstab, v.txtEstab);
    text(txtDpto, v.txtDpto);
    text(txtProv, v.txtProv);
    text(txtDist, v.txtDist);
    text(txtPeriodo, v.txtPeriodo);
    text(txtUPS, v.txtUPS);
    text(txtEdad, v.txtEdad);
    text(txtPersonal, v.txtPersonal);
    text(txtFinanciador, v.txtFinanciador);
    text(txtEtnia, v.txtEtnia);
    cmdDisaBorrar->setVisible(v.cmdDisaBorrar);
    cmdRedBorrar->setVisible(v.cmdRedBorrar);
    cmdMicroredBorrar->setVisible(v.cmdMicroredBorrar);
    cmdEstablecimientoBorrar->setVisible(v.cmdEstablecimientoBorrar);
    cmdDptoBorrar->setVisible(v.cmdDptoBorrar);
    cmdProvBorrar->setVisible(v.cmdProvBorrar);
    cmdDistBorrar->setVisible(v.cmdDistBorrar);
    cmdUPSBorrar->setVisible(v.cmdUPSBorrar);
    cmdPersonalBorrar->setVisible(v.cmdPersonalBorrar);
    cmdFinanciadorBorrar->setVisible(v.cmdFinanciadorBorrar);
    cmdEtniaBorrar->setVisible(v.cmdEtniaBorrar);
    // setCurrentIndex emits currentIndexChanged. Without the flag the handler would run
    // p_TipoEstablecimiento, and its run() would come back into refresh().
    refreshing_ = true;
    // A code that is not in the list gives -1, which leaves the combo box without a selection.
    cboTipoEstablecimiento->setCurrentIndex(cboTipoEstablecimiento->findData(q(v.cboTipoEstablecimiento)));
    cboTipoEstablecimiento->setEnabled(v.cboTipoEstablecimientoEnabled);
    refreshing_ = false;
    tituloA->setText(q(v.titleAdministrativo));
    tituloG->setText(q(v.titleGeografico));
}

void rep_egr::setBars(bool on) {
    main_.setBarEnabled("hospitalizacion_rep", 1, on);
    main_.setBarEnabled("emergencia_rep", 1, on);
}

void rep_egr::Show() {
    ctx_.session.isFiltros = true;
    setBars(false);
    refresh();
    // Hide() takes the frame out of the area, so it is added again here. kFrame is passed again
    // because re-parenting resets the window flags.
    if (!sub_->mdiArea()) main_.workspace()->addSubWindow(sub_, kFrame);
    // Sized at each showing, since the viewport may have changed while the window was hidden.
    sub_->setGeometry(QRect(QPoint(0, 0), main_.workspace()->viewport()->size()));
    sub_->show();
    // Has to follow show(), because keepBehind() does nothing for a hidden frame.
    keepBehind();
    Command7->setFocus();
}

void rep_egr::Hide() {
    ctx_.session.isFiltros = false;
    setBars(true);
    // Hidden, it is no window of the workspace: nothing that lists the open windows sees it.
    if (sub_->mdiArea()) {
        main_.workspace()->removeSubWindow(sub_);
        // removeSubWindow leaves the frame without a parent. Handing it to the main window keeps
        // it owned until the next Show().
        sub_->setParent(&main_);
    }
    sub_->hide();
}

void rep_egr::keepBehind() {
    // Lowering changes the stacking order but not which window is active.
    if (sub_->isVisible()) sub_->lower();
}

bool rep_egr::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonDblClick && (watched == tituloA || watched == tituloG)) {
        // The title that was double-clicked picks the level: "A" for the administrative one, "G"
        // for the geographic one.
        std::string level = watched == tituloA ? "A" : "G";
        run("rep_egr", [this, level] { criteria_.tituloDblClick(level); });
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// QMdiSubWindow closes its inner widget first and stays open if that is refused, so a close
// request on the frame has no effect either.
void rep_egr::closeEvent(QCloseEvent* e) { e->ignore(); }
