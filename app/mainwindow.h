// The main window: fixed size, a workspace for inner windows, the menu built from the
// shell's definition, and the bar switching that windows use while they are open.
#pragma once

#include <QMainWindow>
#include <QMdiArea>

#include <functional>
#include <map>
#include <string>

#include "core/paths.h"
#include "shell/menu.h"

class QAction;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(const core::Folders& folders, QWidget* parent = nullptr);
    QMdiArea* workspace() const { return workspace_; }

    // What a bar's action starts; the text after the first blank is passed as arguments.
    using Handler = std::function<void(const std::string& args)>;
    void setHandler(const std::string& action, Handler h) { handlers_[action] = std::move(h); }
    bool hasHandler(const std::string& action) const { return handlers_.count(action) > 0; }
    void run(const std::string& action, const std::string& args = "") {
        auto it = handlers_.find(action);
        if (it != handlers_.end()) it->second(args);
    }

    // `_menu`: replaces the whole menu bar. Bars with no handler yet stay greyed.
    void buildMenu(const shell::Menu& menu);
    // Switches a bar off or on by popup name and bar number (separators count).
    void setBarEnabled(const std::string& popup, int bar, bool on);
    QAction* bar(const std::string& popup, int number) const;

    // Runs when the window is closed by the user (`Finaliza`); cleared before quitting.
    std::function<void()> onClose;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    QMdiArea* workspace_;
    std::map<std::string, Handler> handlers_;
    std::map<std::pair<std::string, int>, QAction*> bars_;
    std::map<QAction*, bool> neverEnabled_;
};
