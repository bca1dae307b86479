// The look-up procedures: the one road from a code field of a form to its look-up
// window. Each opens its window, and on a choice stores the reply's fields in the
// form's record buffer, writes the code into the field, runs the field's check and
// moves the focus on. A cancelled look-up changes nothing.
//
// Each procedure sets the mode flags its window reads as the callers' contract fixes
// them (isCpt, isCeMorb, isEmergencias, isDesUps) and clears those the contract
// clears after the call, so a caller cannot open the wrong list.
#pragma once

#include "core/session.h"
#include "lookups/chooser.h"
#include "lookups/entry_form.h"

namespace lookups {

class Registry;

// Discharge form (`egre_hosp`).
void p_Etnia_bus(core::Session& s, Chooser& c, EntryForm& egre_hosp);
void p_Ubigeo(core::Session& s, Chooser& c, EntryForm& egre_hosp);
// 1-4 diagnoses, 5-8 procedures, 9-10 external causes.
void p_Diagnostico(core::Session& s, Chooser& c, EntryForm& egre_hosp, int n);
// The older discharge form's delivery professional, by group 1-3.
void p_Personal_gp_bus(core::Session& s, Chooser& c, EntryForm& egre_hosp, int group);

// Emergency form (`egre_eme`).
void p_Etnia_bus_eme(core::Session& s, Chooser& c, EntryForm& egre_eme);
// 1 residence, 2 provenance, 3 place of occurrence.
void p_Ubigeo_eme(core::Session& s, Chooser& c, EntryForm& egre_eme, int n);
// 1-4 diagnoses, 5-8 procedures, 9-10 observation diagnoses.
void p_Diagnostico_eme(core::Session& s, Chooser& c, EntryForm& egre_eme, int n);
void p_Estable_e(core::Session& s, Chooser& c, EntryForm& egre_eme, int n);

// Both forms: service 1 of the discharge form, 2 and 3 (destination) of the emergency form.
void p_Ups(core::Session& s, Chooser& c, EntryForm& form, int n);
// Physician 1 of the discharge form, 3 and 4 (observation) of the emergency form.
void p_Personal_bus(core::Session& s, Chooser& c, EntryForm& form, int n);

// Registry (`mpersonal`): show a chosen professional; put a chosen establishment's code
// into the establishment box.
void p_Personal_m(core::Session& s, Chooser& c, Registry& mpersonal);
void p_Estable_m(core::Session& s, Chooser& c, Registry& mpersonal);

}  // namespace lookups
