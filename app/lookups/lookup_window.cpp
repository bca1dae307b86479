/*
 * Puts a window around a Lookup object, which holds the rows, the current row and the right to
 * choose. The model keeps no copy: it reads cells straight from that object, so each search must
 * be followed by a model reset, which showList does before it measures the columns and selects the
 * first row. Moving in the grid reports the current row to the Lookup; choosing by button, double
 * click or Enter goes through seleccionar, which stores the reply and then closes.
 */
#include "app/lookups/lookup_window.h"

#include <algorithm>

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// A valid parent means a cell, and cells of a flat table have no children, hence 0.
int LookupModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(l_.rowCount());
}

int LookupModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(l_.columns().size());
}

QVariant LookupModel::data(const QModelIndex& index, int role) const {
    // Only the rows on screen are ever decoded.
    if (role != Qt::DisplayRole || !index.isValid()) return {};
    return q(l_.cell(static_cast<size_t>(index.row()), static_cast<size_t>(index.column())));
}

QVariant LookupModel::headerData(int section, Qt::Orientation o, int role) const {
    if (role != Qt::DisplayRole) return {};
    if (o == Qt::Vertical) return {};
    return q(l_.columns().at(static_cast<size_t>(section)).header);
}

// The rows have already changed in the Lookup when this runs. The reset makes the view forget its
// old row count, current index and selection, so the caller has to select a row again.
void LookupModel::reload() {
    beginResetModel();
    endResetModel();
}

LookupWindow::LookupWindow(lookups::Lookup lookup, const QString& iconPath, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint),
      lookup_(std::move(lookup)) {
    const lookups::Member& m = lookup_.member();
    setObjectName(q(m.name));
    setWindowTitle(q(lookup_.caption()));
    setWindowIcon(QIcon(iconPath));
    setModal(true);

    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel("Texto:", this));
    txtTexto = new QLineEdit(this);
    txtTexto->setObjectName("txtTexto");
    txtTexto->setMaxLength(12);
    top->addWidget(txtTexto, 1);
    cmdBuscar = new QPushButton("Buscar", this);
    cmdBuscar->setObjectName("cmdBuscar");
    top->addWidget(cmdBuscar);
    layout->addLayout(top);

    grid = new QTableView(this);
    grid->setObjectName("grid");
    model_ = new LookupModel(lookup_, this);
    grid->setModel(model_);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->verticalHeader()->hide();
    // The names, after the code, take the room left over; a column beside them that
    // repeats one word (a service, a province) keeps to the width of its texts.
    grid->horizontalHeader()->setStretchLastSection(false);
    // The stretched column is the second, or the first when it stands alone: three columns give
    // min(1, 2) = 1, one column gives min(1, 0) = 0. With no columns there is no section to set.
    if (model_->columnCount() > 0)
        grid->horizontalHeader()->setSectionResizeMode(std::min(1, model_->columnCount() - 1), QHeaderView::Stretch);
    grid->installEventFilter(this);
    layout->addWidget(grid, 1);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    cmdSeleccionar = new QPushButton("Seleccionar", this);
    cmdSeleccionar->setObjectName("cmdSeleccionar");
    cmdSeleccionar->setVisible(m.showsSelect);
    cmdCerrar = new QPushButton("Cerrar", this);
    cmdCerrar->setObjectName("cmdCerrar");
    bottom->addWidget(cmdSeleccionar);
    bottom->addWidget(cmdCerrar);
    layout->addLayout(bottom);
    // Enter belongs to the box and the grid, never to a default button.
    for (QPushButton* b : {cmdBuscar, cmdSeleccionar, cmdCerrar}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    resize(640, 420);

    // textEdited reports the user's typing and not setText, so the correction does not call
    // itself. setText sends the cursor to the end, which is why its position is put back.
    connect(txtTexto, &QLineEdit::textEdited, this, [this](const QString& typed) {
        QString up = q(lookups::Lookup::boxText(typed.toStdString()));
        if (up != typed) {
            int at = txtTexto->cursorPosition();
            txtTexto->setText(up);
            txtTexto->setCursorPosition(at);
        }
    });
    connect(txtTexto, &QLineEdit::returnPressed, this, &LookupWindow::buscar);
    connect(cmdBuscar, &QPushButton::clicked, this, &LookupWindow::buscar);
    connect(cmdSeleccionar, &QPushButton::clicked, this, &LookupWindow::seleccionar);
    connect(cmdCerrar, &QPushButton::clicked, this, &QDialog::reject);
    connect(grid, &QTableView::doubleClicked, this, [this](const QModelIndex& i) {
        if (i.isValid()) seleccionar();
    });
    // The selection model exists only once setModel has run, and a later setModel would replace it
    // and lose this connection. It must also precede showList, whose selection of row 0 tells the
    // Lookup its current row.
    connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& now) {
                if (now.isValid()) lookup_.setCurrent(static_cast<size_t>(now.row()));
            });
    showList();
    txtTexto->setFocus();
}

void LookupWindow::showList() {
    model_->reload();
    // Each column as wide as its header and texts; the names never narrower than theirs.
    QHeaderView* h = grid->horizontalHeader();
    // sizeHintForColumn is public in QAbstractItemView but protected in QTableView, so it is
    // called through the base type.
    const QAbstractItemView* view = grid;
    int whole = 2 * grid->frameWidth() + grid->verticalScrollBar()->sizeHint().width();
    for (int c = 0; c < model_->columnCount(); ++c) {
        const int w = std::max(view->sizeHintForColumn(c), h->sectionSizeHint(c));
        whole += w;
        if (h->sectionResizeMode(c) != QHeaderView::Stretch) h->resizeSection(c, w);
    }
    const QScreen* s = screen();
    // The minimum width shows all columns without sideways scrolling, up to nine tenths of the
    // screen: on 1920 pixels the limit is 1728. The stretched column is counted in the sum
    // although the header sets its actual width.
    grid->setMinimumWidth(s ? std::min(whole, s->availableGeometry().width() * 9 / 10) : whole);
    cmdSeleccionar->setEnabled(lookup_.canChoose());
    if (lookup_.rowCount() > 0) grid->setCurrentIndex(model_->index(0, 0));
}

// With rows found the focus goes to the grid, where Enter chooses; with none it stays in the box
// for another text.
void LookupWindow::buscar() {
    lookup_.search(txtTexto->text().toStdString());
    showList();
    if (lookup_.rowCount() > 0) grid->setFocus();
    else txtTexto->setFocus();
}

// Double click and Enter arrive here whatever the state of the button, so canChoose is asked
// again. The reply is stored before accept, which ends the modal loop.
void LookupWindow::seleccionar() {
    if (!lookup_.canChoose()) return;
    creturn_ = lookup_.choose();
    accept();
}

bool LookupWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == grid && event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            seleccionar();
            // Returning true keeps the table and the dialog from handling the same Enter.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void LookupWindow::showEvent(QShowEvent* e) {
    // The base class may place the dialog itself while showing it, so the centring has to come
    // after.
    QDialog::showEvent(e);
    if (!lookup_.member().centred) return;
    if (QScreen* s = QGuiApplication::primaryScreen()) move(s->availableGeometry().center() - rect().center());
}
