// The emergency record finder "Seleccionar EMERGENCIA".
#pragma once

#include "app/registration/finder_window.h"

class heme : public FinderWindow {
    Q_OBJECT
public:
    // The table must be the open `emergencias` of the entry form.
    heme(dbf::Table& emergencias, core::Session& session, registration::Record& buffer, const std::string& imagesFolder,
         QWidget* parent = nullptr);
};
