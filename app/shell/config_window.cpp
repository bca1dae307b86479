/*
 * Puts a form model behind a window: the model holds the lists, the selections and which controls
 * are enabled, and the widgets only mirror it. A button click or a list choice goes through
 * show(), which runs one model step under the guard and then redraws everything with refresh().
 * The saved row is read by activate(), on the first showing and on each return from another
 * window. Both paths share busy_, so a step that is still running is not overtaken by a reload.
 */
#include "app/shell/config_window.h"

#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/guard.h"
#include "app/return_watch.h"
#include "app/shell/choice_box.h"
#include "app/shell/folder_box.h"
#include "core/paths.h"
#include "core/text.h"

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// An index without an item, such as -1, gives an empty string, because Qt returns an invalid
// variant for it.
std::string code(QComboBox* box, int index) { return box->itemData(index).toString().toStdString(); }

}  // namespace

config::config(core::Context& ctx, QWidget* parent) : QWidget(parent), ctx_(ctx), form_(ctx) {
    setObjectName("config");
    setWindowTitle(QString::fromUtf8("Configuración Local"));
    auto* l = new QVBoxLayout(this);
    auto* f = new QFormLayout;
    level = new QComboBox(this);
    year = new QSpinBox(this);
    year->setRange(2016, 2050);
    disa = new QComboBox(this);
    red = new QComboBox(this);
    micro = new QComboBox(this);
    estab = new QComboBox(this);
    // Refilled as the level and units change, each list stays as wide as its longest item.
    for (QComboBox* c : {level, disa, red, micro, estab}) c->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    f->addRow("Ambito Sanitario", level);
    f->addRow("Periodo de Trabajo", year);
    f->addRow("DIRESA", disa);
    f->addRow("Red", red);
    f->addRow("Microred", micro);
    f->addRow("Establecimiento", estab);
    l->addLayout(f);
    auto* folders = new QGroupBox("Carpeta de Archivos", this);
    auto* g = new QGridLayout(folders);
    rutaine = new QLineEdit(folders);
    rutasae = new QLineEdit(folders);
    rutain = new QLineEdit(folders);
    rutasa = new QLineEdit(folders);
    // One counter runs through both groups: "Egresos:" takes row 0 and its two folders rows 1 and
    // 2, then "Emergencias:" takes row 3 and its folders rows 4 and 5.
    int row = 0;
    for (auto [title, load, out] : {std::tuple{"Egresos:", rutaine, rutasae}, std::tuple{"Emergencias:", rutain, rutasa}}) {
        g->addWidget(new QLabel(title, folders), row++, 0);
        for (auto [caption, box] : {std::pair{"Ruta de Carga", load}, std::pair{"Ruta de Salida", out}}) {
            box->setReadOnly(true);
            auto* browse = new QPushButton("...", folders);
            browse->setEnabled(false);   // the folders are fixed
            g->addWidget(new QLabel(caption, folders), row, 0);
            g->addWidget(box, row, 1);
            g->addWidget(browse, row++, 2);
        }
    }
    l->addWidget(folders);
    auto* buttons = new QHBoxLayout;
    nuevo = new QPushButton("Nuevo", this);
    modificar = new QPushButton("Modificar", this);
    eliminar = new QPushButton("Eliminar", this);
    guardar = new QPushButton("Guardar", this);
    salir = new QPushButton("Salir", this);
    for (QPushButton* b : {nuevo, modificar, eliminar, guardar, salir}) buttons->addWidget(b);
    l->addLayout(buttons);

    connect(nuevo, &QPushButton::clicked, this, [this] { show([this] { form_.nuevo(); }); });
    connect(modificar, &QPushButton::clicked, this, [this] { show([this] { form_.modificar(); }); });
    connect(eliminar, &QPushButton::clicked, this, [this] { show([this] { form_.eliminar(); }); });
    connect(guardar, &QPushButton::clicked, this, [this] {
        bool saved = false;
        show([&] {
            // The box can show a year the model does not have: with 0 in the model, refresh()
            // displays 2016 with signals blocked. Copying it here makes the save use the year on
            // screen.
            form_.year = year->value();
            saved = form_.guardar();
        });
        // Called after show() has returned, so busy_ is already off and the widgets are redrawn by
        // the time the callback may end the program.
        if (saved && onSaved) onSaved();
    });
    connect(salir, &QPushButton::clicked, this, [this] {
        // Closes the widget that holds this one, if there is one, so no empty frame is left in the
        // workspace.
        if (parentWidget()) parentWidget()->close();
        else close();
    });
    // `activated` comes only from a choice by the user, not from setCurrentIndex, so refilling the
    // lists never feeds back into the model. Each choice redraws all the lists, since one level
    // can change those below it.
    connect(level, QOverload<int>::of(&QComboBox::activated), this,
            [this](int i) { show([&] { form_.chooseLevel(code(level, i)); }); });
    connect(disa, QOverload<int>::of(&QComboBox::activated), this,
            [this](int i) { show([&] { form_.chooseDisa(code(disa, i)); }); });
    connect(red, QOverload<int>::of(&QComboBox::activated), this,
            [this](int i) { show([&] { form_.chooseRed(code(red, i)); }); });
    connect(micro, QOverload<int>::of(&QComboBox::activated), this,
            [this](int i) { show([&] { form_.chooseMicro(code(micro, i)); }); });
    connect(estab, QOverload<int>::of(&QComboBox::activated), this,
            [this](int i) { show([&] { form_.chooseEstab(code(estab, i)); }); });
    connect(year, QOverload<int>::of(&QSpinBox::valueChanged), this, [this](int v) { form_.year = v; });
    // Back from another window the row is read again; never after its own message
    // boxes or list pop-ups, which would throw away the choices being made.
    new ReturnWatch(this, [this] { activate(); });
}

// Wraps every model step. busy_ is on while the step runs, because its message boxes can move the
// focus and set off activate(). The redraw follows whether or not the step did its work, so the
// widgets show what the model really holds.
void config::show(const std::function<void()>& step) {
    busy_ = true;
    // Emptied first, so that a field named by an earlier step does not draw the focus again.
    form_.focus.clear();
    app::guarded(ctx_, "config", "configuración local", step);
    busy_ = false;
    refresh();
    // Must come after refresh(): a disabled list cannot take the focus, and the step may just have
    // enabled it.
    if (form_.focus == "red") red->setFocus();
    else if (form_.focus == "micro") micro->setFocus();
    else if (form_.focus == "estab") estab->setFocus();
}

void config::activate() {
    if (busy_) return;
    busy_ = true;
    app::guarded(ctx_, "config", "leer la configuración", [this] { form_.activate(); });
    busy_ = false;
    refresh();
}

bool config::event(QEvent* e) {
    // Only the first Show loads the row; later reloads are left to ReturnWatch. Loading before the
    // base class handles the event means the lists are filled when the window appears.
    if (e->type() == QEvent::Show && !shown_) {
        shown_ = true;
        activate();
    }
    return QWidget::event(e);
}

void config::refresh() {
    fillChoices(level, form_.levels, form_.level);
    fillChoices(disa, form_.disas, form_.selDisa);
    fillChoices(red, form_.reds, form_.selRed);
    fillChoices(micro, form_.micros, form_.selMicro);
    fillChoices(estab, form_.estabs, form_.selEstab);
    {
        // Without the blocker, showing the minimum for a year of 0 would write 2016 into the model
        // through valueChanged.
        QSignalBlocker block(year);
        year->setValue(form_.year ? form_.year : year->minimum());
    }
    // The folders as used on disk; the row keeps its own text.
    for (auto [box, stored] : {std::pair{rutaine, &form_.rutaine}, std::pair{rutasae, &form_.rutasae},
                               std::pair{rutain, &form_.rutain}, std::pair{rutasa, &form_.rutasa}})
        showFolder(box, core::isBlank(*stored) ? std::string() : core::localPath(*stored, ctx_.folders));
    // "Salir" has no flag here and stays enabled, so the window can be left in every state of the
    // form.
    const auto& en = form_.enabled;
    level->setEnabled(en.level);
    year->setEnabled(en.year);
    disa->setEnabled(en.disa);
    red->setEnabled(en.red);
    micro->setEnabled(en.micro);
    estab->setEnabled(en.estab);
    nuevo->setEnabled(en.nuevo);
    modificar->setEnabled(en.modificar);
    eliminar->setEnabled(en.eliminar);
    guardar->setEnabled(en.guardar);
}
