/*
 * Puts the main menu together as plain data and words the message about the import templates.
 * buildMenu() fills the pads and popups through the small makers sep(), act(), sub() and never();
 * pads and bars refer to a popup by its name, which Menu::popup() turns into the popup, and
 * Popup::bar() finds a bar in it by number. The installation level changes three things: whether
 * the import bar can be enabled, and which reports the birth and monthly bars start.
 */
#include "shell/menu.h"

namespace shell {
namespace {

// The empty prompt is what makes Bar::separator() true.
Bar sep(int n) { return Bar{n, "", "", "", "", "", false}; }
// Takes the action before the message, the reverse of their order in Bar.
Bar act(int n, std::string prompt, std::string action, std::string message = "") {
    return Bar{n, std::move(prompt), std::move(message), std::move(action), "", "", false};
}
Bar sub(int n, std::string prompt, std::string popup) { return Bar{n, std::move(prompt), "", "", std::move(popup), "", false}; }
// The bar stays in its popup with its number, flagged as not to be enabled; an action may still be
// recorded.
Bar never(int n, std::string prompt, std::string action = "") {
    Bar b = act(n, std::move(prompt), std::move(action));
    b.neverEnabled = true;
    return b;
}

// `args` follows the report name after one blank, so `egresos` gives `r_morb_dx egresos` and
// `emergencias D` gives `r_morb_dx emergencias D`.
Popup morbidity(const std::string& name, const std::string& args) {
    return {name,
            {act(1, "Según Sub-Categoria", "r_morb_dx " + args), act(2, "Según Categoria", "r_morb_cat " + args),
             act(3, "Según Grupo", "r_morb_gru " + args), act(4, "Según Capitulo", "r_morb_cap " + args)}};
}

}  // namespace

// Searches by the number a bar carries, not by its position. The pointer leads into `bars`, so it
// holds just while the popup is neither changed nor destroyed; an unknown number gives null.
const Bar* Popup::bar(int number) const {
    for (const Bar& b : bars)
        if (b.number == number) return &b;
    return nullptr;
}

const Popup* Menu::popup(const std::string& name) const {
    for (const Popup& p : popups)
        if (p.name == name) return &p;
    return nullptr;
}

Menu buildMenu(const std::string& g_s_ambito) {
    // Compared as it comes: a value with a trailing blank would not count as level 1. login()
    // trims the one it stores in the session.
    const bool level1 = g_s_ambito == "1";
    Menu m;
    m.pads = {{"Administración", "Alt+A", "administracion"},
              {"Hospitalización", "Alt+E", "hospitalizacion"},
              {"Emergencia", "Alt+M", "emergencia"},
              {"Utilitarios", "Alt+U", "utilitario"},
              // Both pads carry ALT+A; the key opens the first of them, "Administración".
              {"Ayuda", "Alt+A", "ayuda"}};

    Bar salir = act(12, "Salir", "Finaliza");
    salir.shortcutText = "ALT+F4";
    Bar importar = act(10, "Importar información (TRAMAS)", "d_importar");
    // Number 10 is there at every level and just the flag differs, so bar numbers mean the same in
    // each installation.
    importar.neverEnabled = !level1;
    m.popups.push_back({"administracion",
                        {act(1, "Configuración local", "config"), act(2, "Usuarios", "usuario"), sep(3),
                         act(4, "Profesional de la Salud", "mpersonal"), sep(5), act(6, "Envio de información", "d_envio"),
                         sep(7), act(8, "Recepción de información", "d_recepcion"), sep(9), importar, sep(11), salir}});

    m.popups.push_back({"hospitalizacion", {act(1, "Registro", "egre_hosp"), sep(2), sub(3, "Reportes", "hospitalizacion_rep")}});
    // At level 1 the bar for discharge dates starts `r_egr_partos_e Egreso`, elsewhere
    // `r_egr_partos Egreso`; the monthly reports differ by their ending, _e or _t.
    const std::string partos = level1 ? "r_egr_partos_e" : "r_egr_partos";
    const std::string meses = level1 ? "r_tot_meses_e" : "r_tot_meses_t";
    m.popups.push_back({"hospitalizacion_rep",
                        {act(1, "Generales", "rep_egr"), sep(2),
                         act(3, "Materno según fecha de egreso", partos + " Egreso"),
                         act(4, "Materno según fecha de parto", partos + " Parto"),
                         act(5, "Total de egresos por meses", meses + " egresos"),
                         sub(6, "Morbilidad", "hospitalizacion_rep_mob"),
                         act(7, "Egresos según Servicio por Sexo y Categoría de Establecimiento", "r_egr_04"),
                         act(8, "Estancias según Servicio por Sexo y Categoría de Establecimiento", "r_egr_05"),
                         never(9, "Según Sexo y Estancia"),
                         act(10, "Estancias según Sexo por Residencia habitual", "r_egr_07"),
                         never(11, "Según Financiador"), sep(12),
                         never(13, "Enfermedades No Trasmisibles", "r_dnt egresos"), sep(14),
                         act(15, "Reporte Plano", "d_exportar exp_egr")}});
    // The name must equal the one the Morbilidad bar above gives to sub(), or a lookup by name
    // would find no popup.
    m.popups.push_back(morbidity("hospitalizacion_rep_mob", "egresos"));

    m.popups.push_back({"emergencia", {act(1, "Registro", "egre_eme"), sep(2), sub(3, "Reportes", "emergencia_rep")}});
    m.popups.push_back({"emergencia_rep",
                        {act(1, "Generales", "rep_egr"), sep(2),
                         act(3, "Total de emergencias por meses", meses + " emergencias"),
                         sub(4, "Morbilidad", "emergencia_rep_mob"),
                         sub(5, "Afecciones por Tipo de Diagnóstico ", "emergencia_rep_afec"), sep(6),
                         never(7, "Enfermedades No Trasmisibles", "r_dnt emergencias"), sep(8),
                         act(9, "Reporte Plano", "d_exportar exp_eme")}});
    m.popups.push_back(morbidity("emergencia_rep_mob", "emergencias D"));
    m.popups.push_back(morbidity("emergencia_rep_afec", "emergencias *"));

    m.popups.push_back({"utilitario",
                        {act(1, "Control de Calidad", "d_calidad", "Obtener observaciones antes de generar el ENVIO"), sep(2),
                         act(3, "Reindexar TABLAS", "reindexa",
                             "Permite indexar las tablas Diresa/Disa, Dpto, Profesio, Etniias, etc."),
                         sep(4), act(5, "Plantilla para importar Datos", "plantilla"), sep(6)}});
    m.popups.push_back({"ayuda", {act(1, "Acerca del sistema...", "acerca", " Información Acerca del Sistema")}});
    return m;
}

std::string templateMessage(const core::Folders& folders) {
    // Lines end in a carriage return alone, and two in a row leave an empty line.
    const char* cr = "\r";
    return std::string("Esta estructura de datos permitirá a los establecimientos que no usan el aplicativo VAKO, "
                       "remitir su información según la trama oficial.") + cr + cr +
           "EGRESOS" + cr + "Copie el archivo DBF de la siguiente ruta: " + folders.tramaEgr + ".." + cr + cr +
           "EMERGENCIAS" + cr + "Copie el archivo DBF de la siguiente ruta: " + folders.tramaEme + ".." + cr;
}

}  // namespace shell
