/*
 * Checks the menu that buildMenu makes for a level and the text that templateMessage makes for a
 * set of folders. The menu test finds a popup by name and a bar by number, then compares prompts,
 * actions, messages and enabled state for three levels. The message test needs no files, since it
 * just looks for the folder paths in the text.
 */
#include <gtest/gtest.h>

#include "shell/menu.h"

using namespace shell;

TEST(Menu, BarsAreNumberedWithSeparatorsAndFollowTheLevel) {
    // Declared as std::string so that the comparisons with "1" below compare text. Levels "" and
    // "3" must give the same results as each other.
    for (const std::string level : {"1", "", "3"}) {
        Menu m = buildMenu(level);
        ASSERT_EQ(m.pads.size(), 5u);
        EXPECT_EQ(m.pads[1].prompt, "Hospitalización");
        EXPECT_EQ(m.pads[1].hotKey, "Alt+E");
        const Popup* adm = m.popup("administracion");
        ASSERT_NE(adm, nullptr);
        ASSERT_EQ(adm->bars.size(), 12u);
        EXPECT_TRUE(adm->bar(3)->separator());
        EXPECT_EQ(adm->bar(4)->prompt, "Profesional de la Salud");
        EXPECT_EQ(adm->bar(12)->shortcutText, "ALT+F4");
        // Bar 10 can be enabled at level "1" alone.
        EXPECT_EQ(adm->bar(10)->neverEnabled, level != "1");
        const Popup* rep = m.popup("hospitalizacion_rep");
        EXPECT_EQ(rep->bar(3)->action, level == "1" ? "r_egr_partos_e Egreso" : "r_egr_partos Egreso");
        EXPECT_EQ(rep->bar(5)->action, level == "1" ? "r_tot_meses_e egresos" : "r_tot_meses_t egresos");
        for (int n : {9, 11, 13}) EXPECT_TRUE(rep->bar(n)->neverEnabled) << n;
        EXPECT_TRUE(m.popup("emergencia_rep")->bar(7)->neverEnabled);
        // The blank at the end belongs to the expected prompt.
        EXPECT_EQ(m.popup("emergencia_rep")->bar(5)->prompt, "Afecciones por Tipo de Diagnóstico ");
        EXPECT_EQ(m.popup("emergencia_rep_afec")->bar(2)->action, "r_morb_cat emergencias *");
        EXPECT_EQ(m.popup("utilitario")->bar(3)->message,
                  "Permite indexar las tablas Diresa/Disa, Dpto, Profesio, Etniias, etc.");
        EXPECT_EQ(m.popup("ayuda")->bar(1)->message, " Información Acerca del Sistema");
    }
}

TEST(Menu, TemplateMessageNamesTheTramaFoldersOnDisk) {
    const core::Folders folders = core::Folders::fromRoot("/srv/vak/");
    std::string t = templateMessage(folders);
    EXPECT_NE(t.find("\r\rEGRESOS\rCopie el archivo DBF de la siguiente ruta: /srv/vak/interfa/egresos/trama/..\r"),
              std::string::npos);
    EXPECT_NE(t.find("\r\rEMERGENCIAS\rCopie el archivo DBF de la siguiente ruta: /srv/vak/interfa/emergencia/trama/..\r"),
              std::string::npos);
    EXPECT_EQ(t.find("C:\\"), std::string::npos);
    EXPECT_EQ(t.back(), '\r');
}
