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

egre_hosp::egre_hosp(core::Context& ctx, registration::DischargeState& state, lookups::Chooser* chooser, QWidget* parent,
                     registration::Edition edition)
    : RecordWindow(ctx, std::make_unique<registration::DischargeForm>(ctx, state, chooser, edition), kName,
                   "Registro de Datos: Egresos", parent) {
    build();
}

void egre_hosp::build() {
    int row = addEstablishmentBlock(0);
    label("Datos Generales del Paciente", row++, 0, 6);

    label("Nro. de HC.", row, 0);
    body()->addWidget(addLine("numhc", 15), row, 1);
    label("Doc. de Identidad", row, 3);
    body()->addWidget(addCombo("tipodoc"), row, 4);
    body()->addWidget(addLine("doc_iden", 11), row, 5);
    ++row;
    label("Etnia", row, 0);
    body()->addWidget(addLine("etnia", 2), row, 1);
    body()->addWidget(lookupButton("etnia"), row, 2);
    body()->addWidget(addLine("des_etnia", 50, true), row, 3);
    label("Financiador", row, 4);
    body()->addWidget(addCombo("financia"), row, 5);
    ++row;
    label("Apellidos", row, 0);
    body()->addWidget(addLine("apell", 50), row, 1, 1, 2);
    label("Nombres", row, 3);
    body()->addWidget(addLine("nomb", 50), row, 4, 1, 2);
    ++row;
    label("Sexo", row, 0);
    body()->addWidget(addCombo("sexo"), row, 1);
    label("Edad", row, 3);
    body()->addWidget(addLine("edad", 3), row, 4);
    body()->addWidget(addCombo("tipoedad"), row, 5);
    ++row;
    label("Lug. Residencia", row, 0);
    body()->addWidget(addLine("ubigeo", 6), row, 1);
    body()->addWidget(lookupButton("ubigeo"), row, 2);
    label("Distrito", row, 3);
    body()->addWidget(addLine("des_dist", 40, true), row, 4);
    label("Provincia", row + 1, 3);
    body()->addWidget(addLine("des_prov", 40, true), row + 1, 4);
    row += 2;
    label("Fech. Ingreso", row, 0);
    body()->addWidget(addDate("fecing"), row, 1);
    line("fecing")->setToolTip(q("Ingrese la fecha de ingreso en formato: dd/mm/yyyy"));
    label("Fech.Egreso", row, 3);
    body()->addWidget(addDate("fecegr"), row, 4);
    line("fecegr")->setToolTip(q("Ingrese la fecha de egreso en formato: dd/mm/yyyy"));
    ++row;
    label("Estancia", row, 0);
    body()->addWidget(addLine("totalest", 5, true), row, 1);
    label("Condición", row, 3);
    body()->addWidget(addCombo("condicion"), row, 4, 1, 2);
    ++row;

    auto codeRow = [&](const char* caption, const std::string& field) {
        label(caption, row, 0);
        body()->addWidget(addLine(field, field == "ups" ? 6 : 5), row, 1);
        body()->addWidget(lookupButton(field), row, 2);
        body()->addWidget(addLine("des_" + field, 150, true), row, 3, 1, 3);
        ++row;
    };
    codeRow("Afección Principal", "coddiag1");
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
    label("Responsable que indica el Egreso", row, 0);
    body()->addWidget(addLine("codpsal", 11), row, 1);
    line("codpsal")->setToolTip(q("Ingrese el DNI del Médico"));
    body()->addWidget(lookupButton("codpsal"), row, 2);
    body()->addWidget(addLine("des_codpsal", 40, true), row, 3, 1, 3);
    ++row;

    lblEstadio_ = label("Estadio Oncológico", row, 0);
    body()->addWidget(addCombo("estadio"), row, 1);
    label("T", row, 2);
    body()->addWidget(addCombo("valor_t"), row, 3);
    combo("valor_t")->setToolTip(q("Tamaño y/o extensión del tumor primario"));
    label("(Tamaño)", row, 4);
    ++row;
    label("N", row, 2);
    body()->addWidget(addCombo("valor_n"), row, 3);
    combo("valor_n")->setToolTip(q("Número y/o extensión de diseminación de ganglios (nódulos) linfáticos regionales"));
    label("(Diseminación)", row, 4);
    ++row;
    label("M", row, 2);
    body()->addWidget(addCombo("valor_m"), row, 3);
    combo("valor_m")->setToolTip(q("Presencia de metástasis del cáncer, es decir, se ha diseminado a partes distantes del cuerpo"));
    label("(Metástasis)", row, 4);
    ++row;
    lblTratamien_ = label("Tratamiento", row, 0);
    body()->addWidget(addCombo("tratamien"), row, 1, 1, 3);
    ++row;

    delivery_ = new QFrame;
    delivery_->setFrameShape(QFrame::StyledPanel);
    auto* d = new QGridLayout(delivery_);
    int at = 0;
    if (older) d->addWidget(new QLabel(q("Atención del Parto")), at++, 0, 1, 4);
    d->addWidget(new QLabel(q(older ? "Gpo Prof." : "Grupo profesional que atendió el parto")), at, 0);
    d->addWidget(addCombo("prof_parto"), at++, 1);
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

void egre_hosp::showMore() {
    lblEstadio_->setStyleSheet(form().oncologyOn() ? "color: red;" : "color: black;");
    lblTratamien_->setStyleSheet(form().oncologyOn() ? "color: red;" : "color: black;");
    delivery_->setAutoFillBackground(form().deliveryOn());
    delivery_->setFrameShape(form().deliveryOn() ? QFrame::StyledPanel : QFrame::NoFrame);
}

void egre_hosp::openFinder() {
    hegre finder(form().store().table(), ctx_.session, form().state().buffer, ctx_.folders.images, this);
    if (finder.exec() == QDialog::Accepted) form().chosen();
}

QMdiSubWindow* openEgreHosp(core::Context& ctx, MainWindow& main, lookups::Chooser* chooser) {
    return openRecordWindowOf<egre_hosp, registration::DischargeState>(ctx, main, chooser, registration::Edition::Current);
}

QMdiSubWindow* openEgreHosp2(core::Context& ctx, MainWindow& main, lookups::Chooser* chooser) {
    return openRecordWindowOf<egre_hosp, registration::DischargeState>(ctx, main, chooser, registration::Edition::Older);
}
