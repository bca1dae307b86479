// The program's answer to a look-up procedure: the member's window, shown modally over
// a fresh snapshot of its catalogue.
#pragma once

#include <QPointer>
#include <QWidget>

#include "core/context.h"
#include "lookups/chooser.h"

class QtChooser : public lookups::Chooser {
public:
    QtChooser(core::Context& ctx, QWidget* parent) : ctx_(ctx), parent_(parent) {}

    // An unreadable catalogue goes to the error handler and counts as no choice.
    lookups::Reply choose(const lookups::Member& member, const lookups::Env& env) override;

    // A window by its name, in the mode the session holds (the report filters' way in):
    // any look-up member, and the period dialog `hperiodo`, which replies "OK".
    lookups::Reply open(const std::string& window);

private:
    core::Context& ctx_;
    QPointer<QWidget> parent_;
};
