/*
 * Lets the user choose one of nine age-group sets, rename some of them and open the band grid of
 * each. The state lives in sets_: clicks and typed names go to it first, then refresh() redraws
 * the check boxes from its answers. A name is typed in a line edit that takes the place of its
 * check box, and the event filter starts and ends that typing. done() enters a name still being
 * typed before it closes the sets.
 */
#include "app/reports/hetareox.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "app/guard.h"
#include "app/reports/hetareo.h"
#include "app/shell/small_windows.h"

namespace {
QString q(const std::string& s) { return QString::fromStdString(s); }
}

hetareox::hetareox(core::Context& ctx, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), ctx_(ctx), sets_(ctx.session.vm) {
    setObjectName("hetareox");
    setWindowTitle(QString::fromUtf8("Grupos Etáreos"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QString::fromUtf8("Definición de los Grupos Etáreos Personalizados"), this));
    auto* g = new QGridLayout;
    g->addWidget(new QLabel("Aplicar", this), 0, 0);
    g->addWidget(new QLabel("Rangos", this), 0, 1);
    g->setColumnStretch(0, 1);
    for (int n = 1; n <= 9; ++n) {
        // References to the array slots, so that the new widgets land in the members. Sets are
        // numbered from 1 and slots from 0: set 3 sits in box[2].
        QCheckBox*& b = box[n - 1];
        b = new QCheckBox(this);
        b->setObjectName(QString("check%1").arg(n));
        b->installEventFilter(this);
        // clicked, unlike toggled, is not emitted by setChecked, so the redraw in refresh() does
        // not call this handler again.
        connect(b, &QCheckBox::clicked, this, [this, n] {
            sets_.click(n);
            refresh();
        });
        QLineEdit*& e = name[n - 1];
        e = new QLineEdit(this);
        e->setObjectName(QString("name%1").arg(n));
        makeUpperCaseBox(e, 50);
        e->hide();
        e->installEventFilter(this);
        QPushButton*& r = bands[n - 1];
        r = new QPushButton("...", this);
        r->setObjectName(QString("rangos%1").arg(n));
        r->setToolTip(QString::fromUtf8("Editar los rangos para el grupo etáreo"));
        r->setAutoDefault(false);
        r->setFixedWidth(28);
        connect(r, &QPushButton::clicked, this, [this, n] {
            app::guarded(ctx_, "hetareo", "abrir los rangos del grupo etáreo", [&] {
                // The grid lives on the stack for the length of its modal exec(), and its argument
                // is worked out at the click, not when the button is built.
                hetareo grid(ctx_, sets_.bandsArgument(n), this);
                grid.exec();
            });
        });
        g->addWidget(b, n, 0);
        // Shares the cell of the check box; hiding one while the other shows makes the swap happen
        // in place.
        g->addWidget(e, n, 0);
        g->addWidget(r, n, 1);
    }
    layout->addLayout(g);
    layout->addWidget(new QLabel(QString::fromUtf8("El Grupo Etareo con el check, es el que se aplicará en los Reportes."), this));
    cerrar = new QPushButton("Cerrar", this);
    cerrar->setObjectName("cerrar");
    cerrar->setAutoDefault(false);
    connect(cerrar, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(cerrar, 0, Qt::AlignRight);
    refresh();
    adjustSize();
    // Comes after adjustSize() because it needs the final size. A 400 by 300 dialog on a free area
    // of 1920 by 1040 at the origin goes to 959 - 199 = 760 and 519 - 149 = 370.
    if (QScreen* s = QGuiApplication::primaryScreen()) move(s->availableGeometry().center() - rect().center());
}

void hetareox::refresh() {
    for (int n = 1; n <= 9; ++n) {
        QCheckBox* b = box[n - 1];
        b->setText(q(sets_.caption(n)));
        // Overrides the state the check box gave itself on the click, so the ticks follow sets_.
        b->setChecked(sets_.ticked(n));
        QFont f = b->font();
        f.setBold(sets_.bold(n));
        b->setFont(f);
    }
}

void hetareox::leaveName(int n) {
    QLineEdit* e = name[n - 1];
    // A hidden field has no name to enter, so repeated calls do nothing. This lets done() call it
    // for all nine sets.
    if (!e->isVisible()) return;
    sets_.leaveName(n, e->text().toStdString());
    e->hide();
    box[n - 1]->show();
    refresh();
}

bool hetareox::eventFilter(QObject* watched, QEvent* event) {
    for (int n = 1; n <= 9; ++n) {
        if (watched == box[n - 1] && event->type() == QEvent::MouseButtonDblClick) {
            // Returning true swallows the double-click, so a set that can't be renamed does not
            // take it as another press. The first click of the pair has already run the click
            // handler.
            if (!sets_.named(n)) return true;
            QLineEdit* e = name[n - 1];
            e->setText(q(sets_.nameBox(n)));
            box[n - 1]->hide();
            e->show();
            e->setFocus();
            e->selectAll();
            return true;
        }
        if (watched == name[n - 1]) {
            // Does not return here: the line edit still needs the event for its own focus
            // handling.
            if (event->type() == QEvent::FocusOut) leaveName(n);
            if (event->type() == QEvent::KeyPress) {
                int key = static_cast<QKeyEvent*>(event)->key();
                if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                    leaveName(n);
                    box[n - 1]->setFocus();
                    // Keeps Enter from reaching the dialog, where QDialog looks for a default
                    // button to press.
                    return true;
                }
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void hetareox::done(int r) {
    // Esc, "Cerrar" and the frame all come here; a name being typed counts.
    if (!closed_) {
        // Set before the work, so a further call to done() skips it.
        closed_ = true;
        // Must run before QDialog::done() hides the dialog, since leaveName() ignores fields that
        // are not visible, and before close(), so that the sets already hold the last name.
        for (int n = 1; n <= 9; ++n) leaveName(n);
        app::guarded(ctx_, "hetareox", "cerrar los grupos etáreos", [&] { sets_.close(ctx_.tables); });
    }
    QDialog::done(r);
}
