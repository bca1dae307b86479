/*
 * Builds the long-lived objects of the application, ties menu actions to the windows and steps
 * they start, and drives start-up and shutdown. The constructor creates the context, the main
 * window and their helpers in order of dependence, then registers the handlers. run shows the
 * splash and the login, hands a good login to afterLogin and enters the event loop. Finaliza ends
 * that loop, whether it is reached from the menu, from closing the main window or from saving the
 * configuration.
 */
#include "app/program.h"

#include <QApplication>

#include <cstdlib>
#include <QMdiSubWindow>
#include <QScreen>

#include "app/exchange/d_calidad.h"
#include "app/exchange/d_envio.h"
#include "app/exchange/d_exportar.h"
#include "app/exchange/d_importar.h"
#include "app/exchange/d_recepcion.h"
#include "app/guard.h"
#include "app/pictures.h"
#include "app/lookups/mpersonal.h"
#include "app/lookups/qt_chooser.h"
#include "app/registration/egre_eme.h"
#include "app/registration/egre_hosp.h"
#include "app/reports/hetareox.h"
#include "app/reports/rep_egr.h"
#include "app/reports/report_bars.h"
#include "app/shell/config_window.h"
#include "app/shell/small_windows.h"
#include "core/errors.h"
#include "shell/maintenance.h"
#include "shell/menu.h"
#include "shell/scope.h"
#include "shell/startup.h"

Program::Program(const core::Folders& folders, core::Dialogs* dialogs) {
    // Without dialogs from the caller, Program makes and owns the Qt ones. Dialogs passed in stay
    // the caller's and must live as long as this object, which keeps only a pointer to them.
    if (!dialogs) {
        qtDialogs_ = std::make_unique<QtDialogs>();
        dialogs = qtDialogs_.get();
    }
    ui_ = dialogs;
    ctx_ = std::make_unique<core::Context>(folders, *ui_);
    window_ = std::make_unique<MainWindow>(folders);
    // The context needs the dialogs and the dialogs need the window, so the parent can be set only
    // now.
    if (qtDialogs_) qtDialogs_->setParentWidget(window_.get());
    statusLine_ = std::make_unique<StatusLine>(window_.get());
    ctx_->progress = statusLine_.get();
    chooser_ = std::make_unique<QtChooser>(*ctx_, window_.get());
    // The criteria ask for a look-up by name. "hetareox" is a modal dialog run on the spot and
    // answers with an empty reply; other names go to the chooser, which therefore has to exist
    // before the first request.
    criteria_ = std::make_unique<reports::Criteria>(*ctx_, [this](const std::string& w) {
        if (w != "hetareox") return chooser_->open(w);
        hetareox sets(*ctx_, window_.get());
        sets.exec();
        return lookups::Reply{};
    });
    registerActions();
}

// Defined here because the header only declares QtChooser, and its unique_ptr needs the full type
// to delete it. Members die in reverse order of declaration, so the main window goes before the
// context.
Program::~Program() = default;

// The callers in this file drop the result, so no later step may assume that an earlier one
// succeeded.
bool Program::guard(const std::string& module, const std::string& operation, const std::function<void()>& op) {
    return app::guarded(*ctx_, module, operation, op);
}

// Runs last in the constructor, since registerReportBars takes the criteria by reference at once.
// The lambdas read chooser_ and repEgr_ when the action runs, so repEgr_ may still be null here.
void Program::registerActions() {
    MainWindow& w = *window_;
    w.setHandler("Finaliza", [this](const std::string&) { Finaliza(); });
    w.setHandler("config", [this](const std::string&) { openConfig(); });
    w.setHandler("usuario", [this](const std::string&) {
        usuario u(*ctx_, window_.get());
        u.exec();
    });
    w.setHandler("acerca", [this](const std::string&) {
        acerca a(ctx_->folders, window_.get());
        a.exec();
    });
    w.setHandler("mpersonal", [this](const std::string&) {
        mpersonal m(*ctx_, window_.get());
        // Set before exec, which does not return until the dialog closes.
        m.onMenuBar = [this](bool on) { window_->setBarEnabled("administracion", 4, on); };
        m.exec();
    });
    w.setHandler("d_envio", [this](const std::string&) {
        openExchangeWindow(*ctx_, *window_, std::make_unique<d_envio>(*ctx_));
    });
    w.setHandler("d_recepcion", [this](const std::string&) {
        openExchangeWindow(*ctx_, *window_, std::make_unique<d_recepcion>(*ctx_));
    });
    w.setHandler("d_importar", [this](const std::string&) {
        openExchangeWindow(*ctx_, *window_, std::make_unique<d_importar>(*ctx_));
    });
    w.setHandler("d_calidad", [this](const std::string&) {
        openExchangeWindow(*ctx_, *window_, std::make_unique<d_calidad>(*ctx_));
    });
    // Among the handlers set here, only this one uses its argument: the table to export.
    w.setHandler("d_exportar", [this](const std::string& tabla) {
        d_exportar d(*ctx_, tabla, window_.get());
        d.exec();
    });
    w.setHandler("egre_hosp", [this](const std::string&) { openEgreHosp(*ctx_, *window_, chooser_.get()); });
    w.setHandler("egre_eme", [this](const std::string&) { openEgreEme(*ctx_, *window_, chooser_.get()); });
    w.setHandler("reindexa", [this](const std::string&) {
        // Every window inside the main window keeps tables open.
        std::vector<std::string> holding;
        // The report-filter window is left out. With it and a discharge form open, the list holds
        // just the form's title. On the first start repEgr_ is still null, so no window is
        // skipped.
        for (QMdiSubWindow* sub : window_->workspace()->subWindowList())
            if (!repEgr_ || sub != repEgr_->subWindow()) holding.push_back(sub->windowTitle().toStdString());
        guard("reindexa", "reindexar las tablas", [&] { shell::reindexa(*ctx_, holding); });
    });
    w.setHandler("rep_egr", [this](const std::string&) {
        if (repEgr_) repEgr_->Show();
    });
    registerReportBars(w, *ctx_, *criteria_);
    w.setHandler("plantilla", [this](const std::string&) {
        ui_->message(shell::templateMessage(ctx_->folders), "Aplicativo VAKO", core::Icon::None);
    });
}

// At most one configuration window: config_ is a QPointer that turns null when the sub-window is
// destroyed, and the next call then builds a new one.
QMdiSubWindow* Program::openConfig() {
    if (config_) return config_;
    auto* form = new config(*ctx_);
    // Saving the configuration ends the program.
    form->onSaved = [this] {
        if (config_) config_->close();
        Finaliza();
    };
    config_ = window_->addInner(form);
    config_->setWindowIcon(app::icon(ctx_->folders.images, "my options.ico"));
    window_->barsOffWhile(config_, {{"administracion", 1}});
    config_->show();
    return config_;
}

void Program::afterLogin(bool firstStart) {
    core::Session& s = ctx_->session;
    window_->buildMenu(shell::buildMenu(s.g_s_ambito));
    // The main window with its picture is shown first: the first start's notices and its
    // long maintenance run come over it, not over an empty screen.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        window_->move(screen->availableGeometry().center() - window_->rect().center());
    window_->show();
    if (firstStart) {
        ui_->message("PASO PREVIO: Configurar el Establecimiento.", "Aplicativo VAKO", core::Icon::Exclamation);
        // Runs the same handler as the menu action, before openConfig puts a window into the
        // workspace.
        window_->run("reindexa");
        openConfig();
    }
    // The order counts: the configuration is read before the filter window is made, and refresh
    // comes last, after the two steps that work on the criteria.
    guard("_inicio", "leer la configuración", [this] { shell::miAmbito(*ctx_); });
    if (!repEgr_) repEgr_ = new rep_egr(*ctx_, *criteria_, *window_);
    guard("Inicializa", "restaurar la configuración de reportes", [this] { shell::Inicializa(*ctx_, *criteria_); });
    guard("filtros_eess", "fijar el ámbito del establecimiento", [this] { criteria_->filtros_eess(); });
    repEgr_->refresh();
    window_->onClose = [this] { Finaliza(); };
}

void Program::Finaliza() {
    // Cleared first, so that a close arriving during the steps below does not start a second pass.
    window_->onClose = nullptr;
    guard("Finaliza", "grabar la configuración de reportes", [this] { shell::Finaliza(*ctx_); });
    ended_ = true;
    // Only asks the loop to stop: control returns to the caller first, and run then returns this
    // 0.
    QCoreApplication::exit(0);
}

int Program::run() {
    shell::removeLeftovers(*ctx_);
    {
        splash s(ctx_->folders);
        s.exec();
    }
    login l(*ctx_);
    if (l.exec() != QDialog::Accepted) return 0;   // the settings file is left as it was
    afterLogin(l.outcome() == shell::LoginOutcome::AdmittedFirstStart);
    return QApplication::exec();
}
