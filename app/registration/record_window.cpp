/*
 * Binds a form's state to Qt widgets, with the field name as the key on both sides. A user event
 * goes to the form through act(), and refresh() then copies the whole form state back into the
 * widgets, so the form holds the truth and the widgets just show it. Checks on leaving a field run
 * through the focus keeper, which is told whether the focus may go. The constructor builds the
 * toolbar and an empty body, the derived window adds its fields, and start() must follow before
 * the window is shown, because it loads the form and fills the lists.
 */
#include "app/registration/record_window.h"

#include <QCheckBox>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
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

#include "app/date_box.h"
#include "app/guard.h"
#include "app/lookups/focus_keeper.h"
#include "app/mainwindow.h"
#include "app/pictures.h"

namespace {

QString q(const char* s) { return QString::fromUtf8(s); }

// Red wins over the shade, so a field marked red loses its section colour until the mark is
// cleared.
QString background(registration::Shade shade, bool red) {
    if (red) return "background-color: rgb(255, 0, 0);";
    switch (shade) {
    case registration::Shade::Green: return "background-color: rgb(187, 255, 187);";
    case registration::Shade::Yellow: return "background-color: rgb(255, 255, 202);";
    case registration::Shade::White: break;
    }
    return "background-color: rgb(255, 255, 255);";
}

// These lists can change with the record, so refresh() compares them each time; the other lists
// are filled once, in fillLists().
const char* const kBlock[] = {"cod_disa", "cod_red", "cod_mred", "renipress"};

// The text a box shows as its form holds it: a masked date box with its blanks.
QString shownText(const QLineEdit* e) { return e->inputMask().isEmpty() ? e->text() : e->displayText(); }

QString digitsOf(const QString& s) {
    QString d;
    for (QChar c : s)
        if (c.isDigit()) d += c;
    return d;
}

// Whether the box already shows the form's text; a date box empty under its mask shows "".
bool shows(const QLineEdit* e, const QString& t) {
    // Under a mask just the digits count: "01-04-2025" and "01042025" are equal, and a mask with
    // blanks equals "". An equal box is not rewritten, which keeps the cursor where the user left
    // it.
    return e->inputMask().isEmpty() ? e->text() == t : digitsOf(e->displayText()) == digitsOf(t);
}

// The width of a box for `chars` characters of its widest kind (digits and capitals),
// with the frame and margins of the style.
int boxWidth(const QLineEdit* e, int chars) {
    const QFontMetrics fm = e->fontMetrics();
    // QLineEdit's size hint is the room for 17 letters x plus its frame and margins; taking the
    // letters away leaves the frame and margins.
    const int frame = e->sizeHint().width() - fm.horizontalAdvance(QLatin1Char('x')) * 17;
    return fm.horizontalAdvance(QString(chars, QLatin1Char('0'))) + frame;
}

}  // namespace

// The keeper exists before any field is added, since watchLeaving() uses it. The toolbar goes into
// the layout before the scroll area because sizeHint() reads it as item 0.
RecordWindow::RecordWindow(core::Context& ctx, std::unique_ptr<registration::RecordForm> form, const char* name,
                           const char* title, QWidget* parent)
    : QWidget(parent), ctx_(ctx), form_(std::move(form)), name_(name) {
    setObjectName(name);
    setWindowTitle(q(title));
    keeper_ = new FocusKeeper(this);
    auto* outer = new QVBoxLayout(this);
    buildToolbar();
    scroll_ = new QScrollArea;
    scroll_->setWidgetResizable(true);
    auto* content = new QWidget;
    body_ = new QGridLayout(content);
    body_->setColumnStretch(6, 1);   // room left over goes to the right, not between the boxes
    scroll_->setWidget(content);
    outer->addWidget(scroll_);
    form_->openFinder = [this] { openFinder(); };
    // Inside the main window the frame around this widget has to close; closing the widget alone
    // would leave the frame open. Without such a parent the widget closes itself.
    form_->closeWindow = [this] {
        if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) sub->close();
        else close();
    };
}

RecordWindow::~RecordWindow() {
    // The children go after the form state: none of their focus moves may reach it.
    delete keeper_;
    keeper_ = nullptr;
    // The child widgets are destroyed by the base class, after form_ is gone. Without this loop a
    // late focus or text event would call into a form that no longer exists.
    for (auto& [name, w] : widgets_) {
        w->removeEventFilter(this);
        w->disconnect(this);
    }
    app::guarded(ctx_, name_, "cerrar las tablas", [this] { form_->unload(); });
}

// An unknown name gives nullptr. The typed getters below also give nullptr when the widget is of
// another kind, so callers must test the result if the window may lack the field.
QWidget* RecordWindow::widget(const std::string& name) const {
    auto it = widgets_.find(name);
    return it == widgets_.end() ? nullptr : it->second;
}
QLineEdit* RecordWindow::line(const std::string& name) const { return qobject_cast<QLineEdit*>(widget(name)); }
QComboBox* RecordWindow::combo(const std::string& name) const { return qobject_cast<QComboBox*>(widget(name)); }
QCheckBox* RecordWindow::check(const std::string& name) const { return qobject_cast<QCheckBox*>(widget(name)); }
QPushButton* RecordWindow::button(const std::string& name) const { return qobject_cast<QPushButton*>(widget(name)); }

// The way from the window's events into the form. Callers give their result variable a value
// beforehand, so it is defined even if the step does not reach its assignment.
void RecordWindow::act(const std::string& operation, const std::function<void()>& step) {
    app::guarded(ctx_, name_, operation, step);
}

void RecordWindow::buildToolbar() {
    auto* bar = new QHBoxLayout;
    using F = registration::RecordForm;
    // A null fn stands for the window's own finder, which each derived window supplies, instead of
    // a method of the form.
    struct Tool { const char* name; const char* caption; const char* picture; void (F::*fn)(); };
    const Tool tools[] = {{"btnNuevo", "Nuevo", "new.bmp", &F::nuevo},
                          {"btnModificar", "Modificar", "edit.bmp", &F::modificar},
                          {"btnEliminar", "Eliminar", "delete.bmp", &F::eliminar},
                          {"btnGuardar", "Guardar", "save.bmp", &F::guardar},
                          {"btnBuscar", "Buscar", "find.bmp", nullptr},
                          {"btnSalir", "Salir", "cerrar.bmp", &F::salir}};
    for (const Tool& t : tools) {
        QPushButton* b = addButton(t.name, q(t.caption));
        b->setIcon(app::icon(ctx_.folders.images, t.picture));
        if (std::string(t.name) == "btnNuevo") b->setToolTip(q(t.caption));
        bar->addWidget(b);
        // Copied because the tools array is gone by the time the button is clicked.
        auto fn = t.fn;
        std::string op = t.caption;
        connect(b, &QPushButton::clicked, this, [this, fn, op] {
            act(op, [&] {
                if (fn) ((*form_).*fn)();
                else openFinder();
            });
            refresh();
        });
    }
    bar->addStretch();
    static_cast<QVBoxLayout*>(layout())->addLayout(bar);
}

QLineEdit* RecordWindow::addLine(const std::string& name, int maxLength, bool display) {
    auto* e = new QLineEdit;
    e->setObjectName(QString::fromStdString(name));
    e->setMaxLength(maxLength);
    // Boxes as wide as what they hold (long texts capped), so the form fits the main window.
    const int chars = display ? std::min(maxLength, 30) : std::min(maxLength, 20);
    // With maxLength 8 both limits are 8 characters, so the width is fixed. With 60 an entry box
    // gets at most 20 characters, a display box 30, and both may shrink to 40 pixels.
    e->setMaximumWidth(boxWidth(e, chars));
    // A code box shows every digit it takes.
    e->setMinimumWidth(maxLength <= 11 ? e->maximumWidth() : std::min(e->maximumWidth(), 40));
    widgets_[name] = e;
    // A display box is registered, so refresh() fills it, but it returns before the wiring: it
    // takes no focus and sends the form nothing.
    if (display) {
        e->setReadOnly(true);
        e->setFocusPolicy(Qt::NoFocus);
        return e;
    }
    e->installEventFilter(this);
    // The form may change what was typed, so refresh() writes its version back. setText does not
    // emit textEdited, so this does not loop.
    connect(e, &QLineEdit::textEdited, this, [this, name, e] {
        const QString t = shownText(e);
        const int pos = e->cursorPosition();
        act("escribir " + name, [&] { form_->type(name, t.toStdString()); });
        refresh();
        // A filter that adds characters (the colon of an hour) moves the cursor past them.
        const int moved = pos + static_cast<int>(shownText(e).size() - t.size());
        // If the form turns "123" into "12:3" with the cursor at 3, the text grew by one and the
        // cursor goes to 4. The clamp covers a form that shortened the text.
        e->setCursorPosition(std::clamp(moved, 0, static_cast<int>(e->text().size())));
    });
    connect(e, &QLineEdit::returnPressed, this, [this, name] {
        bool keep = false;
        act("validar " + name, [&] { keep = form_->enter(name); });
        refresh();
        // The form can keep the focus here, or refresh() may already have moved it where the form
        // asked. Enter steps on just when neither happened.
        if (!keep && focusWidget() == widget(name)) focusNextChild();
    });
    watchLeaving(e, name);
    return e;
}

QLineEdit* RecordWindow::addDate(const std::string& name) {
    QLineEdit* e = addLine(name, 10);
    makeDateBox(e, true);
    return e;
}

QComboBox* RecordWindow::addCombo(const std::string& name) {
    auto* c = new QComboBox;
    c->setObjectName(QString::fromStdString(name));
    c->setEditable(false);
    // The wheel over a list scrolls the form; only a list with the focus takes it.
    c->setFocusPolicy(Qt::StrongFocus);
    // A closed list is as wide as its longest item, so the chosen one shows whole; the
    // layouts give the long ones a row of their own.
    c->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    widgets_[name] = c;
    c->installEventFilter(this);
    // activated comes from the user's choice, not from setCurrentIndex, so refresh() cannot
    // trigger it. The form receives the item's code, not the text shown.
    connect(c, &QComboBox::activated, this, [this, name, c](int i) {
        act("elegir " + name, [&] { form_->choose(name, c->itemData(i).toString().toStdString()); });
        refresh();
    });
    watchLeaving(c, name);
    return c;
}

QCheckBox* RecordWindow::addCheck(const std::string& name, const QString& caption) {
    auto* c = new QCheckBox(caption);
    c->setObjectName(QString::fromStdString(name));
    widgets_[name] = c;
    c->installEventFilter(this);
    // A tick is stored as the text "1" or "0", which refresh() reads back. Unlike lines and lists,
    // a check box has no check on leaving.
    connect(c, &QCheckBox::clicked, this, [this, name](bool on) {
        act("marcar " + name, [&] { form_->choose(name, on ? "1" : "0"); });
        refresh();
    });
    return c;
}

// The form answers whether to keep the focus and the keeper wants to know whether it may go, hence
// the negation. The refresh comes first, so the box shows the result of the check before the focus
// is settled.
void RecordWindow::watchLeaving(QWidget* w, const std::string& name) {
    keeper_->watch(w, [this, name] {
        bool keep = false;
        act("validar " + name, [&] { keep = form_->leave(name); });
        refresh();
        return !keep;
    });
}

QPushButton* RecordWindow::addButton(const std::string& name, const QString& caption) {
    auto* b = new QPushButton(caption);
    b->setObjectName(QString::fromStdString(name));
    b->setFocusPolicy(Qt::NoFocus);   // a click never runs the check of the field being left
    widgets_[name] = b;
    return b;
}

QPushButton* RecordWindow::lookupButton(const std::string& field) {
    // The button is a field of its own to the form: for "ups" it is "bus_ups", and refresh()
    // enables and shows it by that name.
    QPushButton* b = addButton("bus_" + field, "...");
    b->setFixedWidth(28);
    connect(b, &QPushButton::clicked, this, [this, field] {
        act("buscar " + field, [&] { form_->lookup(field); });
        refresh();
    });
    return b;
}

QLabel* RecordWindow::label(const char* text, int row, int column, int span) {
    auto* l = new QLabel(q(text));
    if (span == 1) {
        l->setWordWrap(true);
        l->setMaximumWidth(140);
    }
    body_->addWidget(l, row, column, 1, span);
    return l;
}

QWidget* RecordWindow::inRow(std::initializer_list<QWidget*> parts) {
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    for (QWidget* p : parts) h->addWidget(p);
    h->addStretch();
    return row;
}

// The span of -1 runs to the last column of the grid. The left alignment keeps the control at its
// own width instead of stretching it.
void RecordWindow::addWide(QWidget* w, int row) { body_->addWidget(w, row, 1, 1, -1, Qt::AlignLeft); }

// Takes four rows: called with 3, it fills rows 3 to 6 and returns 7.
int RecordWindow::addEstablishmentBlock(int row) {
    label("Ambito Sanitario", row, 0);
    addWide(inRow({addCombo("ambito"), new QLabel(q("DISA")), addCombo("cod_disa")}), row++);
    label("Red", row, 0);
    addWide(addCombo("cod_red"), row++);
    label("Microred", row, 0);
    addWide(addCombo("cod_mred"), row++);
    label("Establecimiento", row, 0);
    addWide(addCombo("renipress"), row++);
    return row;
}

void RecordWindow::fillLists() {
    for (auto& [name, w] : widgets_) {
        auto* c = qobject_cast<QComboBox*>(w);
        if (!c) continue;
        c->clear();
        for (const registration::ListItem& i : form_->items(name))
            c->addItem(QString::fromStdString(i.shown), QString::fromStdString(i.code));
        // A combo box selects the first item added to it. Going back to -1 keeps a list from
        // showing a code the form does not hold.
        c->setCurrentIndex(-1);
        fitList(c);
    }
}

void RecordWindow::fitList(QComboBox* c) {
    // The closed list never gets less room than its longest item; the drop-down shows
    // every item whole.
    c->setMinimumWidth(c->sizeHint().width());
    int widest = 0;
    for (int i = 0; i < c->count(); ++i) widest = std::max(widest, c->fontMetrics().horizontalAdvance(c->itemText(i)));
    // The drop-down needs room for the scroll bar beside the widest text, otherwise the end of
    // that text would be cut off.
    c->view()->setMinimumWidth(widest + c->view()->verticalScrollBar()->sizeHint().width() + 16);
}

// The lists can be filled once the form has started, and refresh() needs them filled to find each
// code. After false the caller must discard the window.
bool RecordWindow::start() {
    bool ok = false;
    act("abrir el formulario", [&] { ok = form_->start(); });
    if (!ok) return false;
    fillLists();
    refresh();
    return true;
}

// Copies the form's state into the widgets. Changing a widget can move the focus and lead back
// here, so syncing_ turns the inner call away and keeps the form from hearing of those moves.
void RecordWindow::refresh() {
    if (syncing_) return;
    syncing_ = true;
    // The establishment block's lists follow the record shown.
    for (const char* box : kBlock) {
        QComboBox* c = combo(box);
        if (!c) continue;
        const auto& items = form_->items(box);
        // Lists are compared by length and codes, in order. An unchanged list is left alone, so it
        // is not rebuilt after every keystroke.
        bool same = c->count() == static_cast<int>(items.size());
        for (int i = 0; same && i < c->count(); ++i) same = c->itemData(i).toString().toStdString() == items[i].code;
        if (same) continue;
        QSignalBlocker b(c);
        c->clear();
        for (const auto& i : items) c->addItem(QString::fromStdString(i.shown), QString::fromStdString(i.code));
        fitList(c);
    }
    for (const auto& [name, f] : form_->fields()) {
        QWidget* w = widget(name);
        if (!w) continue;
        // Blocks the widget's own signals while the state is written, so the form's values do not
        // come back as user input.
        QSignalBlocker b(w);
        if (auto* e = qobject_cast<QLineEdit*>(w)) {
            const QString t = QString::fromStdString(f.text);
            if (!shows(e, t)) {
                e->setText(t);
                // What the program writes is read from its start.
                if (!e->hasFocus()) e->setCursorPosition(0);
            }
            // Display boxes stay enabled whatever the form says; their text would be greyed
            // otherwise.
            e->setEnabled(f.enabled || e->isReadOnly());
            e->setStyleSheet(background(form_->shade(name), f.red));
        } else if (auto* c = qobject_cast<QComboBox*>(w)) {
            // An empty text means no choice, even if an item has an empty code. A code that is not
            // in the list gives -1 from findData, and the list shows nothing.
            c->setCurrentIndex(f.text.empty() ? -1 : c->findData(QString::fromStdString(f.text)));
            c->setEnabled(f.enabled);
            c->setStyleSheet(f.red ? background(registration::Shade::White, true) : QString());
        } else if (auto* k = qobject_cast<QCheckBox*>(w)) {
            k->setChecked(f.text == "1");
            k->setEnabled(f.enabled);
        } else if (auto* p = qobject_cast<QPushButton*>(w)) {
            p->setEnabled(f.enabled);
            p->setVisible(f.visible);
        }
    }
    // Comes after the loop because it replaces the style the loop gave this list.
    if (QComboBox* a = combo("ambito")) a->setStyleSheet(form_->browseOnly() ? "color: red;" : "color: black;");
    showMore();
    // The guard is dropped before the focus moves: that move sets off the check of the field being
    // left and the entry into the new one, and both must reach the form.
    syncing_ = false;
    const std::string focus = form_->takeFocus();
    // The request is taken from the form even if it cannot be met; a missing, disabled or hidden
    // widget is passed over. The loop above has already applied the enabled states, so a field
    // enabled in this same refresh can get the focus.
    if (QWidget* w = focus.empty() ? nullptr : widget(focus); w && w->isEnabled() && w->isVisible())
        keeper_ ? keeper_->moveTo(w) : w->setFocus(Qt::OtherFocusReason);
}

QSize RecordWindow::sizeHint() const {
    // The whole form unscrolled; the main window cuts it down to what fits.
    const QSize content = scroll_->widget()->sizeHint();
    const int bar = scroll_->verticalScrollBar()->sizeHint().width();
    const QMargins m = layout()->contentsMargins();
    const int toolbar = layout()->itemAt(0)->sizeHint().height() + layout()->spacing();
    return {content.width() + bar + 2 * scroll_->frameWidth() + m.left() + m.right(),
            toolbar + content.height() + 2 * scroll_->frameWidth() + m.top() + m.bottom()};
}

bool RecordWindow::eventFilter(QObject* watched, QEvent* event) {
    // The event is sent on to the scroll bar and used up here, so the list keeps its choice while
    // the form scrolls.
    if (event->type() == QEvent::Wheel && qobject_cast<QComboBox*>(watched) &&
        !static_cast<QWidget*>(watched)->hasFocus()) {
        QCoreApplication::sendEvent(scroll_->verticalScrollBar(), event);
        return true;
    }
    // Focus that the keeper puts back, or that moves during a refresh, is not an arrival by the
    // user, so the form is not told.
    if (event->type() == QEvent::FocusIn && !(keeper_ && keeper_->restoring()) && !syncing_) {
        const std::string name = watched->objectName().toStdString();
        if (form_->watchesFocus(name)) {
            act("entrar " + name, [&] { form_->focusIn(name); });
            // Waits until the focus change is over, because refresh() may move the focus again.
            // With this as context the timer is dropped if the window is destroyed first.
            QTimer::singleShot(0, this, [this] { refresh(); });
        }
    }
    if (event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        const std::string name = watched->objectName().toStdString();
        if (k->key() == Qt::Key_Tab && form_->ignoresTab(name)) return true;
        // A list has no returnPressed signal, so Enter moves on from here. Its check still runs,
        // through the keeper, as the focus leaves.
        if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && qobject_cast<QComboBox*>(watched)) {
            focusNextChild();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

QMdiSubWindow* openRecordWindow(core::Context& ctx, MainWindow& main, const char* name,
                                const std::function<RecordWindow*()>& make) {
    // A window already open is found by its object name and returned as it is; make() is not
    // called again.
    for (QMdiSubWindow* s : main.workspace()->subWindowList())
        if (s->widget() && s->widget()->objectName() == name) return s;
    RecordWindow* form = make();
    main.barsOffWhile(form, {{"hospitalizacion", 1}, {"emergencia", 1}});
    // The form starts before it is put into the main window, so a refused one is never shown. It
    // was not yet added there, so it is deleted here.
    if (!form->start()) {
        delete form;
        return nullptr;
    }
    QMdiSubWindow* sub = main.addInner(form);
    sub->setWindowIcon(app::icon(ctx.folders.images, "almacen.ico"));
    sub->show();
    return sub;
}
