// The main window: fixed size, a workspace for inner windows, the menu built from the
// shell's definition, and the bar switching that windows use while they are open.
#pragma once

#include <QMainWindow>
#include <QMdiArea>
#include <QPixmap>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/paths.h"
#include "shell/menu.h"

class QAction;
class QMdiSubWindow;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(const core::Folders& folders, QWidget* parent = nullptr);
    QMdiArea* workspace() const { return workspace_; }

    // Puts a window inside the workspace, deleted when it is closed. It fits the
    // workspace with its title bar in view (taller content scrolls inside it); Tab and
    // Enter go round its own controls; the control that takes the focus is scrolled
    // into view and marked.
    QMdiSubWindow* addInner(QWidget* content,
                            Qt::WindowFlags flags = Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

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
    // Switches the bars off while `window` lives; they come back when it is destroyed,
    // unless the main window itself is going.
    void barsOffWhile(QObject* window, const std::vector<std::pair<std::string, int>>& bars);
    // Lives exactly as long as the bar maps: a QPointer to it tells a late caller whether
    // the main window can still be reached.
    QObject* barsAlive() { return &barsAlive_; }

    // Runs when the window is closed by the user (`Finaliza`); cleared before quitting.
    std::function<void()> onClose;

protected:
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QMdiArea* workspace_;
    QPixmap backdrop_;
    std::map<std::string, Handler> handlers_;
    std::map<std::pair<std::string, int>, QAction*> bars_;
    std::map<QAction*, bool> neverEnabled_;

    // Within the workspace's visible area, centred where it was not placed yet.
    void fit(QMdiSubWindow* sub, bool centre);
    // Moved and cut down, if it must be, to lie wholly inside the workspace.
    void keepInside(QMdiSubWindow* sub);
    // Scrolls the field that has the window's focus into view in its inner window.
    void showFocused(QObject* focus);
    // Context of the connections that reach the maps above; declared last so it dies
    // first, before the sub-windows' destruction could call into a half-destroyed window.
    QObject barsAlive_;
};
