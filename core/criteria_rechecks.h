// The report-criteria re-checks that the start-up runs after restoring the settings;
// the report criteria implement them.
#pragma once

namespace core {

class CriteriaRechecks {
public:
    virtual ~CriteriaRechecks() = default;
    virtual void p_Ambito1() = 0;
    virtual void p_Servicio1() = 0;
    virtual void p_Periodo1() = 0;
    virtual void p_Edad1() = 0;
    virtual void p_GrupoProfesional1() = 0;
    virtual void p_Personal1() = 0;
    virtual void p_GrupoMedicos() = 0;
    virtual void p_GrupoProfesional2() = 0;
    virtual void p_Financiador1() = 0;
    virtual void p_GrupoEtnico1() = 0;
    virtual void p_Etnia1() = 0;
    virtual void p_GrupoEtnico2() = 0;
    virtual void filtros_eess() = 0;
};

}  // namespace core
