// An emergency attention that passes every check, typed into an emergency form in new
// mode as a user types it: a woman of 30 years seen today from 08:00 to 10:30 for an
// illness, diagnosed with pneumonia, sent home.
#pragma once

#include <string>

#include "core/dates.h"
#include "registration/emergency_form.h"
#include "registration/tests/fixture.h"

namespace fixture {

inline void typeGoodAttention(registration::EmergencyForm& f) {
    const std::string today = core::formatDate(core::today());
    f.type("fecate", today);
    f.leave("fecate");
    f.type("horate", "0800");
    f.leave("horate");
    f.choose("prioridad", "2");
    f.type("numhc", "hc123");
    f.choose("tipodoc", "1");
    f.type("doc_iden", "45678901");
    f.type("etnia", "80");
    f.enter("etnia");
    f.choose("financia", "02");
    f.choose("sexo", "2");
    f.type("edad", "30");
    f.choose("tipoedad", "1");
    f.type("apell", "QUISPE MAMANI");
    f.type("nomb", "ROSA");
    f.type("direcc", "AV LOS ALAMOS 123");
    f.type("ubig_resha", "150103");
    f.enter("ubig_resha");
    f.type("ubig_proce", "150103");
    f.enter("ubig_proce");
    f.type("acompana", "JUAN PEREZ");
    f.choose("atipodoc", "9");
    f.choose("form_ing", "1");
    f.choose("motaten", "07");
    f.type("sitocurren", "150101");
    f.enter("sitocurren");
    f.type("ups", "230100");
    f.enter("ups");
    f.type("coddiag1", "J18");
    f.enter("coddiag1");
    f.choose("tipdiag1", "D");
    f.choose("condicion", "1");   // destination 01 follows
    f.type("fecegr", today);
    f.leave("fecegr");
    f.type("horegr", "1030");
    f.leave("horegr");
    f.type("codpsal", "14567890101");
    f.enter("codpsal");
}

}  // namespace fixture
