// The report criteria procedures (`filtros`): choosing and decoding the scope, picking,
// re-checking and clearing each other filter, the period and age-group captions, and
// the scope preset from the installation. They write what the report-filter window
// shows into a FilterView, which the window displays and the criteria caption reads.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/context.h"
#include "core/criteria_rechecks.h"

namespace reports {

struct FilterView {
    std::string txtDisa = "- - -", txtRed = "- - -", txtMRed = "- - -", txtEstab = "- - -";
    std::string txtDpto = "- - -", txtProv = "- - -", txtDist = "- - -";
    bool cmdDisaBorrar = false, cmdRedBorrar = false, cmdMicroredBorrar = false, cmdEstablecimientoBorrar = false;
    bool cmdDptoBorrar = false, cmdProvBorrar = false, cmdDistBorrar = false;
    bool cboTipoEstablecimientoEnabled = true;
    std::string cboTipoEstablecimiento = "0";   // the selected category code
    std::string titleAdministrativo = "Ámbito Administrativo", titleGeografico = "Ámbito Geográfico";
    std::string txtUPS = "- - -", txtPersonal = "- - -", txtFinanciador = "- - -", txtEtnia = "- - -";
    bool cmdUPSBorrar = false, cmdPersonalBorrar = false, cmdFinanciadorBorrar = false, cmdEtniaBorrar = false;
    std::string txtPeriodo, txtEdad;
};

// A look-up window asked for a choice: the window's name in, the chosen row's fields
// out (empty when the user closed it without choosing). Also the period dialog
// "hperiodo" (replies "OK") and the age-group chooser "hetareox".
using Chooser = std::function<std::vector<std::string>(const std::string& window)>;

// The rows of the category list: the text shown and the code stored, "- - -" "0" first,
// " Todos" "9" last.
struct CategoryRow {
    std::string text;
    std::string code;
};
const std::vector<CategoryRow>& categoryRows();
// The text of a category code's row; "" for a code the list lacks.
std::string categoryText(const std::string& code);

class Criteria : public core::CriteriaRechecks {
public:
    Criteria(core::Context& ctx, Chooser chooser = {}) : ctx_(ctx), chooser_(std::move(chooser)) {}

    FilterView view;

    // Scope.
    void ZonaTrab(int level);
    void p_Ambito1() override;
    void p_Ambito2();
    void p_DisaNo();
    void p_RedNo();
    void p_MicroRedNo();
    void p_EstablecimientoNo();
    void p_DptoNo();
    void p_ProvNo();
    void p_DistNo();
    void p_TipoEstablecimiento(const std::string& code);
    void p_TipoEstablecimiento1();
    void filtros_eess() override;
    // The double-click on a hierarchy title ("A" administrative, "G" geographic): marks
    // it as the national breakdown. Honoured with an establishment or the whole country
    // as scope, the only scope whose reports read it.
    void tituloDblClick(const std::string& nivel);

    // Other criteria: pickers, re-checks and clearers.
    void p_Servicio();
    void p_Servicio1() override;
    void p_Servicio2();
    void p_GrupoProfesional();
    void p_GrupoProfesional1() override;
    void p_GrupoProfesional2() override;
    void p_Personal();
    void p_Personal1() override;
    void p_GrupoMedicos() override;
    void p_Financiador();
    void p_Financiador1() override;
    void p_Financiador2();
    void p_GrupoEtnico();
    void p_GrupoEtnico1() override;
    void p_GrupoEtnico2() override;
    void p_Etnia();
    void p_Etnia1() override;

    void p_Periodo();
    void p_Periodo1() override;
    void p_Edad();
    void p_Edad1() override;

private:
    core::Context& ctx_;
    Chooser chooser_;

    std::vector<std::string> choose(const std::string& window);
    void zona(const std::string& window, int level);
    void dropLastTwo(int newLevel);
    // The caption of the first catalogue row that matches, or "" with found false.
    bool lookup(const std::string& table, const std::function<bool(const dbf::Record&)>& match,
                const std::function<std::string(const dbf::Record&)>& caption, std::string& out);
};

// `dcmonth`: the Spanish month name in capitals ("SETIEMBRE" for September); "" for the empty date.
std::string dcmonth(const dbf::Date& d);

}  // namespace reports
