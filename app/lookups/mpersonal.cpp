/*
 * Puts a form over a Registry object that holds the field values, the state of the buttons and the
 * rules. Registry steps go through act, which reads the boxes into the fields, runs the step under
 * the error handler and shows the fields, buttons and requested focus again. FocusKeeper runs the
 * same path when a watched box is left. start must succeed before the window is shown: it opens
 * the registry, fills the professions and switches the menu bar off, and done or the destructor
 * switches it on again.
 */
#include "app/lookups/mpersonal.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/date_box.h"
#include "app/guard.h"
#include "app/lookups/focus_keeper.h"
#include "app/lookups/qt_chooser.h"
#include "app/pictures.h"

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }
std::string s(const QString& t) { return t.toStdString(); }

QLineEdit* box(QWidget* parent, const char* name) {
    auto* b = new QLineEdit(parent);
    b->setObjectName(name);
    return b;
}

// setText moves the cursor to the end and drops the selection even for equal text. As push runs
// after each action, an unchanged box is left alone so the user keeps their place.
void setText(QLineEdit* b, const std::string& text) {
    if (b->text() != q(text)) b->setText(q(text));
}

}  // namespace

mpersonal::mpersonal(core::Context& ctx, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), ctx_(ctx), reg_(ctx) {
    setObjectName("mpersonal");
    setWindowTitle("Mantenimiento de Personal de la Salud");
    setModal(true);
    ownChooser_ = std::make_unique<QtChooser>(ctx, this);
    // chooser_ is the pointer in use and owns nothing; one given through setChooser must outlive
    // its use here.
    chooser_ = ownChooser_.get();

    auto* layout = new QVBoxLayout(this);
    auto* g = new QGridLayout;
    int row = 0;
    auto add = [&](const char* label, QWidget* w, int span = 2) {
        g->addWidget(new QLabel(QString::fromUtf8(label), this), row, 0);
        // The label and its widget share the row; the increment takes effect afterwards, for the
        // next call.
        g->addWidget(w, row++, 1, 1, span);
    };
    codigo = new QLabel(this);
    codigo->setObjectName("codigo");
    add("Cód. Personal", codigo);
    dni = box(this, "dni");
    dni->setMaxLength(8);
    dni->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]{0,8}"), dni));
    add("D.N.I", dni);
    nombre = box(this, "nombre");
    nombre->setMaxLength(40);
    // Small letters must be let through, because the validator sees the typed text before the
    // textEdited handler turns it into capitals.
    nombre->setValidator(new QRegularExpressionValidator(QRegularExpression("[A-Za-z ]{0,40}"), nombre));
    add("Apellidos y Nombres", nombre);
    cod_2000 = box(this, "cod_2000");
    cod_2000->setReadOnly(true);
    establecimiento = box(this, "establecimiento");
    establecimiento->setReadOnly(true);
    establecimiento->setMaxLength(50);
    buscarEstab = new QToolButton(this);
    buscarEstab->setObjectName("buscarEstab");
    buscarEstab->setIcon(app::icon(ctx.folders.images, "binoc.ico"));
    buscarEstab->setEnabled(false);   // the establishment is always the configured one
    auto* estab = new QHBoxLayout;
    estab->addWidget(cod_2000);
    estab->addWidget(establecimiento, 1);
    estab->addWidget(buscarEstab);
    g->addWidget(new QLabel("Establecimiento", this), row, 0);
    g->addLayout(estab, row++, 1, 1, 2);
    profesion = new QComboBox(this);
    profesion->setObjectName("profesion");
    add("Profesión", profesion);
    condicion = new QComboBox(this);
    condicion->setObjectName("condicion");
    // The registry keeps the index and not the label, so the items have to stay in the order of
    // condiciones().
    for (const lookups::Condicion& c : lookups::condiciones()) condicion->addItem(q(c.label));
    add("Condición", condicion);
    fecha_ing = dateBox(this, "fecha_ing");
    add("Fecha Ingreso", fecha_ing);
    fecha_baja = dateBox(this, "fecha_baja");
    add("Fecha Baja", fecha_baja);
    layout->addLayout(g);

    auto* buttons = new QHBoxLayout;
    nuevo = new QPushButton("Nuevo", this);
    buscar = new QPushButton("Buscar", this);
    modificar = new QPushButton("Modificar", this);
    eliminar = new QPushButton("Eliminar", this);
    guardar = new QPushButton("Guardar", this);
    salir = new QPushButton("Salir", this);
    for (QPushButton* b : {nuevo, buscar, modificar, eliminar, guardar, salir}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
    precargar = new QPushButton("Pre Cargar Personal QOR", this);
    precargar->setAutoDefault(false);
    layout->addWidget(precargar);

    using Box = lookups::Registry::Box;
    keeper_ = new FocusKeeper(this);
    keeper_->setFree(salir);
    auto checked = [this](QWidget* w, Box b) {
        keeper_->watch(w, [this, b] {
            // ok starts true, so when leave fails with an error that is then ignored, the focus
            // may move on and the user is not held in the box.
            bool ok = true;
            act("validar el campo", [&] { ok = reg_.leave(b); });
            return ok;
        });
    };
    checked(dni, Box::Dni);
    checked(nombre, Box::Nombre);
    checked(profesion, Box::Profesion);
    checked(condicion, Box::Condicion);
    checked(fecha_ing, Box::FechaIng);
    checked(fecha_baja, Box::FechaBaja);

    connect(nombre, &QLineEdit::textEdited, this, [this](const QString& t) {
        int at = nombre->cursorPosition();
        nombre->setText(t.toUpper());
        nombre->setCursorPosition(at);
    });
    // The registered-DNI test runs on Enter and as soon as eight digits are typed.
    connect(dni, &QLineEdit::returnPressed, this, [this] { act("validar el DNI", [this] { reg_.dniTyped(); }); });
    // push fills the box with setText, which emits no textEdited, so showing a found record does
    // not start this test. Enter runs it at any length, since the validator accepts fewer than
    // eight digits.
    connect(dni, &QLineEdit::textEdited, this, [this](const QString& t) {
        if (t.size() == 8) act("validar el DNI", [this] { reg_.dniTyped(); });
    });
    auto button = [this](QPushButton* b, const char* operation, std::function<void()> step) {
        // The connection keeps the bare pointer to the operation name, so callers must pass string
        // literals or text that lives as long as the window.
        connect(b, &QPushButton::clicked, this, [this, operation, step] { act(operation, step); });
    };
    button(nuevo, "Nuevo", [this] { reg_.nuevo(); });
    // chooser_ is read at the click, so a chooser set after construction is the one used; it must
    // not be null.
    button(buscar, "Buscar", [this] { reg_.buscar(*chooser_); });
    button(modificar, "Modificar", [this] { reg_.modificar(); });
    button(eliminar, "Eliminar", [this] { reg_.eliminar(); });
    button(guardar, "Guardar", [this] { reg_.guardar(); });
    button(precargar, "Pre Cargar Personal QOR", [this] { reg_.precargar(); });
    connect(salir, &QPushButton::clicked, this, &QDialog::reject);
}

// Covers a window destroyed after start without passing through done; when the bar is already on,
// the call does nothing.
mpersonal::~mpersonal() { menuBar(true); }

// Calls that change nothing are dropped: with the bar on, barOff_ is false and menuBar(true)
// compares false with false. The flag changes before the callback, and even when none is set, so
// onMenuBar has to be assigned before start.
void mpersonal::menuBar(bool on) {
    if (barOff_ == !on) return;
    barOff_ = !on;
    if (onMenuBar) onMenuBar(on);
}

bool mpersonal::start() {
    menuBar(false);
    bool opened = false;
    app::guarded(ctx_, "mpersonal", "abrir la ventana", [this, &opened] { opened = reg_.open(); });
    // opened is also still false when open threw and the error was ignored, so both cases give the
    // bar back and refuse the window.
    if (!opened) {
        menuBar(true);
        return false;
    }
    {
        QSignalBlocker block(profesion);
        profesion->clear();
        for (const lookups::Profession& p : reg_.professions()) profesion->addItem(q(p.desc_prof));
    }
    // The professions must be in the combo before this, because push selects by index and an index
    // without an item selects nothing. It also enables the buttons, and a disabled one could not
    // take the focus below.
    push();
    (reg_.buttons().nuevo ? nuevo : buscar)->setFocus();
    return true;
}

int mpersonal::exec() {
    if (!start()) return QDialog::Rejected;
    return QDialog::exec();
}

// Accepting, rejecting and closing a visible dialog all end here, so one place is enough to
// restore the bar.
void mpersonal::done(int r) {
    menuBar(true);
    QDialog::done(r);
}

void mpersonal::act(const char* operation, const std::function<void()>& step) {
    pull();
    // A focus request left by an earlier action would otherwise be obeyed again by the push below.
    reg_.focus.reset();
    app::guarded(ctx_, "mpersonal", operation, step);
    // Runs even when the step failed and was ignored, so the window shows what the registry now
    // holds.
    push();
}

// Reads the boxes the user can edit; the code and the establishment travel only from the registry
// to the window. A combo with nothing selected gives -1.
void mpersonal::pull() {
    lookups::Registry::Fields& f = reg_.fields;
    f.dni = s(dni->text());
    f.nombre = s(nombre->text());
    f.profesion = profesion->currentIndex();
    f.condicion = condicion->currentIndex();
    f.fecha_ing = s(fecha_ing->displayText());
    f.fecha_baja = s(fecha_baja->displayText());
}

void mpersonal::push() {
    const lookups::Registry::Fields& f = reg_.fields;
    codigo->setText(q(f.codigo));
    setText(dni, f.dni);
    setText(nombre, f.nombre);
    setText(cod_2000, f.cod_2000);
    setText(establecimiento, f.establecimiento);
    {
        QSignalBlocker a(profesion), b(condicion);
        profesion->setCurrentIndex(f.profesion);
        condicion->setCurrentIndex(f.condicion);
    }
    // A masked box shows its blanks for an empty date.
    if (fecha_ing->displayText() != q(f.fecha_ing)) fecha_ing->setText(q(f.fecha_ing));
    if (fecha_baja->displayText() != q(f.fecha_baja)) fecha_baja->setText(q(f.fecha_baja));

    const bool open = reg_.fieldsOpen();
    // Disabling the box that has the focus makes Qt move the focus away; FocusKeeper runs no check
    // on leaving a disabled control.
    for (QWidget* w : std::initializer_list<QWidget*>{dni, nombre, profesion, condicion, fecha_ing, fecha_baja})
        w->setEnabled(open);
    const auto b = reg_.buttons();
    for (QPushButton* x : {nuevo, modificar, eliminar, guardar}) x->setVisible(b.editingShown);
    nuevo->setEnabled(b.nuevo);
    buscar->setEnabled(b.buscar);
    modificar->setEnabled(b.modificar);
    eliminar->setEnabled(b.eliminar);
    guardar->setEnabled(b.guardar);
    precargar->setVisible(reg_.preloadShown());
    precargar->setEnabled(reg_.preloadShown());

    using Box = lookups::Registry::Box;
    // Comes last because a box must be enabled to take the focus. Moving from a watched box can
    // run its check and, through act, clear reg_.focus; the switch has read the value by then.
    if (reg_.focus) {
        switch (*reg_.focus) {
        case Box::Dni: dni->setFocus(); break;
        case Box::Nombre: nombre->setFocus(); break;
        case Box::Profesion: profesion->setFocus(); break;
        case Box::Condicion: condicion->setFocus(); break;
        case Box::FechaIng: fecha_ing->setFocus(); break;
        case Box::FechaBaja: fecha_baja->setFocus(); break;
        }
    }
}
