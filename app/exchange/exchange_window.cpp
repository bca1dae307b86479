/*
 * Ties the controls of an exchange window to its exchange::Frame, which holds the state and
 * decides what is enabled. User input goes to the frame, and refresh() copies the frame back to
 * the controls, with syncing_ keeping that copy from counting as input. openExchangeWindow() sets
 * the callbacks, calls start() and only then hands the window to the main window. act() performs
 * the window's own run under a BusyRun and refreshes afterwards. Closing the window and destroying
 * it both close the frame.
 */
#include "app/exchange/exchange_window.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/busy_run.h"
#include "app/guard.h"
#include "app/lookups/focus_keeper.h"
#include "app/mainwindow.h"
#include "app/pictures.h"
#include "app/shell/choice_box.h"
#include "app/shell/folder_box.h"

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// A picture file of the images folder, found without regard to letter case.
// The names of the windows built on the frame: they hold no table between their runs.
bool isExchangeWindow(const QString& name) {
    // The constructor takes each window's object name from these same parameters, so a new kind of
    // exchange window has to be added to this list, or othersOpen will count it as a holder of
    // tables.
    for (const exchange::FrameParams* p :
         {&exchange::sendParams(), &exchange::receptionParams(), &exchange::qualityParams(), &exchange::importParams()})
        if (name == q(p->name)) return true;
    return false;
}

}  // namespace

ExchangeWindow::ExchangeWindow(core::Context& ctx, const exchange::FrameParams& params, QWidget* parent)
    : QWidget(parent), ctx_(ctx), frame_(ctx, params) {
    setObjectName(q(params.name));
    setWindowTitle(q(params.caption));
    keeper_ = new FocusKeeper(this);
    auto* layout = new QVBoxLayout(this);

    auto* top = new QHBoxLayout;
    auto* config = new QFormLayout;
    level = new QComboBox(this);
    disa = new QComboBox(this);
    red = new QComboBox(this);
    micro = new QComboBox(this);
    estab = new QComboBox(this);
    const std::pair<const char*, QComboBox*> rows[] = {
        {"Ambito Sanitario", level}, {"DISA", disa}, {"Red", red}, {"Microred", micro}, {"Establecimiento", estab}};
    for (const auto& [caption, box] : rows) {
        box->setObjectName(caption);
        // Each list as wide as its longest item, so the chosen one shows whole.
        box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        // These boxes are for reading only: refresh() fills them and does not enable them.
        box->setEnabled(false);
        config->addRow(QString::fromUtf8(caption), box);
    }
    top->addLayout(config, 1);
    picture = new QLabel(this);
    picture->setFixedSize(120, 120);
    picture->setScaledContents(true);
    if (!params.picture.empty()) picture->setPixmap(app::picture(ctx.folders.images, params.picture));
    top->addWidget(picture, 0, Qt::AlignTop);
    layout->addLayout(top);

    auto* period = new QGroupBox("Periodo de Proceso", this);
    auto* p = new QHBoxLayout(period);
    year = new QSpinBox(period);
    year->setObjectName("year");
    year->setRange(2015, 2050);
    year->setSingleStep(1);
    month = new QComboBox(period);
    month->setObjectName("month");
    month->setEditable(false);
    for (const std::string& m : exchange::Frame::monthRows()) month->addItem(QString::fromUtf8(m.c_str()));
    // Index -1 means no month chosen, so the list starts empty instead of on its first month.
    month->setCurrentIndex(-1);
    p->addWidget(new QLabel(QString::fromUtf8("Año"), period));
    p->addWidget(year);
    p->addWidget(new QLabel("Mes", period));
    p->addWidget(month, 1);
    layout->addWidget(period);

    auto* folders = new QGroupBox("Carpeta de Archivos", this);
    auto* g = new QGridLayout(folders);
    dischargeFolder = new QLineEdit(folders);
    emergencyFolder = new QLineEdit(folders);
    g->addWidget(new QLabel(q(params.dischargeLabel), folders), 0, 0);
    g->addWidget(dischargeFolder, 0, 1);
    g->addWidget(new QLabel("Emergencias:", folders), 1, 0);
    g->addWidget(emergencyFolder, 1, 1);
    for (QLineEdit* e : {dischargeFolder, emergencyFolder}) e->setEnabled(false);
    layout->addWidget(folders);

    // Empty unless a derived window fills it through extraArea(); its place in the layout is fixed
    // here, between the folders and the buttons.
    extra_ = new QVBoxLayout;
    layout->addLayout(extra_);

    auto* buttons = new QHBoxLayout;
    action = new QPushButton(q(params.action), this);
    action->setObjectName("action");
    salir = new QPushButton("Salir", this);
    salir->setObjectName("salir");
    action->setIcon(app::icon(ctx.folders.images, "find.bmp"));
    salir->setIcon(app::icon(ctx.folders.images, "cerrar.bmp"));
    buttons->addStretch();
    buttons->addWidget(action);
    buttons->addWidget(salir);
    layout->addLayout(buttons);
    setTabOrder(year, month);
    setTabOrder(month, action);
    setTabOrder(action, salir);

    // valueChanged also fires when refresh() sets the year; syncing_ keeps that from going back to
    // the frame as a user's change.
    connect(year, QOverload<int>::of(&QSpinBox::valueChanged), this, [this](int v) {
        if (!syncing_) frame_.setYear(v);
    });
    // activated fires for a user's choice but not for setCurrentIndex(), so the refresh() below
    // does not bring control back here.
    connect(month, QOverload<int>::of(&QComboBox::activated), this, [this](int i) {
        frame_.chooseMonth(i);
        refresh();
    });
    keeper_->watch(month, [this] { return frame_.leaveMonth(); });
    keeper_->setFree(salir);
    connect(action, &QPushButton::clicked, this, [this] { act(); });
    // Inside the main window the surrounding sub-window has to close; closing just this widget
    // would leave its empty frame behind.
    connect(salir, &QPushButton::clicked, this, [this] {
        if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) sub->close();
        else close();
    });
}

// The keeper goes first, as its month callback uses frame_. The frame may already have been closed
// by closeEvent() or a failed start(), so its close() has to bear repeated calls.
ExchangeWindow::~ExchangeWindow() {
    delete keeper_;
    keeper_ = nullptr;
    frame_.close();
}

bool ExchangeWindow::start() {
    // Stays false both when open() refuses and when it does not get as far as returning; either
    // way the frame is closed again.
    bool opened = false;
    app::guarded(ctx_, frame_.params().name, "abrir la ventana", [&] { opened = frame_.open(); });
    if (!opened) {
        frame_.close();
        return false;
    }
    refresh();
    return true;
}

void ExchangeWindow::refresh() {
    syncing_ = true;
    fillChoices(level, frame_.levels, frame_.level);
    fillChoices(disa, frame_.disas, frame_.disa);
    fillChoices(red, frame_.reds, frame_.red);
    fillChoices(micro, frame_.micros, frame_.micro);
    fillChoices(estab, frame_.estabs, frame_.estab);
    // Sets off valueChanged at once if the year differs, so syncing_ must already be true here.
    year->setValue(frame_.year);
    {
        QSignalBlocker block(month);
        month->setCurrentIndex(frame_.month);
    }
    // The folders as used on disk; the configuration keeps its own text.
    showFolder(dischargeFolder, exchange::localFolder(frame_.dischargeFolder, ctx_.folders));
    showFolder(emergencyFolder, exchange::localFolder(frame_.emergencyFolder, ctx_.folders));
    // Must follow any BusyRun, whose destructor puts back the enabled states it found at its
    // start.
    year->setEnabled(frame_.enabled.year);
    month->setEnabled(frame_.enabled.month);
    action->setEnabled(frame_.enabled.action);
    syncing_ = false;
}

void ExchangeWindow::act() {
    frame_.setYear(year->value());
    if (run) {
        // The BusyRun ends with this block, before refresh(). If it lasted longer, its destructor
        // would turn action on again after a run for which the frame has switched it off.
        const BusyRun busy(this, {action, salir});
        app::guarded(ctx_, frame_.params().name, frame_.params().action, [this] { run(frame_); });
    }
    refresh();
}

void ExchangeWindow::closeEvent(QCloseEvent* e) {
    frame_.close();
    if (onClosed) onClosed();
    QWidget::closeEvent(e);
}

// The window belongs to the unique_ptr until start() succeeds; when it is already open or refuses
// to open, the new object is destroyed on return.
QMdiSubWindow* openExchangeWindow(core::Context& ctx, MainWindow& main, std::unique_ptr<ExchangeWindow> window) {
    const QString name = window->objectName();
    for (QMdiSubWindow* s : main.workspace()->subWindowList())
        if (s->widget() && s->widget()->objectName() == name) return s;
    // The frame's last call comes from the window's destructor, which may run while the
    // main window itself is being destroyed: reach it only while its bar maps live.
    MainWindow* m = &main;
    QPointer<QObject> alive(main.barsAlive());
    const exchange::FrameParams& params = window->frame().params();
    // The popup and bar are captured by value, so the callback needs nothing from this function's
    // locals when the frame calls it later.
    window->frame().onMenuBar = [m, alive, popup = params.popup, bar = params.bar](bool on) {
        if (alive) m->setBarEnabled(popup, bar, on);
    };
    // Looks through the sub-windows at the time of the call, so windows opened or closed since
    // then count correctly. The window itself and the other exchange windows are left out.
    window->othersOpen = [m, alive, name] {
        if (!alive) return false;
        for (QMdiSubWindow* s : m->workspace()->subWindowList())
            if (s->widget() && s->widget()->objectName() != name && !isExchangeWindow(s->widget()->objectName()))
                return true;
        return false;
    };
    // Both callbacks must be in place by now, since opening the frame may already use them.
    if (!window->start()) return nullptr;
    ExchangeWindow* w = window.release();
    QMdiSubWindow* sub = main.addInner(w);
    sub->setWindowIcon(app::icon(ctx.folders.images, "binoc.ico"));
    sub->show();
    w->year->setFocus();
    return sub;
}
