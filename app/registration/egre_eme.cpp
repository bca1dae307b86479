/*
 * Lays out the emergency record form on the grid of the shared record window and opens it inside
 * the main window. build creates each box under a field name, the key by which the box is found
 * again, and works down the grid with a running row counter. One class serves both editions: build
 * asks the form which one it is and leaves out or renames some items. openFinder runs the search
 * dialog on the form's table and tells the form when a record was accepted.
 */
#include "app/registration/egre_eme.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/registration/heme.h"

namespace {
// The literals hold accented letters, as in "Atención", in UTF-8.
QString q(const char* s) { return QString::fromUtf8(s); }

const char* const kDateTip = "Ingrese la fecha en formato: dd/mm/yyyy";
const char* const kHourTip = "Ingrese la hora en formato: 24H p.e.18:45";
}  // namespace

// The base takes ownership of the form, so build can run only in the body, once form() and body()
// have something to return. The state is taken by reference and has to outlive the window. Both
// editions pass the same kName.
egre_eme::egre_eme(core::Context& ctx, registration::EmergencyState& state, lookups::Chooser* chooser, QWidget* parent,
                   registration::Edition edition)
    : RecordWindow(ctx, std::make_unique<registration::EmergencyForm>(ctx, state, chooser, edition), kName,
                   "Registro de Datos: Emergencia", parent) {
    build();
}

void egre_eme::build() {
    const bool older = form().edition() == registration::Edition::Older;
    QGridLayout* g = body();
    // Finds the box by its field name, so a tip is set only after the box has been added.
    auto tip = [&](const char* field, const char* text) { widget(field)->setToolTip(q(text)); };
    // A code box with its look-up and its description over the rest of the row.
    auto code = [&](int row, const char* caption, const std::string& field, int width, const std::string& description) {
        label(caption, row, 0);
        g->addWidget(addLine(field, width), row, 1);
        g->addWidget(lookupButton(field), row, 2);
        g->addWidget(addLine(description, 150, true), row, 3, 1, 4);
    };
    // A district box with its look-up, its district and its province.
    auto district = [&](int row, const char* caption, const std::string& field, const char* tooltip) {
        label(caption, row, 0);
        g->addWidget(addLine(field, 6), row, 1);
        tip(field.c_str(), tooltip);
        g->addWidget(lookupButton(field), row, 2);
        // The "Dist." caption and its box share column 3 through this holder, which leaves columns
        // 4 to 6 to the province. The stretch of 1 gives spare width to the box, not to the
        // caption.
        auto* name = new QWidget;
        auto* h = new QHBoxLayout(name);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(new QLabel(q("Dist.")));
        h->addWidget(addLine("nom_" + field, 40, true), 1);
        g->addWidget(name, row, 3);
        label("Prov.", row, 4);
        g->addWidget(addLine("prov_" + field, 40, true), row, 5, 1, 2);
    };

    // The establishment block takes the first rows and returns the next free one.
    int row = addEstablishmentBlock(0);
    label("Fecha y Hora de Atención", row, 0);
    g->addWidget(addDate("fecate"), row, 1, 1, 2);
    tip("fecate", kDateTip);
    // The last widget of a grid line carries the row++. A widget added after it with the same
    // variable would land one line lower.
    g->addWidget(addLine("horate", 5), row++, 3);
    tip("horate", kHourTip);
    // The older edition has neither this box nor its row, so the rows below move up by one. Code
    // that looks up "prioridad" by name must check the edition first.
    if (!older) {
        label("Prioridad", row, 0);
        addWide(addCombo("prioridad"), row++);
    }
    label("Nro. de HC.", row, 0);
    g->addWidget(addLine("numhc", 15), row, 1, 1, 3);
    if (!older) {
        label("F. ingreso", row, 4);
        g->addWidget(addCombo("form_ing"), row, 5, 1, 2);
    }
    // Outside the condition, because this line exists in both editions; only its right half is
    // left out of the older one.
    ++row;
    label("Doc. de Identidad", row, 0);
    g->addWidget(addCombo("tipodoc"), row, 1, 1, 3);
    label("Nro", row, 4);
    g->addWidget(addLine("doc_iden", 11), row++, 5, 1, 2);
    label("Etnia", row, 0);
    // Laid out by hand instead of with code, whose description would run over columns 4 to 6,
    // where the payer goes.
    g->addWidget(addLine("etnia", 2), row, 1);
    g->addWidget(lookupButton("etnia"), row, 2);
    g->addWidget(addLine("nom_etnia", 50, true), row, 3);
    label("Financiador", row, 4);
    g->addWidget(addCombo("financia"), row++, 5, 1, 2);
    label("Sexo", row, 0);
    g->addWidget(addCombo("sexo"), row, 1, 1, 2);
    label("Edad", row, 4);
    g->addWidget(addLine("edad", 3), row, 5);
    g->addWidget(addCombo("tipoedad"), row++, 6);
    label("Apellidos", row, 0);
    g->addWidget(addLine("apell", 50), row, 1, 1, 3);
    label("Nombres", row, 4);
    g->addWidget(addLine("nomb", 50), row++, 5, 1, 2);
    label("Dirección", row, 0);
    g->addWidget(addLine("direcc", 100), row++, 1, 1, 6);
    district(row++, "Residencia", "ubig_resha", "Lugar de Residencia");
    district(row++, "Procedencia", "ubig_proce", "Lugar de Procedencia");
    label("Acompañante", row, 0);
    g->addWidget(addLine("acompana", 50), row++, 1, 1, 3);
    label("Doc. de Identidad", row, 0);
    g->addWidget(addCombo("atipodoc"), row, 1, 1, 3);
    label("Nro", row, 4);
    g->addWidget(addLine("adoc_iden", 11), row++, 5, 1, 2);
    label(older ? "Motiv. Atención" : "Motivo Atención", row, 0);
    g->addWidget(addCombo("motaten"), row++, 1, 1, 3);
    district(row++, "Lugar de Ocurrencia", "sitocurren", "Lugar de Ocurrencia de la Emergencia");
    code(row++, "Servicio", "ups", 6, "nom_ups");

    // The captions follow the edition while the field names do not: coddiag1 is "Afec. Prin." in
    // the current edition and "Dx1" in the older one, and coddiag2 is "Dx1" and "Dx2". Caption
    // numbers are therefore no guide to field numbers.
    const char* const diagnoses[] = {"Afec. Prin.", "Dx1", "Dx2", "Dx3"};
    const char* const olderDiagnoses[] = {"Dx1", "Dx2", "Dx3", "Dx4"};
    for (int i = 1; i <= 4; ++i) {
        const std::string n = std::to_string(i);
        label((older ? olderDiagnoses : diagnoses)[i - 1], row, 0);
        g->addWidget(addLine("coddiag" + n, 5), row, 1);
        g->addWidget(lookupButton("coddiag" + n), row, 2);
        // Spans three columns, not four as in code, to keep column 6 for the diagnosis type.
        g->addWidget(addLine("nom_coddiag" + n, 150, true), row, 3, 1, 3);
        g->addWidget(addCombo("tipdiag" + n), row++, 6);
    }
    tip("coddiag1", older ? "Diagnóstico principal" : "Afección principal");
    if (!older) tip("nom_coddiag1", "Afección principal");
    // For i = 1 this gives the caption "Proc1" with the boxes codcpt1 and nom_codcpt1. The caption
    // is a temporary string whose c_str stays valid until code returns, so code must not keep the
    // pointer.
    for (int i = 1; i <= 4; ++i) code(row++, ("Proc" + std::to_string(i)).c_str(), "codcpt" + std::to_string(i), 5,
                                      "nom_codcpt" + std::to_string(i));
    label("Cond. de Salida", row, 0);
    addWide(addCombo("condicion"), row++);
    label("Fecha de Egreso", row, 0);
    g->addWidget(addDate("fecegr"), row, 1, 1, 2);
    tip("fecegr", kDateTip);
    label("Hora de Egreso", row, 4);
    g->addWidget(addLine("horegr", 5), row++, 5);
    tip("horegr", kHourTip);
    label("Destino", row, 0);
    addWide(addCombo("destino"), row++);
    code(row++, "EESS", "des_eess", 11, "nom_des_eess");
    code(row++, "Servicio", "des_ups", 6, "nom_des_ups");
    code(row++, "Prof. de Atención", "codpsal", 11, "nom_codpsal");
    tip("codpsal", "Ingrese el DNI del Médico");

    // Starts the observation group. Its dates, hours, professional and diagnoses have names of
    // their own, such as ofecegr beside fecegr and ocodpsal beside codpsal, because a name stands
    // for one box in the window.
    g->addWidget(addCheck("observ", q("Estancia en Observación")), row++, 0, 1, 7, Qt::AlignLeft);
    label("Fecha y Hora  Ingreso", row, 0);
    g->addWidget(addDate("ofecing"), row, 1, 1, 2);
    g->addWidget(addLine("ohoring", 5), row, 3);
    label("Fecha  y Hora Egreso", row, 4);
    g->addWidget(addDate("ofecegr"), row, 5);
    g->addWidget(addLine("ohoregr", 5), row++, 6);
    for (const char* d : {"ofecing", "ofecegr"}) tip(d, kDateTip);
    for (const char* h : {"ohoring", "ohoregr"}) tip(h, kHourTip);
    label("Cama", row, 0);
    g->addWidget(addLine("ocama", 10), row, 1, 1, 2);
    label("Estancia", row, 4);
    g->addWidget(addLine("totalest", 5, true), row++, 5);
    code(row++, "Prof.", "ocodpsal", 11, "nom_ocodpsal");
    tip("ocodpsal", "Ingrese el DNI del Médico que atendió la Observación");
    code(row++, "Dx1", "ocoddiag1", 5, "nom_ocoddiag1");
    tip("ocoddiag1", "Diagnóstico principal de la Observación");
    code(row++, "Dx2", "ocoddiag2", 5, "nom_ocoddiag2");
}

// The finder works on the form's own table and state buffer. exec blocks until it closes, and
// chosen is called only on Accepted, so a cancelled search does not tell the form to take a
// record.
void egre_eme::openFinder() {
    heme finder(form().store().table(), ctx_.session, form().state().buffer, ctx_.folders.images, this);
    if (finder.exec() == QDialog::Accepted) form().chosen();
}

QMdiSubWindow* openEgreEme(core::Context& ctx, MainWindow& main, lookups::Chooser* chooser) {
    return openRecordWindowOf<egre_eme, registration::EmergencyState>(ctx, main, chooser, registration::Edition::Current);
}

// Shares the window class and the state type with openEgreEme. Only the edition differs, and it
// reaches build through the form.
QMdiSubWindow* openEgreEme2(core::Context& ctx, MainWindow& main, lookups::Chooser* chooser) {
    return openRecordWindowOf<egre_eme, registration::EmergencyState>(ctx, main, chooser, registration::Edition::Older);
}
