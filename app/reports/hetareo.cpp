/*
 * Shows the bands of one age-group set in a grid and lets the user retype their short labels in
 * place. The bands live in set_; the grid is only a copy that fill() rebuilds after a change, with
 * band i on row i, so a row number serves directly as a band index. Edits of a label go from the
 * cell through itemChanged to set_, and a refused one is put back from there. While the code
 * itself writes cells, filling_ must be true, or those writes would be taken for the user's.
 */
#include "app/reports/hetareo.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/guard.h"
#include "app/reports/hetareo1.h"
#include "core/text.h"

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// The label cell takes no more than the band editor's label does.
class LabelDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& o, const QModelIndex& i) const override {
        QWidget* w = QStyledItemDelegate::createEditor(parent, o, i);
        // The cast gives null if the editor is missing or is no line edit, and the limit is then
        // simply not set.
        if (auto* e = qobject_cast<QLineEdit*>(w)) e->setMaxLength(11);
        return w;
    }
};

// For "2;Adultos" this gives "2". Without a semicolon find() returns npos and the whole argument
// is taken.
std::string digitOf(const std::string& argument) { return argument.substr(0, argument.find(';')); }
// The trimmed text behind the first semicolon, "Adultos" for "2; Adultos"; empty when there is no
// semicolon.
std::string nameOf(const std::string& argument) {
    size_t semi = argument.find(';');
    return semi == std::string::npos ? std::string() : core::trim(argument.substr(semi + 1));
}

}  // namespace

// The set number is "90" and the digit, so "1;..." opens set "901". set_ is built before the body
// runs, so if it throws no grid or button has been made yet.
hetareo::hetareo(core::Context& ctx, const std::string& argument, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint),
      ctx_(ctx), set_(ctx.tables, "90" + digitOf(argument)) {
    setObjectName("hetareo");
    setWindowTitle(QString::fromUtf8("Editor Grupo Etáreo: ") + q(nameOf(argument)));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    grid = new QTableWidget(0, 5, this);
    grid->setObjectName("grid");
    grid->setHorizontalHeaderLabels({QString::fromUtf8("Cód."), QString::fromUtf8("Descripción"), "Abreviado", "Desde", "Hasta"});
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    // These triggers reach only column 2 in practice, because fill() takes the editable flag from
    // the cells of the other columns.
    grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                          QAbstractItemView::AnyKeyPressed);
    grid->verticalHeader()->hide();
    grid->setItemDelegateForColumn(2, new LabelDelegate(grid));
    grid->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    grid->setStyleSheet("QTableWidget { color: black; background: white; }"
                        "QTableWidget::item:selected { color: white; background: rgb(49, 106, 197); }");
    layout->addWidget(grid);
    // The signal also comes when code changes an item, hence the test of filling_. A label that is
    // stored needs nothing more; after a refusal the stored one is written back with filling_ set,
    // so that this does not start another save.
    connect(grid, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (filling_ || item->column() != 2) return;
        size_t row = static_cast<size_t>(item->row());
        std::string text = item->text().toStdString();
        if (app::guarded(ctx_, "hetareo", "grabar el abreviado", [&] { set_.setAbrev(row, text); })) return;
        filling_ = true;   // refused: the cell shows what is stored
        item->setText(q(set_.bands().at(row).abrev));
        filling_ = false;
    });

    auto* buttons = new QHBoxLayout;
    auto button = [&](const char* name, const char* caption) {
        auto* b = new QPushButton(QString::fromUtf8(caption), this);
        b->setObjectName(name);
        // Push buttons in a QDialog are auto-default, so Enter in the dialog could otherwise press
        // one of them.
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    // The four editing buttons exist but are never shown; the standard set keeps its bands.
    cmdAgregar = button("cmdAgregar", "Agregar");
    cmdEditar = button("cmdEditar", "EDITAR");
    cmdQuitar = button("cmdQuitar", "Quitar");
    cmdVerificar = button("cmdVerificar", "Verificar");
    for (QPushButton* b : {cmdAgregar, cmdEditar, cmdQuitar, cmdVerificar}) {
        b->setVisible(false);
        b->setEnabled(set_.set() != "901");
    }
    buttons->addStretch();
    cmdCerrar = button("cmdCerrar", "Cerrar");
    layout->addLayout(buttons);
    connect(cmdAgregar, &QPushButton::clicked, this, &hetareo::agregar);
    connect(cmdEditar, &QPushButton::clicked, this, &hetareo::editar);
    connect(cmdQuitar, &QPushButton::clicked, this, &hetareo::quitar);
    connect(cmdVerificar, &QPushButton::clicked, this, &hetareo::verificar);
    connect(cmdCerrar, &QPushButton::clicked, this, &QDialog::reject);
    fill(0);
    resize(560, 360);
}

// Rebuilds all rows from set_ and then makes `current` the current row. No value, or a row past
// the end, selects nothing, so fill(0) also works for an empty set.
void hetareo::fill(std::optional<int> current) {
    filling_ = true;
    const auto& bands = set_.bands();
    grid->setRowCount(static_cast<int>(bands.size()));
    for (size_t i = 0; i < bands.size(); ++i) {
        const reports::Band& b = bands[i];
        const QString cells[] = {QString::number(b.cod), q(b.desc), q(b.abrev), q(reports::gridLimit(b.ini)),
                                 q(reports::gridLimit(b.fin))};
        for (int c = 0; c < 5; ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            if (c != 2) item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            grid->setItem(static_cast<int>(i), c, item);
        }
    }
    filling_ = false;
    if (current && *current < grid->rowCount()) grid->setCurrentCell(*current, 0);
}

// The argument is the row count before the rebuild, which is the index of a band added at the end:
// with 3 bands, row 3 of the new 4. If nothing was added, row 3 does not exist and no row is
// chosen.
void hetareo::agregar() {
    app::guarded(ctx_, "hetareo", "agregar un rango", [&] { set_.agregar(); });
    fill(grid->rowCount());
    grid->setFocus();
}

// The editor works on the same set_, so after "OK" a refill is enough to show its changes; after
// another reply the grid stays as it is.
void hetareo::editar() {
    int row = grid->currentRow();
    // currentRow() is -1 when no cell is current; cast to size_t it would become a huge index.
    if (row < 0) return;
    hetareo1 editor(ctx_, set_, static_cast<size_t>(row), this);
    editor.exec();
    if (editor.reply() != "OK") return;
    fill(0);
    grid->setFocus();
}

// Refills whether or not the removal succeeded, so the grid matches set_ either way, and goes back
// to the first row.
void hetareo::quitar() {
    int row = grid->currentRow();
    if (row < 0) return;
    app::guarded(ctx_, "hetareo", "quitar el rango", [&] { set_.quitar(static_cast<size_t>(row)); });
    fill(0);
}

// Changes no band: when the check reports something, its message goes to the status line and the
// grid moves to the band concerned. With no report nothing happens on screen.
void hetareo::verificar() {
    auto v = reports::verificar(set_.bands());
    if (!v) return;
    ctx_.ui.status(v->message, 0);
    grid->setCurrentCell(static_cast<int>(v->band), 0);
    grid->setFocus();
}
