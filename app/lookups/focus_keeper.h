// The one mechanism of a field check that keeps the focus: when the focus leaves a
// watched control for another control of the same window, the control's check runs,
// and a failed check brings the focus back. The click that tried to leave a refused
// control does not act on what it reached (a button, a list, a check box), as if the
// focus had never gone there. Controls set free (a "Salir" button) take the focus
// without a check, so a window can always be left.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <set>

class FocusKeeper : public QObject {
    Q_OBJECT
public:
    explicit FocusKeeper(QWidget* window);

    // `check` returns false to keep the focus in the control.
    void watch(QWidget* control, std::function<bool()> check);
    void setFree(QWidget* control) { free_.insert(control); }
    // The program moves the focus itself (to the first field of a new record): no
    // leaving of the control it comes from, whenever the window gets its activation back.
    void moveTo(QWidget* control);
    // True while the focus is being brought back to a refused control.
    bool restoring() const { return restoring_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> window_;
    std::map<QWidget*, std::function<bool()>> checks_;
    std::set<QWidget*> free_;
    bool checking_ = false;
    // Set from a refusal until the event loop turns: the focus changes that bring it back
    // (some arrive posted, after the check's message box closed) are no leavings.
    bool restoring_ = false;
    QPointer<QWidget> passedThrough_;   // the control the refused move reached
    // The mouse press that tried to leave a refused control, and its release, are spent.
    bool spendPress_ = false, spendRelease_ = false;

    void focusChanged(QWidget* old, QWidget* now);
};
