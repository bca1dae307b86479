// The windows that open inside the 800x680 main window: each fits in it with its title
// bar in view, scrolls to the field that takes the focus and marks that field, and shows
// its lists' and look-ups' texts whole.
#include <QtTest>

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionComboBox>
#include <QTableView>

#include "app/lookups/lookup_window.h"
#include "app/lookups/mpersonal.h"
#include "app/registration/egre_eme.h"
#include "app/registration/egre_hosp.h"
#include "app/tests/demo_program.h"
#include "app/tests/focus_mark.h"
#include "core/dates.h"
#include "dbf/table.h"

namespace {

bool wholeInView(QWidget* w) { return w->isVisible() && w->visibleRegion().boundingRect() == w->rect(); }

// A closed list draws its chosen text in its edit field, less a pixel each side, cut where
// the field ends.
bool showsWhole(QComboBox* c) {
    QStyleOptionComboBox opt;
    opt.initFrom(c);
    opt.editable = false;
    opt.frame = c->hasFrame();
    opt.currentText = c->currentText();
    const QRect field = c->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, c);
    return field.width() - 2 >= c->fontMetrics().horizontalAdvance(c->currentText());
}

}  // namespace

class InnerWindowsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<DemoProgram> demo;

    UserDriver& user() { return *demo->user; }
    QMdiArea* area() { return demo->main().workspace(); }

    // `ambito` the installation's level, as DemoProgram takes it.
    void start(const std::string& ambito = "1") {
        demo = std::make_unique<DemoProgram>(ambito);
        demo->start();
        user().answer("Activar la búsqueda por descripción", Qt::Key_Escape);
    }

    // From a pad's hot key, the bar so many places down the popup.
    QMdiSubWindow* openBar(Qt::Key pad, int down) {
        user().press(pad, Qt::AltModifier);
        for (int i = 0; i < down; ++i) user().press(Qt::Key_Down);
        user().press(Qt::Key_Return);
        return area()->activeSubWindow();
    }

    // The form a pad's "Registro" opens, after "Nuevo".
    template <class Form>
    Form* openNew(Qt::Key pad) {
        QMdiSubWindow* sub = openBar(pad, 1);
        auto* form = sub ? qobject_cast<Form*>(sub->widget()) : nullptr;
        if (form) user().click(form->button("btnNuevo"));
        return form;
    }

    void fits(QMdiSubWindow* sub) {
        QVERIFY(sub);
        const QRect inside = area()->viewport()->rect();
        QVERIFY2(inside.contains(sub->geometry()),
                 qPrintable(QString("%1: %2,%3 %4x%5 in %6x%7")
                                .arg(sub->windowTitle())
                                .arg(sub->x()).arg(sub->y()).arg(sub->width()).arg(sub->height())
                                .arg(inside.width()).arg(inside.height())));
        // Its buttons are in view, not below or beside the main window's edge.
        for (QPushButton* b : sub->widget()->findChildren<QPushButton*>())
            if (b->isVisibleTo(sub->widget()) && !b->text().isEmpty() && b->text() != "...")
                QVERIFY2(wholeInView(b), qPrintable(sub->windowTitle() + ": " + b->text()));
    }

    // Sets each list of a window to its longest item, brought into view; returns those
    // that do not show it whole.
    static QStringList cutLists(QWidget* window) {
        QStringList cut;
        for (QComboBox* c : window->findChildren<QComboBox*>()) {
            int longest = -1, widest = 0;
            for (int i = 0; i < c->count(); ++i)
                if (const int w = c->fontMetrics().horizontalAdvance(c->itemText(i)); w > widest) {
                    widest = w;
                    longest = i;
                }
            if (longest < 0) continue;
            c->setCurrentIndex(longest);
            UserDriver::settle();
            if (auto* scroll = window->findChild<QScrollArea*>(); scroll && scroll->isAncestorOf(c))
                scroll->ensureWidgetVisible(c, 0, 0);
            if (!showsWhole(c) || !wholeInView(c))
                cut << QString("%1 \"%2\" (%3 px in %4)").arg(c->objectName(), c->currentText()).arg(widest).arg(c->width());
        }
        return cut;
    }

    // The older discharge edition writes the attending professional, which the table then held.
    void giveTheTableItsOlderColumn() {
        const std::string path = demo->root + "/Data/egresos.dbf";
        std::vector<dbf::Field> fields = dbf::Table::open(path).fields();
        fields.push_back(dbf::Field::character("pf_codpsal", 11));
        dbf::Table::create(path, fields);
    }

    // Enter through a form's fields, typing a value where the field needs one to let
    // the focus go; each field reached is in view and marked.
    void walk(RecordWindow* form, const std::vector<std::pair<const char*, QString>>& steps) {
        for (const auto& [name, text] : steps) {
            QCOMPARE(user().focusName(), QString(name));
            QWidget* field = form->widget(name);
            QVERIFY2(wholeInView(field), name);
            QVERIFY2(focusMarked(field), name);
            if (!text.isEmpty()) user().type(text);
            user().press(Qt::Key_Return);
        }
    }

    void walkTheFields(egre_hosp* form) {
        walk(form, {{"numhc", "HC1"}, {"tipodoc", "1"}, {"doc_iden", "45678901"}, {"etnia", "80"}, {"financia", "02"},
                    {"apell", "PEREZ"}, {"nomb", "ANA"}, {"sexo", "2"}, {"edad", "30"}, {"tipoedad", "A"},
                    {"ubigeo", "150101"}, {"fecing", ""}, {"fecegr", ""}, {"condicion", "1"}, {"coddiag1", "A090"},
                    {"coddiag2", ""}, {"coddiag3", ""}, {"coddiag4", ""}, {"codcpt1", ""}, {"codcpt2", ""},
                    {"codcpt3", ""}, {"codcpt4", ""}, {"ups", "240100"}, {"codpsal", "14012345601"}});
    }

    // The same walk through the emergency form, down to its physician.
    void walkTheEmergencyFields(egre_eme* form) {
        const QString today = QString::fromStdString(core::formatDate(core::today()));
        walk(form, {{"fecate", today},    {"horate", "0800"},      {"prioridad", "1"},      {"numhc", "HC1"},
                    {"form_ing", "1"},    {"tipodoc", "1"},        {"doc_iden", "45678901"}, {"etnia", "80"},
                    {"financia", "02"},   {"sexo", "2"},           {"edad", "30"},          {"tipoedad", "A"},
                    {"apell", "PEREZ"},   {"nomb", "ANA"},         {"direcc", ""},          {"ubig_resha", "150101"},
                    {"ubig_proce", "150101"}, {"acompana", ""},    {"atipodoc", "9"},       {"motaten", "07"},
                    {"sitocurren", "150101"}, {"ups", "230101"},   {"coddiag1", "J189"},    {"tipdiag1", "D"},
                    {"coddiag2", ""},     {"tipdiag2", ""},        {"coddiag3", ""},        {"tipdiag3", ""},
                    {"coddiag4", ""},     {"tipdiag4", ""},        {"codcpt1", ""},         {"codcpt2", ""},
                    {"codcpt3", ""},      {"codcpt4", ""},         {"condicion", "1"},      {"fecegr", today},
                    {"horegr", "1030"},   {"destino", ""},         {"codpsal", "14012345601"}});
        QCOMPARE(user().focusName(), QString("observ"));
        QVERIFY(wholeInView(form->widget("observ")));
    }

private slots:
    void cleanup() { demo.reset(); }

    void theEmergencyFormFitsTheMainWindowAndScrollsToItsFields() {
        start();
        QMdiSubWindow* sub = openBar(Qt::Key_M, 1);
        QCOMPARE(sub->windowTitle(), QString::fromUtf8("Registro de Datos: Emergencia"));
        fits(sub);
        auto* scroll = sub->widget()->findChild<QScrollArea*>();
        QVERIFY(scroll && scroll->verticalScrollBar()->maximum() > 0);
        auto* form = qobject_cast<egre_eme*>(sub->widget());
        QVERIFY(form);
        user().click(form->button("btnNuevo"));
        walkTheEmergencyFields(form);
        sub->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        // The older edition fits too.
        sub = openEgreEme2(demo->program->context(), demo->main(), nullptr);
        fits(sub);
    }

    void theConfigurationAndTheDischargeFormFitTheMainWindow() {
        start();
        QMdiSubWindow* config = openBar(Qt::Key_A, 1);
        QCOMPARE(config->windowTitle(), QString::fromUtf8("Configuración Local"));
        fits(config);
        config->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        QMdiSubWindow* sub = openBar(Qt::Key_E, 1);
        QCOMPARE(sub->windowTitle(), QString::fromUtf8("Registro de Datos: Egresos"));
        fits(sub);
        // Its content is taller than the main window: it scrolls, the toolbar stays.
        auto* scroll = sub->widget()->findChild<QScrollArea*>();
        QVERIFY(scroll && scroll->verticalScrollBar()->maximum() > 0);
        sub->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The send and trama import windows of an establishment, and the report-filter
    // window over the whole workspace.
    void theExchangeAndReportWindowsFitTheMainWindow() {
        start();
        QMdiSubWindow* send = openBar(Qt::Key_A, 4);   // past "Configuración local", "Usuarios", "Profesional"
        QVERIFY(send);
        QCOMPARE(send->windowTitle(), QString::fromUtf8("Envio de información"));
        fits(send);
        send->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QMdiSubWindow* import = openBar(Qt::Key_A, 6);   // then "Recepción", "Importar información (TRAMAS)"
        QVERIFY(import);
        QCOMPARE(import->windowTitle(), QString::fromUtf8("Importar información (TRAMAS)"));
        fits(import);
        import->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        user().press(Qt::Key_E, Qt::AltModifier);
        user().press(Qt::Key_Down);
        user().press(Qt::Key_Down);   // "Reportes"
        user().press(Qt::Key_Right);
        user().press(Qt::Key_Return);   // "Generales"
        QMdiSubWindow* filters = area()->activeSubWindow();
        QVERIFY(filters);
        QCOMPARE(filters->windowTitle(), QString("Generador de reportes"));
        fits(filters);
    }

    void theOlderDischargeFormFitsTheMainWindow() {
        start();
        giveTheTableItsOlderColumn();
        QMdiSubWindow* sub = openEgreHosp2(demo->program->context(), demo->main(), nullptr);
        fits(sub);
    }

    // Without a window manager nothing but the program makes the main window active again
    // once the walk's message boxes ("Activar la búsqueda por descripción") have closed:
    // each field reached is still in view and marked.
    void theFocusedFieldComesIntoViewWithoutAWindowManager() {
        start();
        auto* emergency = openNew<egre_eme>(Qt::Key_M);
        QVERIFY(emergency);
        user().withoutWindowManager();
        walkTheEmergencyFields(emergency);
        QCOMPARE(QApplication::activeWindow(), static_cast<QWidget*>(&demo->main()));
        QMdiSubWindow* sub = area()->subWindowList().front();
        sub->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        sub = openEgreHosp(demo->program->context(), demo->main(), nullptr);
        auto* discharge = qobject_cast<egre_hosp*>(sub->widget());
        QVERIFY(discharge);
        user().click(discharge->button("btnNuevo"));
        walkTheFields(discharge);
    }

    // A form dragged by its title bar down past the workspace's edge stays inside it, so
    // the fields Enter reaches stay in view.
    void aDraggedFormStaysInsideTheWorkspace() {
        start();
        QMdiSubWindow* sub = openBar(Qt::Key_M, 1);
        auto* form = qobject_cast<egre_eme*>(sub->widget());
        QVERIFY(form);
        // The pointer goes down the workspace; the window under it follows.
        QWidget* space = area()->viewport();
        const QPoint title(sub->width() / 2, sub->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, sub) / 2);
        const QPoint from = sub->mapTo(space, title);
        QTest::mouseMove(sub, title);
        QTest::mousePress(sub, Qt::LeftButton, Qt::NoModifier, title);
        for (int dy = 20; dy <= 200; dy += 20) QTest::mouseMove(sub, sub->mapFrom(space, from + QPoint(0, dy)));
        QTest::mouseRelease(sub, Qt::LeftButton, Qt::NoModifier, sub->mapFrom(space, from + QPoint(0, 200)));
        UserDriver::settle();
        fits(sub);
        user().click(form->button("btnNuevo"));
        walkTheEmergencyFields(form);
    }

    // Each list of each entry form, set to its longest item, shows it whole, and the form
    // still fits the workspace's width: it scrolls only up and down.
    void everyListShowsItsLongestItemWhole_data() {
        QTest::addColumn<int>("edition");
        QTest::newRow("emergencias") << 0;
        QTest::newRow("emergencias, anterior") << 1;
        QTest::newRow("egresos") << 2;
        QTest::newRow("egresos, anterior") << 3;
    }
    void everyListShowsItsLongestItemWhole() {
        QFETCH(int, edition);
        start();
        if (edition == 3) giveTheTableItsOlderColumn();
        using Open = QMdiSubWindow* (*)(core::Context&, MainWindow&, lookups::Chooser*);
        const Open open[] = {openEgreEme, openEgreEme2, openEgreHosp, openEgreHosp2};
        QMdiSubWindow* sub = open[edition](demo->program->context(), demo->main(), nullptr);
        fits(sub);
        auto* form = qobject_cast<RecordWindow*>(sub->widget());
        QVERIFY(form);
        user().click(form->button("btnNuevo"));
        const QStringList cut = cutLists(form);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join("; ")));
        auto* scroll = form->findChild<QScrollArea*>();
        QCOMPARE(scroll->horizontalScrollBar()->maximum(), 0);
        QVERIFY(scroll->widget()->minimumSizeHint().width() <= scroll->viewport()->width());
    }

    // The exchange windows' lists, each set to its longest item, show it whole, at an
    // establishment and at a micro-network, and each window still fits the workspace.
    void everyExchangeListShowsItsLongestItemWhole_data() {
        QTest::addColumn<QString>("ambito");
        QTest::addColumn<int>("pad");
        QTest::addColumn<int>("down");   // the bar's place in its popup
        QTest::addColumn<QString>("title");
        const QString send = QString::fromUtf8("Envio de información"), reception = QString::fromUtf8("Recepción de información");
        QTest::newRow("send, establishment") << "1" << int(Qt::Key_A) << 4 << send;
        QTest::newRow("reception, establishment") << "1" << int(Qt::Key_A) << 5 << reception;
        QTest::newRow("trama import, establishment") << "1" << int(Qt::Key_A) << 6 << "Importar información (TRAMAS)";
        QTest::newRow("quality control, establishment") << "1" << int(Qt::Key_U) << 1
                                                   << QString::fromUtf8("Control de calidad de información");
        QTest::newRow("send, micro-network") << "2" << int(Qt::Key_A) << 4 << send;
        QTest::newRow("reception, micro-network") << "2" << int(Qt::Key_A) << 5 << reception;
    }
    void everyExchangeListShowsItsLongestItemWhole() {
        QFETCH(QString, ambito);
        QFETCH(int, pad);
        QFETCH(int, down);
        QFETCH(QString, title);
        start(ambito.toStdString());
        QMdiSubWindow* sub = openBar(Qt::Key(pad), down);
        QVERIFY(sub);
        QCOMPARE(sub->windowTitle(), title);
        const QStringList cut = cutLists(sub->widget());
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join("; ")));
        fits(sub);
    }

    // The configuration's lists and the professional registry's show their items whole too.
    void theConfigurationAndRegistryListsShowTheirLongestItemsWhole() {
        start();
        QMdiSubWindow* config = openBar(Qt::Key_A, 1);
        QCOMPARE(config->windowTitle(), QString::fromUtf8("Configuración Local"));
        QStringList cut = cutLists(config->widget());
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join("; ")));
        config->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        bool seen = false;
        user().whenOpens("mpersonal", [&](QWidget* registry) {
            seen = true;
            cut = cutLists(registry);
            QTest::mouseClick(qobject_cast<mpersonal*>(registry)->salir, Qt::LeftButton);
        });
        openBar(Qt::Key_A, 3);
        QVERIFY(seen);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join("; ")));
    }

    // The service look-up of the discharge form gives its room to the service names; the
    // column beside them, "HOSPITALIZACIÓN" over and over, keeps to the width of its texts.
    void theServiceLookUpGivesItsRoomToTheNames() {
        start();
        auto* form = openNew<egre_hosp>(Qt::Key_E);
        QVERIFY(form);
        int names = -1, namesText = 0, service = -1, serviceText = 0, spare = -1;
        user().whenOpens("hups", [&](QWidget* w) {
            auto* look = qobject_cast<LookupWindow*>(w);
            QHeaderView* h = look->grid->horizontalHeader();
            QCOMPARE(h->count(), 3);
            const QAbstractItemView* view = look->grid;
            auto text = [&](int c) { return std::max(view->sizeHintForColumn(c), h->sectionSizeHint(c)); };
            names = h->sectionSize(1);
            namesText = text(1);
            service = h->sectionSize(2);
            serviceText = text(2);
            spare = look->grid->viewport()->width() - h->length();
            QTest::mouseClick(look->cmdCerrar, Qt::LeftButton);
        });
        user().click(form->button("bus_ups"));
        QVERIFY2(names >= namesText, qPrintable(QString("%1 < %2").arg(names).arg(namesText)));
        QCOMPARE(service, serviceText);
        QCOMPARE(spare, 0);   // nothing left over, nothing cut at the right
        QVERIFY(names > service);
    }

    void theFocusedFieldIsScrolledIntoViewAndMarked() {
        start();
        auto* form = openNew<egre_hosp>(Qt::Key_E);
        QVERIFY(form);
        walkTheFields(form);
        // Enter in the last field goes round to the first.
        QCOMPARE(user().focusName(), QString("numhc"));
        QVERIFY(!focusMarked(form->widget("nomb")));

        // A refused save (no dates) puts the focus on a failed field, wherever it lies.
        user().click(form->button("btnGuardar"));
        QWidget* failed = QApplication::focusWidget();
        QVERIFY(failed && form->isAncestorOf(failed));
        QVERIFY(wholeInView(failed));
        QVERIFY(focusMarked(failed));
    }
};

QTEST_MAIN(InnerWindowsTest)
#include "inner_windows_test.moc"
