#include "app/registration/egre_hosp.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "app/guard.h"
#include "app/mainwindow.h"
#include "app/pictures.h"
#include "app/lookups/focus_keeper.h"
#include "app/registration/hegre.h"

namespace {

QString q(const char* s) { return QString::fromUtf8(s); }

const char* const kLists[] = {"tipodoc", "financia", "sexo", "tipoedad", "condicion", "prof_parto", "estadio",
                              "valor_t", "valor_n", "valor_m", "tratamien", "ambito", "cod_disa"};

// Fields where Tab is not a way out: the key filter ignores it.
bool ignoresTab(const std::string& n, registration::Edition e) {
    return (n == "numhc" && e == registration::Edition::Current) || n == "apell" || n == "nomb" || n == "rnvivo" ||
           n == "rnmuerto";
}

QString background(const std::string& name, bool red) {
    if (red) return "background-color: rgb(255, 0, 0);";
    if (name.rfind("codcpt", 0) == 0) return "background-color: rgb(187, 255, 187);";
    if (name.rfind("cemorb", 0) == 0) return "background-color: rgb(255, 255, 202);";
    return "background-color: rgb(255, 255, 255);";
}

}  // namespace

egre_hosp::egre_hosp(core::Context& ctx, registration::DischargeState& state, lookups::Chooser* chooser, QWidget* parent,
                     registration::Edition edition)
    : QWidget(parent), ctx_(ctx), form_(ctx, state, chooser, edition) {
    setObjectName("egre_hosp");
    setWindowTitle(q("Registro de Datos: Egresos"));
    keeper_ = new FocusKeeper(this);
    build();
    form_.openFinder = [this] { openFinder(); };
    form_.closeWindow = [this] {
        if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) sub->close();
        else close();
    };
}

egre_hosp::~egre_hosp() {
    // The children go after the form state: none of their focus moves may reach it.
    delete keeper_;
    keeper_ = nullptr;
    for (auto& [name, w] : widgets_) {
        w->removeEventFilter(this);
        w->disconnect(this);
    }
    app::guarded(ctx_, "egre_hosp", "cerrar las tablas", [this] { form_.unload(); });
}

QWidget* egre_hosp::widget(const std::string& name) const {
    auto it = widgets_.find(name);
    return it == widgets_.end() ? nullptr : it->second;
}
QLineEdit* egre_hosp::line(const std::string& name) const { return qobject_cast<QLineEdit*>(widget(name)); }
QComboBox* egre_hosp::combo(const std::string& name) const { return qobject_cast<QComboBox*>(widget(name)); }
QPushButton* egre_hosp::button(const std::string& name) const { return qobject_cast<QPushButton*>(widget(name)); }

void egre_hosp::act(const std::string& operation, const std::function<void()>& step) {
    app::guarded(ctx_, "egre_hosp", operation, step);
}

QLineEdit* egre_hosp::addLine(const std::string& name, int maxLength, bool display) {
    auto* e = new QLineEdit;
    e->setObjectName(QString::fromStdString(name));
    e->setMaxLength(maxLength);
    // Boxes as wide as what they hold (long texts capped), so the form fits the main window.
    const int chars = display ? std::min(maxLength, 30) : std::min(maxLength, 20) + 1;
    e->setMaximumWidth(e->fontMetrics().averageCharWidth() * chars + 14);
    e->setMinimumWidth(std::min(e->maximumWidth(), 40));
    widgets_[name] = e;
    if (display) {
        e->setReadOnly(true);
        e->setFocusPolicy(Qt::NoFocus);
        return e;
    }
    e->installEventFilter(this);
    connect(e, &QLineEdit::textEdited, this, [this, name, e](const QString& t) {
        int pos = e->cursorPosition();
        act("escribir " + name, [&] { form_.type(name, t.toStdString()); });
        refresh();
        e->setCursorPosition(std::min(pos, static_cast<int>(e->text().size())));
    });
    connect(e, &QLineEdit::returnPressed, this, [this, name] {
        bool keep = false;
        act("validar " + name, [&] { keep = form_.enter(name); });
        refresh();
        if (!keep && focusWidget() == widget(name)) focusNextChild();
    });
    watchLeaving(e, name);
    return e;
}

QComboBox* egre_hosp::addCombo(const std::string& name) {
    auto* c = new QComboBox;
    c->setObjectName(QString::fromStdString(name));
    c->setEditable(false);
    // Long catalogue texts must not widen the form past the main window.
    c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    c->setMinimumContentsLength(12);
    widgets_[name] = c;
    c->installEventFilter(this);
    connect(c, &QComboBox::activated, this, [this, name, c](int i) {
        act("elegir " + name, [&] { form_.choose(name, c->itemData(i).toString().toStdString()); });
        refresh();
    });
    watchLeaving(c, name);
    return c;
}

void egre_hosp::watchLeaving(QWidget* w, const std::string& name) {
    keeper_->watch(w, [this, name] {
        bool keep = false;
        act("validar " + name, [&] { keep = form_.leave(name); });
        refresh();
        return !keep;
    });
}

QPushButton* egre_hosp::addButton(const std::string& name, const QString& caption) {
    auto* b = new QPushButton(caption);
    b->setObjectName(QString::fromStdString(name));
    b->setFocusPolicy(Qt::NoFocus);   // a click never runs the check of the field being left
    widgets_[name] = b;
    return b;
}

void egre_hosp::build() {
    auto* outer = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    struct Tool { const char* name; const char* caption; const char* picture; void (registration::DischargeForm::*fn)(); };
    const Tool tools[] = {{"btnNuevo", "Nuevo", "new.bmp", &registration::DischargeForm::nuevo},
                          {"btnModificar", "Modificar", "edit.bmp", &registration::DischargeForm::modificar},
                          {"btnEliminar", "Eliminar", "delete.bmp", &registration::DischargeForm::eliminar},
                          {"btnGuardar", "Guardar", "save.bmp", &registration::DischargeForm::guardar},
                          {"btnBuscar", "Buscar", "find.bmp", nullptr},
                          {"btnSalir", "Salir", "cerrar.bmp", &registration::DischargeForm::salir}};
    for (const Tool& t : tools) {
        QPushButton* b = addButton(t.name, q(t.caption));
        b->setIcon(app::icon(ctx_.folders.images, t.picture));
        if (std::string(t.name) == "btnNuevo") b->setToolTip(q(t.caption));
        bar->addWidget(b);
        auto fn = t.fn;
        std::string op = t.caption;
        connect(b, &QPushButton::clicked, this, [this, fn, op] {
            act(op, [&] {
                if (fn) (form_.*fn)();
                else openFinder();
            });
            refresh();
        });
    }
    bar->addStretch();
    outer->addLayout(bar);

    auto* scroll = new QScrollArea;
    scroll_ = scroll;
    scroll->setWidgetResizable(true);
    auto* body = new QWidget;
    auto* g = new QGridLayout(body);
    g->setColumnStretch(6, 1);   // room left over goes to the right, not between the boxes
    scroll->setWidget(body);
    outer->addWidget(scroll);

    int row = 0;
    auto label = [&](const char* text, int r, int c, int span = 1) {
        auto* l = new QLabel(q(text));
        if (span == 1) {
            l->setWordWrap(true);
            l->setMaximumWidth(140);
        }
        g->addWidget(l, r, c, 1, span);
        return l;
    };
    auto lookupButton = [&](const std::string& field) {
        QPushButton* b = addButton("bus_" + field, "...");
        b->setFixedWidth(28);
        connect(b, &QPushButton::clicked, this, [this, field] {
            act("buscar " + field, [&] { form_.lookup(field); });
            refresh();
        });
        return b;
    };

    label("Ambito Sanitario", row, 0);
    g->addWidget(addCombo("ambito"), row, 1, 1, 2);
    label("DISA", row, 3);
    g->addWidget(addCombo("cod_disa"), row, 4, 1, 2);
    ++row;
    label("Red", row, 0);
    g->addWidget(addCombo("cod_red"), row, 1, 1, 2);
    label("Microred", row, 3);
    g->addWidget(addCombo("cod_mred"), row, 4, 1, 2);
    ++row;
    label("Establecimiento", row, 0);
    g->addWidget(addCombo("renipress"), row, 1, 1, 5);
    ++row;
    label("Datos Generales del Paciente", row++, 0, 6);

    label("Nro. de HC.", row, 0);
    g->addWidget(addLine("numhc", 15), row, 1);
    label("Doc. de Identidad", row, 3);
    g->addWidget(addCombo("tipodoc"), row, 4);
    g->addWidget(addLine("doc_iden", 11), row, 5);
    ++row;
    label("Etnia", row, 0);
    g->addWidget(addLine("etnia", 2), row, 1);
    g->addWidget(lookupButton("etnia"), row, 2);
    g->addWidget(addLine("des_etnia", 50, true), row, 3);
    label("Financiador", row, 4);
    g->addWidget(addCombo("financia"), row, 5);
    ++row;
    label("Apellidos", row, 0);
    g->addWidget(addLine("apell", 50), row, 1, 1, 2);
    label("Nombres", row, 3);
    g->addWidget(addLine("nomb", 50), row, 4, 1, 2);
    ++row;
    label("Sexo", row, 0);
    g->addWidget(addCombo("sexo"), row, 1);
    label("Edad", row, 3);
    g->addWidget(addLine("edad", 3), row, 4);
    g->addWidget(addCombo("tipoedad"), row, 5);
    ++row;
    label("Lug. Residencia", row, 0);
    g->addWidget(addLine("ubigeo", 6), row, 1);
    g->addWidget(lookupButton("ubigeo"), row, 2);
    label("Distrito", row, 3);
    g->addWidget(addLine("des_dist", 40, true), row, 4);
    label("Provincia", row + 1, 3);
    g->addWidget(addLine("des_prov", 40, true), row + 1, 4);
    row += 2;
    label("Fech. Ingreso", row, 0);
    g->addWidget(addLine("fecing", 10), row, 1);
    line("fecing")->setToolTip(q("Ingrese la fecha de ingreso en formato: dd/mm/yyyy"));
    label("Fech.Egreso", row, 3);
    g->addWidget(addLine("fecegr", 10), row, 4);
    line("fecegr")->setToolTip(q("Ingrese la fecha de egreso en formato: dd/mm/yyyy"));
    ++row;
    label("Estancia", row, 0);
    g->addWidget(addLine("totalest", 5, true), row, 1);
    label("Condición", row, 3);
    g->addWidget(addCombo("condicion"), row, 4, 1, 2);
    ++row;

    auto codeRow = [&](const char* caption, const std::string& field) {
        label(caption, row, 0);
        g->addWidget(addLine(field, field == "ups" ? 6 : 5), row, 1);
        g->addWidget(lookupButton(field), row, 2);
        g->addWidget(addLine("des_" + field, 150, true), row, 3, 1, 3);
        ++row;
    };
    codeRow("Afección Principal", "coddiag1");
    const bool older = form_.edition() == registration::Edition::Older;
    line("coddiag1")->setToolTip(q(older ? "Diagnóstico principal" : "Afección  principal"));
    if (!older) line("des_coddiag1")->setToolTip(q("Afección  principal"));
    codeRow("2", "coddiag2");
    codeRow("3", "coddiag3");
    codeRow("4", "coddiag4");
    label("Causas externas de morbilidad", row++, 0, 6);
    codeRow("1", "cemorb1");
    codeRow("2", "cemorb2");
    label("Otros procedimientos dentro del Internamiento u Hospitalización", row++, 0, 6);
    codeRow("1", "codcpt1");
    codeRow("2", "codcpt2");
    codeRow("3", "codcpt3");
    codeRow("4", "codcpt4");
    codeRow("Servicio", "ups");
    label("Responsable que indica el Egreso", row, 0);
    g->addWidget(addLine("codpsal", 11), row, 1);
    line("codpsal")->setToolTip(q("Ingrese el DNI del Médico"));
    g->addWidget(lookupButton("codpsal"), row, 2);
    g->addWidget(addLine("des_codpsal", 40, true), row, 3, 1, 3);
    ++row;

    lblEstadio_ = label("Estadio Oncológico", row, 0);
    g->addWidget(addCombo("estadio"), row, 1);
    label("T", row, 2);
    g->addWidget(addCombo("valor_t"), row, 3);
    combo("valor_t")->setToolTip(q("Tamaño y/o extensión del tumor primario"));
    label("(Tamaño)", row, 4);
    ++row;
    label("N", row, 2);
    g->addWidget(addCombo("valor_n"), row, 3);
    combo("valor_n")->setToolTip(q("Número y/o extensión de diseminación de ganglios (nódulos) linfáticos regionales"));
    label("(Diseminación)", row, 4);
    ++row;
    label("M", row, 2);
    g->addWidget(addCombo("valor_m"), row, 3);
    combo("valor_m")->setToolTip(q("Presencia de metástasis del cáncer, es decir, se ha diseminado a partes distantes del cuerpo"));
    label("(Metástasis)", row, 4);
    ++row;
    lblTratamien_ = label("Tratamiento", row, 0);
    g->addWidget(addCombo("tratamien"), row, 1, 1, 3);
    ++row;

    delivery_ = new QFrame;
    delivery_->setFrameShape(QFrame::StyledPanel);
    auto* d = new QGridLayout(delivery_);
    int at = 0;
    if (older) d->addWidget(new QLabel(q("Atención del Parto")), at++, 0, 1, 4);
    d->addWidget(new QLabel(q(older ? "Gpo Prof." : "Grupo profesional que atendió el parto")), at, 0);
    d->addWidget(addCombo("prof_parto"), at++, 1);
    if (older) {
        d->addWidget(new QLabel(q("Profesional")), at, 0);
        d->addWidget(addLine("pf_codpsal", 11), at, 1);
        line("pf_codpsal")->setToolTip(q("Ingrese el DNI del Médico"));
        d->addWidget(lookupButton("pf_codpsal"), at, 2);
        d->addWidget(addLine("des_pf_codpsal", 40, true), at++, 3);
    }
    d->addWidget(new QLabel(q("Fecha del parto")), at, 0);
    d->addWidget(addLine("fecparto", 10), at++, 1);
    line("fecparto")->setToolTip(q("Ingrese la fecha de parto en formato: dd/mm/yyyy"));
    d->addWidget(new QLabel(q("RN Vivos")), at, 0);
    d->addWidget(addLine("rnvivo", 1), at++, 1);
    line("rnvivo")->setToolTip(q("Nro de RN Vivos"));
    d->addWidget(new QLabel(q("RN Muertos")), at, 0);
    d->addWidget(addLine("rnmuerto", 1), at, 1);
    line("rnmuerto")->setToolTip(q("Nro de RN Muertos (Fallecidos)"));
    g->addWidget(delivery_, row, 0, 1, 6);
}

void egre_hosp::fillLists() {
    for (const char* box : kLists) {
        QComboBox* c = combo(box);
        c->clear();
        for (const registration::ListItem& i : form_.items(box))
            c->addItem(QString::fromStdString(i.shown), QString::fromStdString(i.code));
        c->setCurrentIndex(-1);
    }
}

bool egre_hosp::start() {
    bool ok = false;
    act("abrir el formulario", [&] { ok = form_.start(); });
    if (!ok) return false;
    fillLists();
    refresh();
    return true;
}

void egre_hosp::refresh() {
    if (syncing_) return;
    syncing_ = true;
    // The establishment block's lists follow the record shown.
    for (const char* box : {"cod_disa", "cod_red", "cod_mred", "renipress"}) {
        QComboBox* c = combo(box);
        const auto& items = form_.items(box);
        bool same = c->count() == static_cast<int>(items.size());
        for (int i = 0; same && i < c->count(); ++i) same = c->itemData(i).toString().toStdString() == items[i].code;
        if (same) continue;
        QSignalBlocker b(c);
        c->clear();
        for (const auto& i : items) c->addItem(QString::fromStdString(i.shown), QString::fromStdString(i.code));
    }
    for (const auto& [name, f] : form_.fields()) {
        QWidget* w = widget(name);
        if (!w) continue;
        QSignalBlocker b(w);
        if (auto* e = qobject_cast<QLineEdit*>(w)) {
            const QString t = QString::fromStdString(f.text);
            if (e->text() != t) e->setText(t);
            e->setEnabled(f.enabled || e->isReadOnly());
            e->setStyleSheet(background(name, f.red));
        } else if (auto* c = qobject_cast<QComboBox*>(w)) {
            c->setCurrentIndex(f.text.empty() ? -1 : c->findData(QString::fromStdString(f.text)));
            c->setEnabled(f.enabled);
            c->setStyleSheet(f.red ? background(name, true) : QString());
        } else if (auto* p = qobject_cast<QPushButton*>(w)) {
            p->setEnabled(f.enabled);
            p->setVisible(f.visible);
        }
    }
    combo("ambito")->setStyleSheet(form_.browseOnly() ? "color: red;" : "color: black;");
    lblEstadio_->setStyleSheet(form_.oncologyOn() ? "color: red;" : "color: black;");
    lblTratamien_->setStyleSheet(form_.oncologyOn() ? "color: red;" : "color: black;");
    delivery_->setAutoFillBackground(form_.deliveryOn());
    delivery_->setFrameShape(form_.deliveryOn() ? QFrame::StyledPanel : QFrame::NoFrame);
    syncing_ = false;
    const std::string focus = form_.takeFocus();
    if (QWidget* w = focus.empty() ? nullptr : widget(focus); w && w->isEnabled() && w->isVisible())
        w->setFocus(Qt::OtherFocusReason);
}

QSize egre_hosp::sizeHint() const {
    // The whole form unscrolled; the main window cuts it down to what fits.
    const QSize body = scroll_->widget()->sizeHint();
    const int bar = scroll_->verticalScrollBar()->sizeHint().width();
    const QMargins m = layout()->contentsMargins();
    const int toolbar = layout()->itemAt(0)->sizeHint().height() + layout()->spacing();
    return {body.width() + bar + 2 * scroll_->frameWidth() + m.left() + m.right(),
            toolbar + body.height() + 2 * scroll_->frameWidth() + m.top() + m.bottom()};
}

void egre_hosp::openFinder() {
    hegre finder(form_.store().table(), ctx_.session, form_.state().buffer, ctx_.folders.images, this);
    if (finder.exec() == QDialog::Accepted) form_.chosen();
}

bool egre_hosp::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn && !(keeper_ && keeper_->restoring()) && !syncing_) {
        const std::string name = watched->objectName().toStdString();
        if (name == "tipoedad") {
            act("entrar " + name, [&] { form_.focusIn(name); });
            QTimer::singleShot(0, this, [this] { refresh(); });
        }
    }
    if (event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        const std::string name = watched->objectName().toStdString();
        if (k->key() == Qt::Key_Tab && ignoresTab(name, form_.edition())) return true;
        if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && qobject_cast<QComboBox*>(watched)) {
            focusNextChild();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

namespace {

QMdiSubWindow* openForm(core::Context& ctx, MainWindow& main, lookups::Chooser* chooser, registration::Edition edition) {
    static registration::DischargeState state;   // the buffer outlives the window, whichever edition
    for (QMdiSubWindow* s : main.workspace()->subWindowList())
        if (s->widget() && s->widget()->objectName() == "egre_hosp") return s;
    auto* form = new egre_hosp(ctx, state, chooser, nullptr, edition);
    main.barsOffWhile(form, {{"hospitalizacion", 1}, {"emergencia", 1}});
    if (!form->start()) {
        delete form;
        return nullptr;
    }
    QMdiSubWindow* sub = main.addInner(form);
    sub->setWindowIcon(app::icon(ctx.folders.images, "almacen.ico"));
    sub->show();
    return sub;
}

}  // namespace

QMdiSubWindow* openEgreHosp(core::Context& ctx, MainWindow& main, lookups::Chooser* chooser) {
    return openForm(ctx, main, chooser, registration::Edition::Current);
}

QMdiSubWindow* openEgreHosp2(core::Context& ctx, MainWindow& main, lookups::Chooser* chooser) {
    return openForm(ctx, main, chooser, registration::Edition::Older);
}
