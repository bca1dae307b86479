/*
 * Builds the program's small windows: two pictures that close by timer, the login, the password
 * change and a full-screen backdrop. The login and password dialogs hand their text to the shell
 * functions under app::guarded and let the result decide whether they close or which box gets the
 * focus. Both use the same upper-case box, so a password set in one can be typed in the other.
 */
#include "app/shell/small_windows.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "app/guard.h"
#include "app/pictures.h"

namespace {

// The label takes the file name as its object name, for instance "splash.png", so it can be found
// by that name. The parent owns it.
QLabel* picture(const core::Folders& folders, const std::string& file, QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromStdString(file));
    l->setPixmap(app::picture(folders.images, file));
    return l;
}

}  // namespace

// Limits the length and turns typed text into capitals. It listens to textEdited, which setText
// does not send, so the correction cannot call itself.
void makeUpperCaseBox(QLineEdit* box, int max) {
    box->setMaxLength(max);
    QObject::connect(box, &QLineEdit::textEdited, box, [box](const QString& t) {
        QString u = t.toUpper();
        if (u != t) {
            // setText puts the cursor at the end, so its place is kept: typing x after the B of
            // "ABCD" gives "ABxCD" with the cursor at 3, and it stays at 3 instead of jumping to
            // 5.
            int pos = box->cursorPosition();
            box->setText(u);
            box->setCursorPosition(pos);
        }
    });
}

splash::splash(const core::Folders& folders, QWidget* parent) : QDialog(parent, Qt::FramelessWindowHint) {
    setObjectName("splash");
    auto* l = new QVBoxLayout(this);
    l->addWidget(picture(folders, "splash.png", this));
    l->addWidget(new QLabel("ver.3.0 -  2016", this));
    // The time counts from construction, not from showing, and the timer fires only once an event
    // loop is running.
    QTimer::singleShot(150, this, &QDialog::accept);
}

login::login(core::Context& ctx, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), ctx_(ctx) {
    setObjectName("login");
    setWindowTitle("Registro de Acceso");
    auto* l = new QVBoxLayout(this);
    l->addWidget(picture(ctx.folders, "login.png", this));
    auto* form = new QFormLayout;
    name_ = new QLineEdit(this);
    name_->setObjectName("usuario");
    password_ = new QLineEdit(this);
    password_->setObjectName("contrasena");
    password_->setEchoMode(QLineEdit::Password);
    makeUpperCaseBox(name_, 12);
    makeUpperCaseBox(password_, 12);
    form->addRow("Usuario:", name_);
    form->addRow(QString::fromUtf8("Contraseña:"), password_);
    l->addLayout(form);
    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton("Aceptar", this);
    auto* cancel = new QPushButton("Cancelar", this);
    ok->setObjectName("aceptar");
    cancel->setObjectName("cancelar");
    ok->setDefault(true);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    l->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &login::aceptar);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Enter in the name goes on to the password; only there does it press "Aceptar".
    name_->installEventFilter(this);
    // Each box is its own connection's context: the dialog's members are gone before its
    // children, whose destruction still moves the focus.
    for (QLineEdit* box : {name_, password_})
        connect(qApp, &QApplication::focusChanged, box, [box](QWidget*, QWidget* now) {
            // Put off until the current event is done: a mouse click gives the focus first and
            // then places the cursor, which would undo a selection made right away.
            if (now == box) QTimer::singleShot(0, box, &QLineEdit::selectAll);
        });
}

void login::aceptar() {
    // Reset on every try, so a check that breaks off counts as refused and no earlier outcome
    // survives.
    outcome_ = shell::LoginOutcome::Refused;
    app::guarded(ctx_, "login", "validar el usuario", [this] {
        outcome_ = shell::login(ctx_, name_->text().toStdString(), password_->text().toStdString());
    });
    // Any outcome other than Refused closes the dialog as accepted, so the caller has to look at
    // the outcome and not just at the dialog's result.
    if (outcome_ == shell::LoginOutcome::Refused) {
        name_->setFocus();
        return;
    }
    accept();
}

bool login::eventFilter(QObject* watched, QEvent* event) {
    if (watched == name_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            password_->setFocus(Qt::TabFocusReason);
            // Swallows the key; otherwise the line edit would pass it on to the dialog, which
            // would press its default button with the password still empty. Key_Enter is the one
            // on the number pad.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void login::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    QDialog::keyPressEvent(e);
}

usuario::usuario(core::Context& ctx, QWidget* parent) : QDialog(parent), ctx_(ctx) {
    setObjectName("usuario");
    setWindowTitle(QString::fromUtf8("Cambio de Contraseña"));
    setWindowIcon(app::icon(ctx.folders.images, "user.ico"));
    auto* l = new QVBoxLayout(this);
    l->addWidget(picture(ctx.folders, "usuario.jpg", this));
    auto* form = new QFormLayout;
    userBox = new QLineEdit(this);
    userBox->setReadOnly(true);
    currentBox = new QLineEdit(this);
    freshBox = new QLineEdit(this);
    repeatBox = new QLineEdit(this);
    // The limit of 12 and the capitals match those of the login's password box. A longer or
    // mixed-case password accepted here could not be entered there.
    for (QLineEdit* b : {currentBox, freshBox, repeatBox}) {
        b->setEchoMode(QLineEdit::Password);
        makeUpperCaseBox(b, 12);
    }
    form->addRow("Usuario:", userBox);
    form->addRow(QString::fromUtf8("Contraseña actual"), currentBox);
    form->addRow(QString::fromUtf8("Nueva Contraseña"), freshBox);
    form->addRow(QString::fromUtf8("Repita Nueva Contraseña"), repeatBox);
    l->addLayout(form);
    auto* buttons = new QHBoxLayout;
    auto* save = new QPushButton("Grabar", this);
    auto* out = new QPushButton("Salir", this);
    buttons->addWidget(save);
    buttons->addWidget(out);
    l->addLayout(buttons);
    connect(save, &QPushButton::clicked, this, &usuario::grabar);
    connect(out, &QPushButton::clicked, this, &QDialog::reject);
    userBox->setText(QString::fromStdString(ctx.session.g_usuario));
}

bool usuario::event(QEvent* e) {
    // The session's user is read again at each activation, so the box follows a change made while
    // the dialog was open.
    if (e->type() == QEvent::WindowActivate) userBox->setText(QString::fromStdString(ctx_.session.g_usuario));
    return QDialog::event(e);
}

void usuario::grabar() {
    // Starts as Ignored, so a change that breaks off leaves the dialog open with all boxes as
    // typed.
    auto result = shell::PasswordChange::Ignored;
    app::guarded(ctx_, "usuario", "cambiar la contraseña", [&] {
        result = shell::changePassword(ctx_, currentBox->text().toStdString(), freshBox->text().toStdString(),
                                       repeatBox->text().toStdString());
    });
    // Only the boxes at fault are emptied: a mismatch keeps the current password, and a wrong
    // current one keeps both entries of the new one. Just a completed change closes the dialog.
    switch (result) {
    case shell::PasswordChange::Mismatch:
        freshBox->clear();
        repeatBox->clear();
        freshBox->setFocus();
        break;
    case shell::PasswordChange::WrongCurrent:
        currentBox->clear();
        currentBox->setFocus();
        break;
    case shell::PasswordChange::Changed: accept(); break;
    case shell::PasswordChange::Ignored: break;
    }
}

acerca::acerca(const core::Folders& folders, QWidget* parent)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::Dialog) {
    setObjectName("acerca");
    auto* l = new QVBoxLayout(this);
    for (const char* t : {"Registro de  Egresos - VAK v3.0", "(Hospitalización y Emergencia)", "DORVA", "TRUV"}) {
        auto* label = new QLabel(QString::fromUtf8(t), this);
        label->setAlignment(Qt::AlignCenter);
        l->addWidget(label);
    }
    auto* pics = new QHBoxLayout;
    pics->addWidget(picture(folders, "logotruv.gif", this));
    pics->addWidget(picture(folders, "logodorva.gif", this));
    l->addLayout(pics);
    QTimer::singleShot(2500, this, &QDialog::accept);
}

// Does not call the base class, whose handler would close the dialog on Escape.
void acerca::keyPressEvent(QKeyEvent* e) {
    // It closes only by its timer.
    e->ignore();
}

vak_app::vak_app(const core::Folders& folders, QWidget* parent)
    : QWidget(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnBottomHint) {
    setObjectName("vak_app");
    auto* l = new QVBoxLayout(this);
    // Without margins the picture reaches the window's edges and no border shows around it.
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(picture(folders, "vak.jpg", this));
    setWindowState(Qt::WindowMaximized);
}

void vak_app::closeEvent(QCloseEvent* e) {
    // Runs before the base class handles the event, while the window still exists in full. Nothing
    // it returns is used, so it cannot hold back the closing that way.
    if (onClose) onClose();
    QWidget::closeEvent(e);
}
