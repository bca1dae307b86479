// The workbook layer's opener over the dialog interface: a saved workbook opens with
// the desktop's program the way every other file and folder does, and tests that
// script the dialogs see it opened.
#pragma once

#include <string>
#include <vector>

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

// Opens each folder with the desktop's program; when some cannot be opened, the status
// window says which (without waiting).
inline void openFolders(Dialogs& ui, const std::vector<std::string>& folders) {
    std::vector<std::string> failed;
    for (const std::string& f : folders)
        if (!ui.openWithDesktop(f)) failed.push_back(f);
    if (failed.size() == 1) ui.status("No se pudo abrir la carpeta " + failed[0], -1);
    if (failed.size() > 1) {
        std::string text = "No se pudieron abrir las carpetas " + failed[0];
        for (size_t i = 1; i < failed.size(); ++i) text += (i + 1 == failed.size() ? " y " : ", ") + failed[i];
        ui.status(text, -1);
    }
}

}  // namespace core
