// Records for the quality-control and flat-export tests: a discharge and an emergency
// attention of April 2024 whose every code is in the demo catalogues, to be changed
// one field at a time.
#pragma once

#include "exchange/tests/installation.h"

namespace exchange_test {

// A discharge of HOSPITAL DE APOYO VILLA EL SALVADOR that passes every record check.
inline Values goodDischarge() {
    return {{"renipress", "0000006213"}, {"e_ubig", "150142"},     {"e_cdpto", "15"},        {"e_cprov", "01"},
            {"e_cdist", "42"},           {"cod_disa", "23"},       {"cod_red", "01"},        {"cod_mred", "01"},
            {"numhc", "HC-0001"},        {"nomb", "ROSA"},         {"apell", "QUISPE ÑAHUI"}, {"doc_iden", "141234567"},
            {"etnia", "01"},             {"sexo", "2"},            {"edad", 30},             {"tipoedad", "1"},
            {"ubigeo", "150101"},        {"cdpto", "15"},          {"cprov", "01"},          {"cdist", "01"},
            {"fecing", dbf::Date{2024, 4, 1}}, {"fecegr", dbf::Date{2024, 4, 4}}, {"totalest", 3},
            {"ups", "240100"},           {"condicion", "1"},       {"financia", "02"},       {"coddiag1", "A009"},
            {"codcpt1", "Z039"},         {"codpsal", "14012345601"}, {"estado", 1}};
}

// An emergency attention of the same hospital, discharged on 10 April 2024.
inline Values goodEmergency() {
    return {{"renipress", "0000006213"}, {"e_ubig", "150142"},   {"cod_disa", "23"},      {"cod_red", "01"},
            {"cod_mred", "01"},          {"fecate", dbf::Date{2024, 4, 10}}, {"horate", "08:15"},
            {"numhc", "HC-0100"},        {"doc_iden", "141234567"}, {"etnia", "01"},      {"financia", "02"},
            {"sexo", "1"},               {"edad", 40},           {"tipoedad", "1"},       {"nomb", "JUAN"},
            {"apell", "PÉREZ"},          {"direcc", "AV. LIMA 123"}, {"ubig_resha", "150101"},
            {"ubig_proce", "150142"},    {"sitocurren", "150101"}, {"motaten", "01"},     {"ups", "230101"},
            {"coddiag1", "A009"},        {"tipdiag1", "D"},      {"codcpt1", "Z039"},     {"condicion", "1"},
            {"fecegr", dbf::Date{2024, 4, 10}}, {"horegr", "12:00"}, {"destino", "01"},
            {"codpsal", "14012345601"},  {"observ", 1},          {"ofecing", dbf::Date{2024, 4, 10}},
            {"ohoring", "09:00"},        {"ofecegr", dbf::Date{2024, 4, 10}}, {"ohoregr", "11:30"},
            {"ocama", "B-12"},           {"ocodpsal", "14178902301"}, {"ocoddiag1", "A010"},
            {"ocoddiag2", "A039"},       {"totalest", 1},        {"estado", 1},           {"prioridad", "2"},
            {"form_ing", "1"}};
}

}  // namespace exchange_test
