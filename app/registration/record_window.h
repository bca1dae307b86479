// The one window binder of the record forms: the toolbar, the scrolled body in which a
// window lays out its fields, and the wiring of every field to the form's state (text,
// list row, tick, enabled state, colour, visibility), its events (typing, choosing,
// Enter, leaving through the shared focus keeper, receiving the focus, "..." buttons)
// and the focus the form asks for. A record window is then mostly its layout.
#pragma once

#include <QWidget>

#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>

#include "core/context.h"
#include "lookups/chooser.h"
#include "registration/record_form.h"

class FocusKeeper;
class MainWindow;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QMdiSubWindow;
class QPushButton;
class QScrollArea;

class RecordWindow : public QWidget {
    Q_OBJECT
public:
    ~RecordWindow() override;

    // Loading and starting; false when the window must not open (no configuration).
    bool start();

    registration::RecordForm& recordForm() { return *form_; }
    // The widget of a field, a list or a button by its name in the form.
    QWidget* widget(const std::string& name) const;
    QLineEdit* line(const std::string& name) const;
    QComboBox* combo(const std::string& name) const;
    QCheckBox* check(const std::string& name) const;
    QPushButton* button(const std::string& name) const;

    // Shows the form's state in the widgets and applies the focus it asked for.
    void refresh();
    QSize sizeHint() const override;

protected:
    RecordWindow(core::Context& ctx, std::unique_ptr<registration::RecordForm> form, const char* name,
                 const char* title, QWidget* parent);

    core::Context& ctx_;
    // The grid of the scrolled body, where the window lays out its fields.
    QGridLayout* body() const { return body_; }

    QLineEdit* addLine(const std::string& name, int maxLength, bool display = false);
    QLineEdit* addDate(const std::string& name);
    QComboBox* addCombo(const std::string& name);
    QCheckBox* addCheck(const std::string& name, const QString& caption);
    QPushButton* lookupButton(const std::string& field);
    // A label of the body's grid; a one-cell label wraps.
    QLabel* label(const char* text, int row, int column, int span = 1);
    // Controls side by side in one cell, each as wide as it asks, so a long list widens
    // no column of the grid; the room left over goes to the right.
    static QWidget* inRow(std::initializer_list<QWidget*> parts);
    // A control over the whole row right of the row's label, as wide as it asks.
    void addWide(QWidget* w, int row);
    // The level and establishment lists from `row` on; returns the next free row.
    int addEstablishmentBlock(int row);

    // What only this window shows of the form (section colours, frames).
    virtual void showMore() {}
    // "Buscar": the window's record finder.
    virtual void openFinder() = 0;

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::unique_ptr<registration::RecordForm> form_;
    std::string name_;
    std::map<std::string, QWidget*> widgets_;
    QGridLayout* body_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    FocusKeeper* keeper_ = nullptr;
    bool syncing_ = false;

    void buildToolbar();
    // The field's check on leaving, through the shared focus keeper.
    void watchLeaving(QWidget* w, const std::string& name);
    QPushButton* addButton(const std::string& name, const QString& caption);
    void act(const std::string& operation, const std::function<void()>& step);
    void fillLists();
    void fitList(QComboBox* c);
};

// Opens a record window inside the main window, at most once under its name: both
// "Registro" bars stay off while it is open. Returns the open sub-window, or nullptr
// when the form refused to open.
QMdiSubWindow* openRecordWindow(core::Context& ctx, MainWindow& main, const char* name,
                                const std::function<RecordWindow*()>& make);

// The same for a window class and one edition of it; its editions share one buffer and
// one set of form variables, which outlive the window.
template <class Window, class State>
QMdiSubWindow* openRecordWindowOf(core::Context& ctx, MainWindow& main, lookups::Chooser* chooser,
                                  registration::Edition edition) {
    static State state;
    return openRecordWindow(ctx, main, Window::kName, [&] { return new Window(ctx, state, chooser, nullptr, edition); });
}
