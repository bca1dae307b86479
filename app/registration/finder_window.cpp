/*
 * Lets the user search stored records and copies the chosen one into the caller's buffer. The
 * window owns a finder, and a table model reads that finder's rows straight from it, so after a
 * search the model has to be reset before the grid shows the new result. Searching, reloading and
 * choosing run in that order, and whether a row can be chosen is asked of the finder at each step.
 * Keyboard, buttons and double click all end in the same two methods, and the dialog is accepted
 * once the buffer is filled.
 */
#include "app/registration/finder_window.h"

#include <QAbstractTableModel>
#include <QButtonGroup>
#include <QGridLayout>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>

#include "app/pictures.h"
#include "app/registration/hegre.h"
#include "app/registration/heme.h"

// The grid reads only the rows it draws, so a search that lists many rows stays quick.
class FinderModel : public QAbstractTableModel {
public:
    FinderModel(registration::Finder& f, const FinderView& view, QObject* parent)
        : QAbstractTableModel(parent), f_(f), view_(view) {}
    // A valid parent would mean the children of a cell; a flat table has none, so the answer there
    // is 0.
    int rowCount(const QModelIndex& p = {}) const override { return p.isValid() ? 0 : static_cast<int>(f_.rowCount()); }
    int columnCount(const QModelIndex& = {}) const override { return 6; }
    QVariant data(const QModelIndex& i, int role) const override {
        if (role != Qt::DisplayRole || !i.isValid()) return {};
        return QString::fromStdString(f_.cells(static_cast<size_t>(i.row()))[static_cast<size_t>(i.column())]);
    }
    QVariant headerData(int s, Qt::Orientation o, int role) const override {
        if (role != Qt::DisplayRole || o != Qt::Horizontal || s < 0 || s > 5) return {};
        return QString::fromUtf8(view_.headers[s]);
    }
    // The finder has already changed its rows when this runs. The reset makes the grid forget its
    // old row count, selection and current cell, so none of them can point past a shorter list.
    void reset() {
        beginResetModel();
        endResetModel();
    }

private:
    registration::Finder& f_;
    FinderView view_;
};

FinderWindow::FinderWindow(const FinderView& view, dbf::Table& records, core::Session& session,
                           registration::Record& buffer, const std::string& imagesFolder, QWidget* parent)
    : QDialog(parent), finder_(records, session, view.admission), buffer_(buffer) {
    setObjectName(view.name);
    setWindowTitle(QString::fromUtf8(view.caption));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    setModal(true);
    setWindowIcon(app::icon(imagesFolder, "binoc.ico"));
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QString::fromUtf8("Selecciones el criterio de búsqueda::")), 0, 0, 1, 4);
    auto* group = new QButtonGroup(this);
    const char* const captions[] = {"Hist. Clínica", "Doc. Identidad", "Apellidos y Nombres", "F. Egreso"};
    // The index is also the button's id. It must follow the order of the modes array in search(),
    // which pairs button i with mode i.
    for (int i = 0; i < 4; ++i) {
        modes_[i] = new QRadioButton(QString::fromUtf8(captions[i]));
        group->addButton(modes_[i], i);
        grid->addWidget(modes_[i], 1, i);
    }
    modes_[0]->setChecked(true);
    grid->addWidget(new QLabel("Texto:"), 2, 0);
    text_ = new QLineEdit;
    text_->setObjectName("texto");
    text_->setMaxLength(30);
    grid->addWidget(text_, 2, 1, 1, 3);
    // textEdited comes from the user's edits and not from setText, so rewriting the text here does
    // not call this again. setText sends the cursor to the end, hence the saved position.
    connect(text_, &QLineEdit::textEdited, this, [this](const QString& t) {
        int pos = text_->cursorPosition();
        text_->setText(QString::fromStdString(registration::Finder::boxText(t.toStdString())));
        text_->setCursorPosition(pos);
    });
    buscar_ = new QPushButton("Buscar");
    seleccionar_ = new QPushButton("Seleccionar");
    cerrar_ = new QPushButton("Cerrar");
    grid->addWidget(buscar_, 3, 1);
    grid->addWidget(seleccionar_, 3, 2);
    grid->addWidget(cerrar_, 3, 3);
    grid_ = new QTableView;
    model_ = new FinderModel(finder_, view, this);
    grid_->setModel(model_);
    // The model keeps six columns in both finders; hiding the last one leaves the column numbers
    // the same.
    grid_->setColumnHidden(5, !view.stayShown);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setStyleSheet("QTableView::item:selected { background: rgb(49, 106, 197); color: white; }");
    grid_->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    grid_->setMinimumSize(640, 300);
    grid->addWidget(grid_, 4, 0, 1, 4);
    // The filter is installed on the list and the text box alone; eventFilter tells them apart by
    // pointer.
    grid_->installEventFilter(this);
    text_->installEventFilter(this);

    connect(buscar_, &QPushButton::clicked, this, [this] { search(); });
    connect(seleccionar_, &QPushButton::clicked, this, [this] { choose(); });
    connect(cerrar_, &QPushButton::clicked, this, &QDialog::reject);
    connect(grid_, &QTableView::doubleClicked, this, [this](const QModelIndex& i) {
        if (i.column() <= 1) choose();
    });
    // Shows what the finder holds before any search. It uses the model, the grid and
    // "Seleccionar", so it comes after they are built.
    reload();
}

FinderWindow::~FinderWindow() = default;

void FinderWindow::reload() {
    model_->reset();
    // Headers and names are read whole; the rows in view give the widths.
    grid_->resizeColumnsToContents();
    // With nothing to choose the button goes off and no row is selected; otherwise the first row
    // is ready for Enter.
    seleccionar_->setEnabled(finder_.canChoose());
    if (finder_.canChoose()) grid_->selectRow(0);
}

// Reads the ticked option, runs the finder and moves the focus to where the user goes on: the list
// when it has a row to choose, else the text box for another try.
void FinderWindow::search() {
    using M = registration::Finder::Mode;
    const M modes[] = {M::HistClinica, M::DocIdentidad, M::ApellidosNombres, M::FEgreso};
    M mode = M::HistClinica;
    for (int i = 0; i < 4; ++i)
        if (modes_[i]->isChecked()) mode = modes[i];
    const std::string before = text_->text().toStdString();
    finder_.search(mode, before);
    // With an empty text, or one of spaces, the finder has been called but the list, its selection
    // and the focus stay as they are.
    if (before.find_first_not_of(' ') == std::string::npos) return;
    reload();
    if (finder_.canChoose()) grid_->setFocus();
    else text_->setFocus();
}

// Without a current cell the first row is taken. The buffer is filled before accept(), so the
// caller finds the record there as soon as the dialog ends.
void FinderWindow::choose() {
    if (!finder_.canChoose()) return;
    QModelIndex i = grid_->currentIndex();
    size_t row = i.isValid() ? static_cast<size_t>(i.row()) : 0;
    finder_.copyInto(row, buffer_);
    accept();
}

bool FinderWindow::eventFilter(QObject* watched, QEvent* event) {
    // The default button follows the focus: "Buscar" from the text box, "Seleccionar" from the
    // list.
    if (event->type() == QEvent::FocusIn) {
        buscar_->setDefault(watched == text_);
        seleccionar_->setDefault(watched == grid_);
    }
    if (event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        // Enter is used up here; passed on, it would also press the dialog's default button and
        // run the step twice. In the list, columns 0 and 1 choose directly and the others go
        // through the button, which ignores the click while disabled. With no current cell the
        // column is -1, so choose() runs and falls back to row 0.
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            if (watched == text_) search();
            else if (watched == grid_ && grid_->currentIndex().column() <= 1) choose();
            else if (watched == grid_) seleccionar_->click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Captions wrap onto two lines.
hegre::hegre(dbf::Table& egresos, core::Session& session, registration::Record& buffer, const std::string& imagesFolder,
             QWidget* parent)
    : FinderWindow({"hegre", "Seleccionar EGRESO", "fecing",
                    {"Historia\nClínica", "Documento de\nIdentidad", "Paciente", "Fecha de\nIngreso", "Fecha de\nEgreso",
                     "Estancia"},
                    true},
                   egresos, session, buffer, imagesFolder, parent) {}

// The final false hides the stay column, yet its header is still given because the model has six
// columns for both finders.
heme::heme(dbf::Table& emergencias, core::Session& session, registration::Record& buffer,
           const std::string& imagesFolder, QWidget* parent)
    : FinderWindow({"heme", "Seleccionar EMERGENCIA", "fecate",
                    {"Historia\nClínica", "Documento de Identidad", "Paciente", "Fecha de Ingreso", "Fecha de Egreso",
                     "Estancia"},
                    false},
                   emergencias, session, buffer, imagesFolder, parent) {}
