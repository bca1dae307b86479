#include "app/mainwindow.h"

#include <algorithm>

#include <QAction>
#include <QCloseEvent>
#include <QIcon>
#include <QLayout>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScrollArea>
#include <QStatusBar>
#include <QWindow>

#include "app/enter_presses.h"
#include "app/gives_activation_back.h"
#include "app/pictures.h"

namespace {
QString q(const std::string& s) { return QString::fromStdString(s); }
}

MainWindow::MainWindow(const core::Folders& folders, QWidget* parent)
    : QMainWindow(parent), workspace_(new QMdiArea(this)) {
    setObjectName("principal");
    new EnterPresses(this);
    new GivesActivationBack(this);
    setWindowTitle(QString::fromUtf8("Aplicativo VAKO v1.1  ---> 15/06/2016"));
    setFixedSize(800, 680);
    setWindowFlags((windowFlags() | Qt::MSWindowsFixedSizeDialogHint) & ~Qt::WindowMaximizeButtonHint);
    setWindowIcon(app::icon(folders.images, "VAK.ICO"));
    backdrop_ = app::picture(folders.images, "vak.jpg");
    setCentralWidget(workspace_);
    statusBar()->setSizeGripEnabled(false);   // the window cannot be resized
    statusBar()->show();
    // The workspace takes its final size when the window is first laid out.
    workspace_->viewport()->installEventFilter(this);
    // The field given the focus is scrolled into view as the window's own focus moves: with
    // no window manager to make this window active again after a message box, the focus
    // moves without the application's signal, yet the keys reach that field.
    winId();
    connect(windowHandle(), &QWindow::focusObjectChanged, &barsAlive_, [this](QObject* f) { showFocused(f); });
}

void MainWindow::showFocused(QObject* focus) {
    auto* now = qobject_cast<QWidget*>(focus);
    QMdiSubWindow* sub = nullptr;
    for (QWidget* p = now ? now->parentWidget() : nullptr; p && !sub; p = p->parentWidget())
        sub = qobject_cast<QMdiSubWindow*>(p);
    if (!sub || sub->mdiArea() != workspace_) return;
    for (QWidget* p = now->parentWidget(); p != sub; p = p->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(p)) area->ensureWidgetVisible(now);
}

QMdiSubWindow* MainWindow::addInner(QWidget* content, Qt::WindowFlags flags) {
    QMdiSubWindow* sub = workspace_->addSubWindow(content, flags);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    // The frame itself never takes the focus: reached by Tab, it would keep a tab move
    // pending and replay it, a field too far, whenever a check's message box hands the
    // focus back. Scroll areas pass the focus on, so Tab goes round the fields.
    sub->setFocusPolicy(Qt::NoFocus);
    for (QScrollArea* area : content->findChildren<QScrollArea*>()) area->setFocusPolicy(Qt::NoFocus);
    sub->setStyleSheet("QLineEdit:focus, QComboBox:focus, QSpinBox:focus, QPushButton:focus {"
                       " border: 2px solid rgb(0, 90, 200); }");
    if (layout()) layout()->activate();
    fit(sub, true);
    // Dragged or stretched by the user, it stays inside: what lies past the workspace's
    // edge could not be seen or scrolled to. It grows when its content needs more room.
    sub->installEventFilter(this);
    return sub;
}

void MainWindow::fit(QMdiSubWindow* sub, bool centre) {
    const QRect area = workspace_->viewport()->rect();
    const QSize size = sub->sizeHint().expandedTo(sub->minimumSizeHint()).boundedTo(area.size());
    if (sub->size() != size) sub->resize(size);
    if (centre) sub->move(area.center() - QRect(QPoint(), size).center());
    keepInside(sub);
}

void MainWindow::keepInside(QMdiSubWindow* sub) {
    const QRect area = workspace_->viewport()->rect();
    QRect inside(sub->pos(), sub->size().boundedTo(area.size()));
    inside.moveLeft(std::clamp(inside.x(), 0, area.width() - inside.width()));
    inside.moveTop(std::clamp(inside.y(), 0, area.height() - inside.height()));
    if (inside != sub->geometry()) sub->setGeometry(inside);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (auto* sub = qobject_cast<QMdiSubWindow*>(watched)) {
        if (event->type() == QEvent::Move || event->type() == QEvent::Resize) keepInside(sub);
        // Content that asks for more room than it had (lists filled once shown) gets it,
        // around the same centre.
        if (event->type() == QEvent::LayoutRequest) {
            const QSize want = sub->size().expandedTo(sub->sizeHint()).boundedTo(workspace_->viewport()->size());
            if (want != sub->size()) {
                QRect grown(QPoint(), want);
                grown.moveCenter(sub->geometry().center());
                sub->setGeometry(grown);
            }
        }
    }
    if (watched == workspace_->viewport() && event->type() == QEvent::Resize) {
        for (QMdiSubWindow* sub : workspace_->subWindowList()) fit(sub, false);
        // The application's picture fills the workspace behind the inner windows.
        if (!backdrop_.isNull()) {
            const QSize area = workspace_->viewport()->size();
            QPixmap fill = backdrop_.scaled(area, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
            fill = fill.copy((fill.width() - area.width()) / 2, (fill.height() - area.height()) / 2, area.width(),
                             area.height());
            workspace_->setBackground(fill);
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::buildMenu(const shell::Menu& menu) {
    QMenuBar* bar = new QMenuBar(this);
    setMenuBar(bar);
    bars_.clear();
    neverEnabled_.clear();
    std::map<std::string, QMenu*> popups;
    // Sub-popups first, so a bar that opens one can attach it.
    std::function<QMenu*(const std::string&)> build = [&](const std::string& name) -> QMenu* {
        if (popups.count(name)) return popups[name];
        const shell::Popup* p = menu.popup(name);
        auto* m = new QMenu(this);
        m->setObjectName(q(name));
        popups[name] = m;
        if (!p) return m;
        for (const shell::Bar& b : p->bars) {
            QAction* a;
            if (b.separator()) {
                a = m->addSeparator();
            } else if (!b.submenu.empty()) {
                QMenu* sub = build(b.submenu);
                sub->setTitle(q(b.prompt));
                a = m->addMenu(sub);
            } else {
                a = m->addAction(q(b.prompt));
                if (!b.shortcutText.empty()) a->setShortcut(QKeySequence(q(b.shortcutText)));
                std::string action = b.action;
                size_t blank = action.find(' ');
                std::string id = action.substr(0, blank);
                std::string args = blank == std::string::npos ? "" : action.substr(blank + 1);
                bool runnable = !b.neverEnabled && hasHandler(id);
                a->setEnabled(runnable);
                neverEnabled_[a] = !runnable;
                connect(a, &QAction::triggered, this, [this, id, args] {
                    auto it = handlers_.find(id);
                    if (it != handlers_.end()) it->second(args);
                });
            }
            a->setStatusTip(q(b.message));
            bars_[{name, b.number}] = a;
        }
        return m;
    };
    for (const shell::Pad& pad : menu.pads) {
        QMenu* m = build(pad.popup);
        m->setTitle(q(pad.prompt));
        bar->addMenu(m);
    }
    // ALT+A is given to two pads; it opens the first, "Administración".
    std::map<std::string, bool> used;
    for (const shell::Pad& pad : menu.pads) {
        if (used[pad.hotKey]) continue;
        used[pad.hotKey] = true;
        QMenu* m = popups[pad.popup];
        auto* key = new QAction(this);
        key->setShortcut(QKeySequence(q(pad.hotKey)));
        connect(key, &QAction::triggered, this, [bar, m] {
            bar->setActiveAction(m->menuAction());
        });
        addAction(key);
    }
}

QAction* MainWindow::bar(const std::string& popup, int number) const {
    auto it = bars_.find({popup, number});
    return it == bars_.end() ? nullptr : it->second;
}

void MainWindow::setBarEnabled(const std::string& popup, int number, bool on) {
    QAction* a = bar(popup, number);
    if (!a) return;
    if (on && neverEnabled_[a]) return;
    a->setEnabled(on);
}

void MainWindow::barsOffWhile(QObject* window, const std::vector<std::pair<std::string, int>>& bars) {
    for (const auto& [popup, number] : bars) setBarEnabled(popup, number, false);
    connect(window, &QObject::destroyed, &barsAlive_, [this, bars] {
        for (const auto& [popup, number] : bars) setBarEnabled(popup, number, true);
    });
}

void MainWindow::closeEvent(QCloseEvent* e) {
    if (onClose) {
        auto run = std::move(onClose);
        onClose = nullptr;
        run();
    }
    e->accept();
}
