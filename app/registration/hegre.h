// The discharge record finder "Seleccionar EGRESO".
#pragma once

#include "app/registration/finder_window.h"

class hegre : public FinderWindow {
    Q_OBJECT
public:
    // The table must be the open `egresos` of the entry form.
    hegre(dbf::Table& egresos, core::Session& session, registration::Record& buffer, const std::string& imagesFolder,
          QWidget* parent = nullptr);
};
