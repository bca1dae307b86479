// The workbook layer's opener over the dialog interface: a saved workbook opens with
// the desktop's program the way every other file and folder does, and tests that
// script the dialogs see it opened.
#pragma once

#include <string>

#include "core/dialogs.h"
#include "workbook/opener.h"

namespace core {

class DialogsOpener : public workbook::Opener {
public:
    explicit DialogsOpener(Dialogs& ui) : ui_(ui) {}
    bool open(const std::string& path) override { return ui_.openWithDesktop(path); }

private:
    Dialogs& ui_;
};

}  // namespace core
