// The option group "Egresos" / "Emergencias" of the quality-control and flat-export
// windows: one button per record kind, in a row.
#pragma once

#include <QGroupBox>
#include <QHBoxLayout>
#include <QRadioButton>

struct KindOptions {
    QGroupBox* group;
    QRadioButton *egresos, *emergencias;

    // The buttons take these object names.
    KindOptions(QWidget* parent, const char* egresosName, const char* emergenciasName)
        : group(new QGroupBox(parent)) {
        group->setObjectName("opcion");
        auto* row = new QHBoxLayout(group);
        egresos = new QRadioButton("Egresos", group);
        egresos->setObjectName(egresosName);
        emergencias = new QRadioButton("Emergencias", group);
        emergencias->setObjectName(emergenciasName);
        row->addWidget(egresos);
        row->addWidget(emergencias);
        row->addStretch();
    }
};
