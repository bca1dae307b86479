/*
 * Lays out the hospital discharge form on the grid of the shared record window and opens it inside
 * the main window. build places the patient, the stay, the coded diagnoses and procedures, the
 * cancer staging and a framed delivery block, each box under a field name by which it is found
 * again. It keeps pointers to two labels and the frame, which showMore restyles according to the
 * form's oncology and delivery states. openFinder runs the search dialog and tells the form when a
 * record was accepted.
 */
#include "app/registration/egre_hosp.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/registration/hegre.h"

namespace {
QString q(const char* s) { return QString::fromUtf8(s); }
}  // namespace

// The base owns the form made here, and the body runs once the base is complete, so build may use
// form() and body(). The state is only referred to and has to outlive the window.
egre_hosp::egre_hosp(core::Context& ctx, registration::DischargeState& state, lookups::Chooser* chooser, QWidget* parent,
                     registration::Edition edition)
    : RecordWindow(ctx, std::make_unique<registration::DischargeForm>(ctx, state, chooser, edition), kName,
                   "Registro de Datos: Egresos", parent) {
    build();
}

// Columns run from 0 to 5, and row is always the next line to fill. The small lambdas further down
// capture it by reference and advance it themselves, so their calls must stay in the order in
// which the lines appear.
void egre_hosp::build() {
    int row = addEstablishmentBlock(0);
    label("Datos Generales del Paciente", row++, 0, 6);

    label("Nro. de HC.", row, 0);
    body()->addWidget(addLine("numhc", 15), row, 1, 1, 2);
    label("Doc. de Identidad", row, 3);
    // inRow puts both boxes into one grid cell, and a column span of -1 stretches that cell to the
    // right edge of the grid.
    body()->addWidget(inRow({addCombo("tipodoc"), addLine("doc_iden", 11)}), row, 4, 1, -1);
    ++row;
    label("Etnia", row, 0);
    body()->addWidget(addLine("etnia", 2), row, 1);
    body()->addWidget(lookupButton("etnia"), row, 2);
    body()->addWidget(addLine("des_etnia", 50, true), row, 3, 1, 2);
    ++row;
    label("Financiador", row, 0);
    addWide(addCombo("financia"), row++);
    label("Apellidos", row, 0);
    body()->addWidget(addLine("apell", 50), row, 1, 1, 2);
    label("Nombres", row, 3);
    body()->addWidget(addLine("nomb", 50), row, 4, 1, 2);
    ++row;
    label("Sexo", row, 0);
    body()->addWidget(addCombo("sexo"), row, 1, 1, 2);
    label("Edad", row, 3);
    body()->addWidget(inRow({addLine("edad", 3), addCombo("tipoedad")}), row, 4, 1, -1);
    ++row;
    label("Lug. Residencia", row, 0);
    body()->addWidget(addLine("ubigeo", 6), row, 1);
    body()->addWidget(lookupButton("ubigeo"), row, 2);
    label("Distrito", row, 3);
    body()->addWidget(addLine("des_dist", 40, true), row, 4);
    // The province sits under the district on a line without a caption at the left, hence row + 1
    // here and the step of 2 afterwards.
    label("Provincia", row + 1, 3);
    body()->addWidget(addLine("des_prov", 40, true), row + 1, 4);
    row += 2;
    label("Fech. Ingreso", row, 0);
    body()->addWidget(addDate("fecing"), row, 1);
    // line finds the box by name, so it has to follow the addDate that creates it.
    line("fecing")->setToolTip(q("Ingrese la fecha de ingreso en formato: dd/mm/yyyy"));
    label("Fech.Egreso", row, 3);
    body()->addWidget(addDate("fecegr"), row, 4);
    line("fecegr")->setToolTip(q("Ingrese la fecha de egreso en formato: dd/mm/yyyy"));
    ++row;
    label("Estancia", row, 0);
    body()->addWidget(addLine("totalest", 5, true), row, 1);
    label("Condición", row, 3);
    // The cell reaches the right edge, but the alignment keeps the list at its own width instead
    // of stretching it.
    body()->addWidget(addCombo("condicion"), row, 4, 1, -1, Qt::AlignLeft);
    ++row;

    // Builds one coded line and moves to the next. The description's name is derived from the
    // field: "coddiag1" gives "des_coddiag1", where the emergency form uses "nom_" for its
    // diagnoses. The code box is 6 wide for "ups" and 5 for the other fields.
    auto codeRow = [&](const char* caption, const std::string& field) {
        label(caption, row, 0);
        body()->addWidget(addLine(field, field == "ups" ? 6 : 5), row, 1);
        body()->addWidget(lookupButton(field), row, 2);
        body()->addWidget(addLine("des_" + field, 150, true), row, 3, 1, 3);
        ++row;
    };
    codeRow("Afección Principal", "coddiag1");
    // The edition matters only from here on: the tooltips of the main diagnosis and the delivery
    // block depend on it, while the lines above are the same in both.
    const bool older = form().edition() == registration::Edition::Older;
    line("coddiag1")->setToolTip(q(older ? "Diagnóstico principal" : "Afección  principal"));
    if (!older) line("des_coddiag1")->setToolTip(q("Afección  principal"));
    codeRow("2", "coddiag2");
    codeRow("3", "coddiag3");
    codeRow("4", "coddiag4");
    label("Causas externas de morbilidad", row++, 0, 6);
    codeRow("1", "cemorb1");
    codeRow("2", "cemorb2");
    label("Otros procedimientos dentro del Internamiento u Hospitalización", row++, 0, 6);
    codeRow("1", "codcpt1");
    codeRow("2", "codcpt2");
    codeRow("3", "codcpt3");
    codeRow("4", "codcpt4");
    codeRow("Servicio", "ups");
    // Not a codeRow, since this code is 11 wide and its description 40.
    label("Responsable que indica el Egreso", row, 0);
    body()->addWidget(addLine("codpsal", 11), row, 1);
    line("codpsal")->setToolTip(q("Ingrese el DNI del Médico"));
    body()->addWidget(lookupButton("codpsal"), row, 2);
    body()->addWidget(addLine("des_codpsal", 40, true), row, 3, 1, 3);
    ++row;

    // The label is kept because showMore colours it later; the same goes for the treatment label
    // below.
    lblEstadio_ = label("Estadio Oncológico", row, 0);
    addWide(addCombo("estadio"), row++);
    // Each stage value with its meaning, over the row.
    auto stage = [&](const char* letter, const char* name, const char* meaning, const char* tooltip) {
        label(letter, row, 0);
        addWide(inRow({addCombo(name), new QLabel(q(meaning))}), row++);
        combo(name)->setToolTip(q(tooltip));
    };
    stage("T", "valor_t", "(Tamaño)", "Tamaño y/o extensión del tumor primario");
    stage("N", "valor_n", "(Diseminación)",
          "Número y/o extensión de diseminación de ganglios (nódulos) linfáticos regionales");
    stage("M", "valor_m", "(Metástasis)",
          "Presencia de metástasis del cáncer, es decir, se ha diseminado a partes distantes del cuerpo");
    lblTratamien_ = label("Tratamiento", row, 0);
    addWide(addCombo("tratamien"), row++);

    // The delivery boxes get a frame and a grid of their own, so that showMore can mark the block
    // as a whole. The frame has no parent until the last line adds it to the body, which hands it
    // to the window.
    delivery_ = new QFrame;
    delivery_->setFrameShape(QFrame::StyledPanel);
    auto* d = new QGridLayout(delivery_);
    int at = 0;
    if (older) d->addWidget(new QLabel(q("Atención del Parto")), at++, 0, 1, 4);
    // The captions are plain labels added to d, because the frame's grid is not the one that
    // body() returns.
    d->addWidget(new QLabel(q(older ? "Gpo Prof." : "Grupo profesional que atendió el parto")), at, 0);
    d->addWidget(addCombo("prof_parto"), at++, 1);
    // pf_codpsal, its button and its description exist only in the older edition, so a look-up by
    // these names needs the same condition.
    if (older) {
        d->addWidget(new QLabel(q("Profesional")), at, 0);
        d->addWidget(addLine("pf_codpsal", 11), at, 1);
        line("pf_codpsal")->setToolTip(q("Ingrese el DNI del Médico"));
        d->addWidget(lookupButton("pf_codpsal"), at, 2);
        d->addWidget(addLine("des_pf_codpsal", 40, true), at++, 3);
    }
    d->addWidget(new QLabel(q("Fecha del parto")), at, 0);
    d->addWidget(addDate("fecparto"), at++, 1);
    line("fecparto")->setToolTip(q("Ingrese la fecha de parto en formato: dd/mm/yyyy"));
    d->addWidget(new QLabel(q("RN Vivos")), at, 0);
    d->addWidget(addLine("rnvivo", 1), at++, 1);
    line("rnvivo")->setToolTip(q("Nro de RN Vivos"));
    d->addWidget(new QLabel(q("RN Muertos")), at, 0);
    d->addWidget(addLine("rnmuerto", 1), at, 1);
    line("rnmuerto")->setToolTip(q("Nro de RN Muertos (Fallecidos)"));
    body()->addWidget(delivery_, row, 0, 1, 6);
}

// Changes looks only: it neither enables nor hides a box. Both states are written out each time,
// so after a record with oncology on, one with it off turns the labels back to black.
void egre_hosp::showMore() {
    lblEstadio_->setStyleSheet(form().oncologyOn() ? "color: red;" : "color: black;");
    lblTratamien_->setStyleSheet(form().oncologyOn() ? "color: red;" : "color: black;");
    delivery_->setAutoFillBackground(form().deliveryOn());
    // build starts with the panel frame; this call removes it while the delivery block is off and
    // brings it back when it is on.
    delivery_->setFrameShape(form().deliveryOn() ? QFrame::StyledPanel : QFrame::NoFrame);
}

// The search is modal and works on the form's table and state buffer. Closing it without accepting
// skips chosen.
void egre_hosp::openFinder() {
    hegre finder(form().store().table(), ctx_.session, form().state().buffer, ctx_.folders.images, this);
    if (finder.exec() == QDialog::Accepted) form().chosen();
}

QMdiSubWindow* openEgreHosp(core::Context& ctx, MainWindow& main, lookups::Chooser* chooser) {
    return openRecordWindowOf<egre_hosp, registration::DischargeState>(ctx, main, chooser, registration::Edition::Current);
}

// Differs from openEgreHosp only in the edition, which build reads back from the form.
QMdiSubWindow* openEgreHosp2(core::Context& ctx, MainWindow& main, lookups::Chooser* chooser) {
    return openRecordWindowOf<egre_hosp, registration::DischargeState>(ctx, main, chooser, registration::Edition::Older);
}
