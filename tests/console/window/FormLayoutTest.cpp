// Every form of the console as a person meets it: opened as the console opens it, on a screen of
// 1024 x 768 and of 1280 x 800, each form lies on the screen, shows every control whole and apart
// from the others, with text that reads on its background; and in the Dutch interface no control
// says "... not found" or carries an English standard caption.
//
// The screen size of the offscreen platform is fixed when the program starts, so each size is walked
// by a child process of this test program started on a screen of that size.
#include "BedienTaal.h"
#include "ComOptie.h"
#include "ConsoleForms.h"
#include "DTconversie.h"
#include "FirstAdmin.h"
#include "FormAccess.h"
#include "FrmSysInf.h"
#include "InstLok.h"
#include "InstOper.h"
#include "InstSGrp.h"
#include "KuvTables.h"
#include "Opstart.h"
#include "Opties.h"
#include "RecordingPrinters.h"
#include "RosterColours.h"
#include "TaalSeed.h"
#include "TestChild.h"
#include "TypedTables.h"
#include "Verwijde.h"
#include "application/ApplicationTitle.h"
#include "dialogs/FormFit.h"
#include "dialogs/StandardTexts.h"
#include "dienstrooster.h"
#include "frmDisable.h"
#include "frmNdagin.h"
#include "frmSAPI.h"
#include "frmStatAlrm.h"
#include "frmWords.h"
#include "kopiefrm.h"
#include "operator.h"
#include "prev2_32.h"
#include "qrselect.h"
#include "report/QRPage.h"
#include "report/QRPrinter.h"
#include "widgets/AlignEdit.h"
#include "widgets/TVXButton.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSet>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// What an edit's frame and text margins take of its width.
constexpr int kEditFrame = 8;

// --- What a person must be able to see ---------------------------------------------------------

// Inside a scrolled area a control may lie beyond the part in view: it is scrolled to, not cut off.
bool InScrolledContent(const QWidget *w, const QWidget *form)
{
    for (const QWidget *p = w->parentWidget(); p && p != form; p = p->parentWidget())
        if (const auto *area = qobject_cast<const QAbstractScrollArea *>(p); area && w != area->viewport())
            return area->viewport()->isAncestorOf(w);
    return false;
}

bool IsInput(const QWidget *w)
{
    return qobject_cast<const QAbstractButton *>(w) || qobject_cast<const QLineEdit *>(w) ||
        qobject_cast<const QAbstractSpinBox *>(w) || qobject_cast<const QComboBox *>(w) ||
        qobject_cast<const QAbstractScrollArea *>(w);
}

// The background a control's text is drawn on: the nearest panel that fills its own background.
QColor Background(const QWidget *w)
{
    for (const QWidget *p = w; p; p = p->parentWidget())
        if (p->autoFillBackground() || p->isWindow())
            return p->palette().color(QPalette::Active, p->backgroundRole());
    return w->palette().color(QPalette::Window);
}

QString Describe(const QWidget *w)
{
    QString text;
    if (const auto *label = qobject_cast<const QLabel *>(w))
        text = label->text();
    else if (const auto *button = qobject_cast<const QAbstractButton *>(w))
        text = button->text();
    QString name = w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
    return text.isEmpty() ? name : name + QStringLiteral(" \"") + text + QLatin1Char('"');
}

// Everything about one open form that a person could not use.
QStringList LayoutFaults(const QWidget *form)
{
    QStringList faults;
    const QRect screen = form->screen()->availableGeometry();
    if (!screen.contains(form->frameGeometry()))
        faults << QStringLiteral("the form %1 is not inside the screen %2")
                      .arg(QStringLiteral("%1,%2 %3x%4")
                               .arg(form->frameGeometry().x())
                               .arg(form->frameGeometry().y())
                               .arg(form->frameGeometry().width())
                               .arg(form->frameGeometry().height()))
                      .arg(QStringLiteral("%1x%2").arg(screen.width()).arg(screen.height()));
    const QList<QWidget *> children = form->findChildren<QWidget *>();
    for (const QWidget *w : children) {
        if (w->isWindow() || !w->isVisibleTo(form) || InScrolledContent(w, form))
            continue;
        // The parts of a spin box or a combo box are laid out by their control, not by the form.
        if (qobject_cast<const QAbstractSpinBox *>(w->parentWidget()) ||
            qobject_cast<const QComboBox *>(w->parentWidget()))
            continue;
        const QRect inForm(w->mapTo(form, QPoint(0, 0)), w->size());
        if (!form->rect().contains(inForm))
            faults << Describe(w) + QStringLiteral(" reaches out of the form");
        else if (!w->parentWidget()->rect().contains(w->geometry()) && !InScrolledContent(w->parentWidget(), form))
            faults << Describe(w) + QStringLiteral(" reaches out of ") + Describe(w->parentWidget());
        // Captions are shown whole; an edit or list is not squeezed below the least it needs.
        // A button without a caption (a painted light) has no text to cut.
        const auto *button = qobject_cast<const QAbstractButton *>(w);
        const bool caption = (button && !button->text().isEmpty()) ||
            (qobject_cast<const QLabel *>(w) && !static_cast<const QLabel *>(w)->wordWrap());
        const QSize needed = caption ? w->sizeHint() : w->minimumSizeHint();
        const bool field = caption || qobject_cast<const QLineEdit *>(w) || qobject_cast<const TAlignEdit *>(w) ||
            qobject_cast<const QComboBox *>(w) || qobject_cast<const QAbstractSpinBox *>(w) ||
            qobject_cast<const QGroupBox *>(w);
        if (field && needed.isValid() && (w->width() < needed.width() || w->height() < needed.height()))
            faults << QStringLiteral("%1 is %2x%3, it needs %4x%5")
                          .arg(Describe(w))
                          .arg(w->width())
                          .arg(w->height())
                          .arg(needed.width())
                          .arg(needed.height());
        // An edit shows its whole text (the frame and the text's margins take a few pixels).
        if (const auto *edit = qobject_cast<const QLineEdit *>(w); edit && edit->echoMode() == QLineEdit::Normal &&
            edit->fontMetrics().horizontalAdvance(edit->text()) > edit->width() - kEditFrame)
            faults << QStringLiteral("%1 cuts its text \"%2\"").arg(Describe(w), edit->text());
        if (const auto *edit = qobject_cast<const TAlignEdit *>(w); edit && !edit->MultiLine() &&
            edit->fontMetrics().horizontalAdvance(edit->Text()) > edit->viewport()->width())
            faults << QStringLiteral("%1 cuts its text \"%2\"").arg(Describe(w), edit->Text());
        // Text that reads on what it is drawn on.
        if (const auto *flat = qobject_cast<const tTVXButton *>(w)) {
            const QPalette &p = flat->palette();
            const struct {
                QColor text, back;
                const char *state;
            } states[] = {{flat->forecolor(), Background(flat), "normal"},
                          {flat->forecolor(), p.color(QPalette::Active, QPalette::Button), "under the pointer"},
                          {flat->disabledforecolor(), Background(flat), "disabled"}};
            for (const auto &s : states)
                if (ContrastRatio(s.text, s.back) < kReadableContrast)
                    faults << QStringLiteral("%1 does not read %2 (contrast %3)")
                                  .arg(Describe(w), QLatin1String(s.state))
                                  .arg(ContrastRatio(s.text, s.back), 0, 'f', 1);
        } else if (qobject_cast<const QLabel *>(w) || qobject_cast<const QCheckBox *>(w) ||
                   qobject_cast<const QRadioButton *>(w) || qobject_cast<const QGroupBox *>(w)) {
            // As it reads when it can be used; a disabled control keeps the toolkit's greyed look.
            const double contrast =
                ContrastRatio(w->palette().color(QPalette::Active, w->foregroundRole()), Background(w));
            if (contrast < kReadableContrast)
                faults << QStringLiteral("%1 does not read on its background (contrast %2)")
                              .arg(Describe(w))
                              .arg(contrast, 0, 'f', 1);
        }
    }
    // No input on top of another.
    for (const QWidget *parent : children + QList<QWidget *>{const_cast<QWidget *>(form)}) {
        QList<const QWidget *> inputs;
        for (const QObject *o : parent->children())
            if (const auto *w = qobject_cast<const QWidget *>(o);
                w && !w->isWindow() && w->isVisibleTo(form) && IsInput(w) && !InScrolledContent(w, form))
                inputs << w;
        for (qsizetype i = 0; i < inputs.size(); ++i)
            for (qsizetype j = i + 1; j < inputs.size(); ++j)
                if (inputs[i]->geometry().intersects(inputs[j]->geometry()))
                    faults << Describe(inputs[i]) + QStringLiteral(" lies over ") + Describe(inputs[j]);
    }
    return faults;
}

// The toolkit's English captions that a Dutch interface must not show.
const QStringList kEnglishCaptions = {QStringLiteral("Cancel"), QStringLiteral("&Cancel"), QStringLiteral("Yes"),
                                      QStringLiteral("&Yes"),   QStringLiteral("No"),      QStringLiteral("&No"),
                                      QStringLiteral("Close"),  QStringLiteral("Abort"),   QStringLiteral("Retry"),
                                      QStringLiteral("Ignore"), QStringLiteral("Save"),    QStringLiteral("Apply")};

QStringList VisibleTexts(const QWidget *form)
{
    QStringList texts{form->windowTitle()};
    for (const QWidget *w : form->findChildren<QWidget *>()) {
        if (!w->isVisibleTo(form))
            continue;
        if (const auto *label = qobject_cast<const QLabel *>(w))
            texts << label->text();
        else if (const auto *button = qobject_cast<const QAbstractButton *>(w))
            texts << button->text();
        else if (const auto *group = qobject_cast<const QGroupBox *>(w))
            texts << group->title();
        else if (const auto *combo = qobject_cast<const QComboBox *>(w))
            for (int i = 0; i < combo->count(); ++i)
                texts << combo->itemText(i);
    }
    return texts;
}

QStringList LanguageFaults(const QWidget *form)
{
    QStringList faults;
    for (const QString &text : VisibleTexts(form)) {
        if (text.contains(QStringLiteral("not found")))
            faults << QStringLiteral("\"%1\"").arg(text);
        if (kEnglishCaptions.contains(text))
            faults << QStringLiteral("the English caption \"%1\"").arg(text);
    }
    return faults;
}

// --- Every form, opened as the console opens it --------------------------------------------------

TQRPage Page()
{
    TQRPage page;
    QPainter painter(&page);
    painter.drawText(QRect(10, 10, 200, 20), 0, QStringLiteral("Servicegroepen"));
    painter.end();
    return page;
}

class TFormWalk : public ConsoleForms {
public:
    TFormWalk()
    {
        AddUsualOperators();
        site.Insert<Tbl::Lokatie>({{Tbl::Lokatie::Lokatiecode, 12},
                                   {Tbl::Lokatie::Naam, "Gemaal Noorderhaven"},
                                   {Tbl::Lokatie::Adres, "Havenweg 3"}});
        site.Insert<Tbl::Alarm>({{Tbl::Alarm::Lokatiecode, 12},
                                 {Tbl::Alarm::Alarmcode, 3},
                                 {Tbl::Alarm::Omschrijving, "Pomp 1 storing"},
                                 {Tbl::Alarm::AlarmType, 2},
                                 {Tbl::Alarm::Operatormelding, 1},
                                 {Tbl::Alarm::Oproep, 1},
                                 {Tbl::Alarm::ServicegroepNummer, 1},
                                 {Tbl::Alarm::AantalMensen, 1},
                                 {Tbl::Alarm::DisableDuration, 5}});
        site.Insert<Tbl::Servgrp>(
            {{Tbl::Servgrp::ServiceGroepNummer, 1}, {Tbl::Servgrp::Naam, "Storingsdienst Noord"}});
        // The speech reporter as every new database has it: its screen data fields are text numbers.
        site.Insert<Tbl::REPORTER>({{Tbl::REPORTER::ReporterID, 10},
                                    {Tbl::REPORTER::ReporterNaam, "Spraak (GSM)"},
                                    {Tbl::REPORTER::ReporterType, 1}});
        const struct {
            const char *name;
            int screen, kind;
        } fields[] = {{"Instellen nummer A:", 1, 4},
                      {"Melden naar:", 3, 4},
                      {"298", 2, 2},
                      {"Acceptatie:", 6, 4},
                      {"372", 9, 2},
                      {"Wachten indien mislukt", 10, 4},
                      {"Melding:", 99, 3}};
        int volg = 0;
        for (const auto &f : fields)
            site.Insert<Tbl::REPVELD>({{Tbl::REPVELD::ReporterID, 10},
                                       {Tbl::REPVELD::VolgNummer, ++volg},
                                       {Tbl::REPVELD::VeldNaam, f.name},
                                       {Tbl::REPVELD::SchermNummer, f.screen},
                                       {Tbl::REPVELD::VeldType, f.kind}});
        site.Insert<Tbl::Servman>({{Tbl::Servman::ServicemanNummer, 1},
                                   {Tbl::Servman::Naam, "Willemijn Oosterhout"},
                                   {Tbl::Servman::Ziek, false},
                                   {Tbl::Servman::ReporterID, 10},
                                   {Tbl::Servman::TerugBelTijd, "5"},
                                   {Tbl::Servman::Terugbellen, 1},
                                   {Tbl::Servman::InternNummer, 0}});
        site.Insert<Tbl::Servkrs>({{Tbl::Servkrs::ServicegroepNummer, 1},
                                   {Tbl::Servkrs::ServicermanNummer, 1},
                                   {Tbl::Servkrs::PlaatsInGroep, 1}});
        site.Insert<Tbl::DNSTDAG>({{Tbl::DNSTDAG::DagindelingNummer, 1},
                                   {Tbl::DNSTDAG::Naam, "Dagdienst"},
                                   {Tbl::DNSTDAG::EersteLijnActief, true},
                                   {Tbl::DNSTDAG::EersteLijnStart, QTime(7, 0)},
                                   {Tbl::DNSTDAG::EersteLijnStop, QTime(19, 0)},
                                   {Tbl::DNSTDAG::TweedeLijnActief, false}});
        site.Insert<Tbl::statalrm>({{Tbl::statalrm::Locatie, 12},
                                    {Tbl::statalrm::Alarm, 3},
                                    {Tbl::statalrm::AlarmVolgNr, 4},
                                    {Tbl::statalrm::StatMeld, 2},
                                    {Tbl::statalrm::StatTekst, "Oproep beëindigd"},
                                    {Tbl::statalrm::StatRec, 1},
                                    {Tbl::statalrm::Datum, QDate::currentDate()},
                                    {Tbl::statalrm::Tijd, QTime(9, 4)}});
        Open();
        menu->SetOperatorNumber(2);
        menu->NieuweOperator(QStringLiteral("Beheer"));
        FillScreen(menu.get());
        menu->show();
        QApplication::processEvents();
    }

    // A form made by the walk, or (modal) one the console opens itself through the dialog service.
    using Opener = std::function<std::unique_ptr<QWidget>(TFormWalk &)>;
    using ModalOpener = std::function<void(TFormWalk &)>;
    // Done to a modal form once it is open, before it is looked at (another page, say).
    using Preparer = std::function<void(QDialog &)>;
    struct TForm {
        TForm(const char *n, Opener o) : name(n), open(std::move(o)) { }
        TForm(const char *n, std::nullptr_t, ModalOpener m, Preparer p = {})
            : name(n), modal(std::move(m)), prepare(std::move(p))
        { }
        const char *name;
        Opener open;
        ModalOpener modal;
        Preparer prepare;
    };

    // Opens each form as the console does (sized and placed by FitOnScreen before it shows) and
    // hands it to `look` while it is shown.
    int Walk(const std::function<void(const char *name, QWidget &form)> &look)
    {
        int walked = 0;
        for (const TForm &f : Forms()) {
            if (f.modal) {
                dialogs.AnswerDialog([&](QDialog *form) {
                    if (f.prepare)
                        f.prepare(*form);
                    FitOnScreen(form);
                    form->show();
                    QApplication::processEvents();
                    look(f.name, *form);
                    form->hide();
                    ++walked;
                    return int(QDialog::Rejected);
                });
                f.modal(*this);
                continue;
            }
            std::unique_ptr<QWidget> form = f.open(*this);
            if (form.get() != menu.get()) {
                FitOnScreen(form.get());
                form->show();
            }
            QApplication::processEvents();
            look(f.name, *form);
            if (form.get() != menu.get())
                form->hide(); // closed, as the console closes a form before it goes
            if (form.get() == menu.get())
                (void)form.release(); // the walk's own main window
            ++walked;
        }
        return walked;
    }

    static std::vector<TForm> Forms()
    {
        return {
            {"main window", [](TFormWalk &w) { return std::unique_ptr<QWidget>(w.menu.get()); }},
            {"login", nullptr, [](TFormWalk &w) { w.menu->ShowLogin(); }},
            {"first administrator",
             [](TFormWalk &w) {
                 return std::unique_ptr<QWidget>(std::make_unique<TfrmFirstAdmin>(*w.dm, w.menu.get()));
             }},
            {"operators",
             [](TFormWalk &w) {
                 auto form = std::make_unique<TfrmInstOperator>(*w.dm, *w.menu, w.menu.get());
                 form->FormActivate();
                 return std::unique_ptr<QWidget>(std::move(form));
             }},
            {"locations",
             [](TFormWalk &w) {
                 auto form = std::make_unique<TfrmInstLokaties>(*w.dm, w.menu.get(), false);
                 form->FormShow();
                 return std::unique_ptr<QWidget>(std::move(form));
             }},
            {"copy of a location",
             [](TFormWalk &w) {
                 w.dm->tblLokatie->open();
                 w.dm->tblLokatie->locate(Tbl::Lokatie::Lokatiecode, {12});
                 w.dm->tblAlarm->open();
                 auto form = std::make_unique<TKopieLok>(*w.dm, *TKeyedRow<Tbl::Lokatie>::Find(w.dm->Database(), {12}),
                                                         w.menu.get());
                 form->FormShow();
                 return std::unique_ptr<QWidget>(std::move(form));
             }},
            {"disabling",
             [](TFormWalk &w) {
                 return std::unique_ptr<QWidget>(std::make_unique<TfrmDisableAlarm>(
                     *w.dm, TDisableEdits::Target(w.dm->Database(), 12, 3), w.menu.get()));
             }},
            {"disabling, switched off",
             [](TFormWalk &w) {
                 auto form = std::make_unique<TfrmDisableAlarm>(*w.dm, TDisableEdits::Target(w.dm->Database(), 12, 3),
                                                                w.menu.get());
                 form->btnUitschakelenClick();
                 return std::unique_ptr<QWidget>(std::move(form));
             }},
            {"alarm status list",
             [](TFormWalk &w) {
                 auto form = std::make_unique<TfrmStatAlarm>(*w.dm, *w.menu, w.menu.get());
                 form->FormShow();
                 return std::unique_ptr<QWidget>(std::move(form));
             }},
            {"service groups",
             [](TFormWalk &w) {
                 auto form = std::make_unique<TfrmInstServiceGroep>(*w.dm, w.menu.get());
                 form->FormShow();
                 form->FormActivate();
                 return std::unique_ptr<QWidget>(std::move(form));
             }},
            {"day schedules",
             [](TFormWalk &w) {
                 TTableOf<Tbl::Optie> options(&w.dm->Database());
                 options.open();
                 auto form = std::make_unique<TfrmNDagInd>(*w.dm, TRosterColours::Load(options), w.menu.get());
                 form->FormShow();
                 form->FormActivate();
                 return std::unique_ptr<QWidget>(std::move(form));
             }},
            {"duty roster",
             [](TFormWalk &w) { return std::unique_ptr<QWidget>(std::make_unique<TfrmDienst>(*w.dm, w.menu.get())); }},
            {"deleting old entries",
             [](TFormWalk &w) {
                 return std::unique_ptr<QWidget>(std::make_unique<TfrmVerwijder>(*w.dm, w.menu.get()));
             }},
            {"splash",
             [](TFormWalk &w) { return std::unique_ptr<QWidget>(std::make_unique<TfrmOpstart>(*w.dm, w.menu.get())); }},
            {"report preview",
             [](TFormWalk &w) {
                 auto printer = std::make_unique<TQRPrinter>(w.Printers());
                 printer->BeginReport(QStringLiteral("Servicegroepen"), QSize(794, 1123));
                 printer->AddPage(Page());
                 printer->EndReport();
                 return std::unique_ptr<QWidget>(
                     std::make_unique<TfrmQRPreview>(w.menu.get(), std::move(printer), *w.dm));
             }},
            // The options and their sub-dialogs, the outputs, the floor plans, the logbook and the
            // help forms, each opened from the main window as a person opens it.
            {"options", nullptr, [](TFormWalk &w) { w.menu->OpenOpties(); }},
            {"options, other page", nullptr, [](TFormWalk &w) { w.menu->OpenOpties(); }, OnPage(1)},
            {"options, language page", nullptr, [](TFormWalk &w) { w.menu->OpenOpties(); }, OnPage(2)},
            {"options, e-mail page", nullptr, [](TFormWalk &w) { w.menu->OpenOpties(); }, OnPage(4)},
            {"channel settings",
             [](TFormWalk &w) {
                 auto form = std::make_unique<TfrmComInstel>(*w.dm, w.menu.get());
                 form->SetChannel(1);
                 return std::unique_ptr<QWidget>(std::move(form));
             }},
            {"speech settings",
             [](TFormWalk &w) { return std::unique_ptr<QWidget>(std::make_unique<TfrmSAPI>(*w.dm, w.menu.get())); }},
            {"pronunciations",
             [](TFormWalk &w) { return std::unique_ptr<QWidget>(std::make_unique<TfrmWords>(*w.dm, w.menu.get())); }},
            {"e-mail report profiles", nullptr, [](TFormWalk &w) { w.menu->OpenEmail(); }},
            {"outputs", nullptr, [](TFormWalk &w) { w.menu->OpenOutputs(); }},
            {"switching outputs", nullptr, [](TFormWalk &w) { w.menu->OpenSchakelen(); }},
            {"floor plans", nullptr, [](TFormWalk &w) { w.menu->OpenPlattegrond(); }},
            {"NuDam network", nullptr, [](TFormWalk &w) { w.menu->OpenNudam(); }},
            {"logbook", nullptr, [](TFormWalk &w) { w.menu->OpenLogboek(); }},
            {"logbook maintenance", nullptr, [](TFormWalk &w) { w.menu->OpenOnderhoud(); }},
            {"settings export", nullptr, [](TFormWalk &w) { w.menu->OpenSettingsExport(); }},
            {"about", nullptr, [](TFormWalk &w) { w.menu->OpenAbout(); }},
            {"system information",
             [](TFormWalk &w) {
                 auto form = std::make_unique<TfrmSysInfo>(*w.dm, QString(), w.menu.get());
                 form->FormShow();
                 return std::unique_ptr<QWidget>(std::move(form));
             }},
            {"printer choice",
             [](TFormWalk &w) {
                 w.printer = std::make_unique<TQRPrinter>(w.Printers());
                 w.printer->BeginReport(QStringLiteral("Servicegroepen"), QSize(794, 1123));
                 w.printer->AddPage(Page());
                 w.printer->EndReport();
                 auto form = std::make_unique<TfrmSelectPrinter>(*w.dm, *w.printer, w.menu.get());
                 form->FormShow();
                 return std::unique_ptr<QWidget>(std::move(form));
             }},
        };
    }

    // The options form on another of its pages.
    static Preparer OnPage(int page)
    {
        return [page](QDialog &form) { static_cast<TfrmOpties &>(form).PageControl1->setCurrentIndex(page); };
    }

    std::shared_ptr<TRecordingPrinterList> Printers()
    {
        return std::make_shared<TRecordingPrinterList>(
            QStringList{QStringLiteral("Kantoor"), QStringLiteral("Meldkamer")}, 0);
    }
    std::unique_ptr<TQRPrinter> printer;
};

// The child's side: walks every form on the screen it was started on and says what it found.
KUV_TEST_CHILD_ROLE(FormLayoutWalk)
{
    SetDateTimeFormats(); // the dates as the console shows them
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    SendChildLine(QStringLiteral("SCREEN %1x%2").arg(screen.width()).arg(screen.height()));
    TFormWalk walk;
    const int walked = walk.Walk([](const char *name, QWidget &form) {
        for (const QString &fault : LayoutFaults(&form))
            SendChildLine(QStringLiteral("FAULT %1: %2").arg(QLatin1String(name), fault));
    });
    SendChildLine(QStringLiteral("WALKED %1").arg(walked));
    return 0;
}

class FormLayoutTest : public ::testing::TestWithParam<QSize> { };

TEST_P(FormLayoutTest, EveryFormIsWholeOnTheScreen)
{
    const QSize size = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile config(dir.filePath(QStringLiteral("screen.json")));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write(QStringLiteral(R"({"screens": [{"name": "screen", "x": 0, "y": 0, "width": %1, "height": %2,)"
                                R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                     .arg(size.width())
                     .arg(size.height())
                     .toUtf8());
    config.close();
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.fileName().toLocal8Bit());
    TestChild child(QStringLiteral("FormLayoutWalk"));
    const bool started = child.StartOnly();
    qputenv("QT_QPA_PLATFORM", platform);
    ASSERT_TRUE(started);
    ASSERT_EQ(child.WaitForExit(120000), 0) << child.Output().toStdString();

    const QStringList lines = child.Output().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_TRUE(lines.contains(QStringLiteral("SCREEN %1x%2").arg(size.width()).arg(size.height())))
        << child.Output().toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("WALKED %1").arg(TFormWalk::Forms().size())))
        << child.Output().toStdString();
    EXPECT_EQ(lines.filter(QStringLiteral("FAULT ")).join(u'\n').toStdString(), "");
}

INSTANTIATE_TEST_SUITE_P(Screens, FormLayoutTest, ::testing::Values(QSize(1024, 768), QSize(1280, 800)),
                         [](const ::testing::TestParamInfo<QSize> &info) {
                             return std::to_string(info.param.width()) + "x" + std::to_string(info.param.height());
                         });

// The check itself sees the faults it is for: a form held smaller than its content, a control on
// top of another, text on a panel of nearly its own colour.
TEST(FormLayoutCheck, SeesSqueezedOverlappingAndUnreadableControls)
{
    QDialog form;
    auto *layout = new QVBoxLayout(&form);
    auto *group = new QGroupBox(QStringLiteral("Soort alarm"), &form);
    auto *radios = new QVBoxLayout(group);
    for (const char *item : {"Digitaal", "Analoog", "Teller"})
        radios->addWidget(new QRadioButton(QString::fromLatin1(item), group));
    layout->addWidget(group);
    form.setFixedSize(60, 40);
    form.show();
    QApplication::processEvents();
    EXPECT_FALSE(LayoutFaults(&form).filter(QStringLiteral("it needs")).isEmpty());

    QDialog loose;
    loose.resize(300, 200);
    auto *first = new QPushButton(QStringLiteral("Nieuw"), &loose);
    auto *second = new QPushButton(QStringLiteral("Wissen"), &loose);
    first->setGeometry(10, 10, 120, 30);
    second->setGeometry(60, 20, 120, 30);
    auto *panel = new QWidget(&loose);
    panel->setAutoFillBackground(true);
    QPalette dark = panel->palette();
    dark.setColor(QPalette::Window, QColor(0x2B, 0x20, 0x4E));
    dark.setColor(QPalette::WindowText, Qt::black);
    panel->setPalette(dark);
    panel->setGeometry(10, 100, 200, 60);
    auto *label = new QLabel(QStringLiteral("Alarmering"), panel);
    label->move(5, 5);
    loose.show();
    QApplication::processEvents();
    const QStringList faults = LayoutFaults(&loose);
    EXPECT_FALSE(faults.filter(QStringLiteral("lies over")).isEmpty()) << faults.join(u'\n').toStdString();
    EXPECT_FALSE(faults.filter(QStringLiteral("does not read")).isEmpty()) << faults.join(u'\n').toStdString();
}

// --- The keyboard and the screen reader ----------------------------------------------------------

// Every form the walk opens, as a person with the keyboard alone and a screen reader meets it: Tab
// reaches every input going forward and leaves each; each input and list, and each button, has a
// name a reader says, no two inputs alike.
TEST(FormAccessWalk, EveryFormWorksFromTheKeyboardAndEachControlIsNamed)
{
    TFormWalk walk;
    QStringList faults;
    walk.Walk([&](const char *name, QWidget &form) {
        if (&form == walk.menu.get())
            return; // the main window's entries are its menu and its panel's buttons, named below
        const QString prefix = QLatin1String(name) + QStringLiteral(": ");
        const bool shown = form.isVisible();
        const FormAccess::TTabWalk tab = FormAccess::WalkTab(&form);
        if (shown)
            form.show();
        if (tab.visited.empty() != FormAccess::ReachableInputs(&form).empty())
            faults << prefix + QStringLiteral("the keyboard reaches none of its inputs");
        for (const QString &input : tab.stuck)
            faults << prefix + QStringLiteral("Tab does not leave ") + input;
        for (const QString &input : tab.missed)
            faults << prefix + QStringLiteral("Tab never reaches ") + input;
        for (const QString &fault : FormAccess::NameFaults(&form) + FormAccess::ButtonFaults(&form))
            faults << prefix + fault;
    });
    for (QAbstractButton *button : walk.menu->findChildren<QAbstractButton *>())
        if (button->isVisibleTo(walk.menu.get()) && FormAccess::NameOf(button).trimmed().isEmpty())
            faults << QStringLiteral("main window: %1 has no accessible name").arg(button->objectName());
    EXPECT_EQ(faults.join(u'\n').toStdString(), "");
}

// --- The Dutch interface -------------------------------------------------------------------------

TEST(FormLanguage, EveryFormSpeaksDutch)
{
    TFormWalk walk;
    QStringList faults;
    QStringList captions;
    walk.Walk([&](const char *name, QWidget &form) {
        for (const QString &fault : LanguageFaults(&form))
            faults << QStringLiteral("%1: %2").arg(QLatin1String(name), fault);
        if (auto *groups = qobject_cast<TfrmInstServiceGroep *>(&form)) {
            groups->llbServiceMan->setCurrentRow(0);
            groups->llbServiceManClick();
            for (QLabel *label : groups->lblRep)
                if (label->isVisibleTo(groups))
                    captions << label->text();
        }
    });
    EXPECT_EQ(faults.join(u'\n').toStdString(), "");
    // The speech reporter's screen data, where the phone number goes, are named.
    EXPECT_TRUE(captions.contains(walk.dm->Taal().TaalTekst(298))) << captions.join(u'|').toStdString();
    EXPECT_EQ(walk.dm->Taal().TaalTekst(298), QStringLiteral("Telefoonnummer:"));
    EXPECT_EQ(walk.dm->Taal().TaalTekst(372), QStringLiteral("Afzender:"));

    // Standard dialogs, day and month names and dates in Dutch too.
    QMessageBox box(QMessageBox::Question, QStringLiteral("Vraag"), QStringLiteral("Verwijderen?"),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel | QMessageBox::Ok);
    QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Close);
    QStringList shown;
    for (const QAbstractButton *b : box.buttons() + buttons.buttons())
        shown << b->text();
    shown.sort();
    EXPECT_EQ(shown.join(u'|').toStdString(), "&Ja|&Nee|Annuleren|Annuleren|OK|OK|Sluiten");
    EXPECT_EQ(QLocale().dayName(1).toStdString(), "maandag");
    EXPECT_EQ(QLocale().toString(QDate(2026, 3, 2), QStringLiteral("ddd d MMMM")).toStdString(), "ma 2 maart");
}

// --- Every shown text a language text ------------------------------------------------------------

// Lists whose items are named by another program: the speech engine's voices.
const QStringList kNamedByOthers = {QStringLiteral("cbVoices")};

// What a person reads of a form: its title, the captions of its controls, their tips and the names a
// screen reader says, tab and column captions, and the menus.
QStringList ShownTexts(const QWidget *form)
{
    QStringList texts{form->windowTitle()};
    for (const QWidget *w : form->findChildren<QWidget *>()) {
        if (!w->isVisibleTo(form))
            continue;
        texts << w->toolTip() << w->accessibleName() << w->accessibleDescription();
        if (const auto *label = qobject_cast<const QLabel *>(w))
            texts << label->text();
        else if (const auto *button = qobject_cast<const QAbstractButton *>(w))
            texts << button->text();
        else if (const auto *group = qobject_cast<const QGroupBox *>(w))
            texts << group->title();
        else if (const auto *combo = qobject_cast<const QComboBox *>(w);
                 combo && !combo->isEditable() && !kNamedByOthers.contains(combo->objectName()))
            for (int i = 0; i < combo->count(); ++i)
                texts << combo->itemText(i);
        else if (const auto *tabs = qobject_cast<const QTabBar *>(w))
            for (int i = 0; i < tabs->count(); ++i)
                texts << tabs->tabText(i) << tabs->tabToolTip(i);
        else if (const auto *header = qobject_cast<const QHeaderView *>(w); header && header->model())
            for (int i = 0; i < header->count(); ++i)
                texts << header->model()->headerData(i, header->orientation()).toString();
    }
    for (const QAction *action : form->findChildren<QAction *>())
        if (action->isVisible())
            texts << action->text() << action->toolTip();
    return texts;
}

// Letters of a word, in any case.
const QRegularExpression kWord(QStringLiteral("[^\\W\\d_]{2,}"));

QSet<QString> Words(const QString &text)
{
    QSet<QString> words;
    QString plain = text;
    plain.remove(QLatin1Char('&'));
    for (auto m = kWord.globalMatch(plain); m.hasNext();)
        words.insert(m.next().captured().toCaseFolded());
    return words;
}

// The words a console may show: those of the language table's texts in its language, the site's own
// data (names the walk put in) and names that are the same in every language.
QSet<QString> LanguageWords(bool english)
{
    QSet<QString> words;
    for (const TaalText &t : TaalTexts())
        words.unite(Words(english ? t.english : t.dutch));
    for (const char *name : {// Names of programs, devices, ports and standards.
                             "KUV",   "bedien", "KuvMeld", "KuvBedien", "KuvLocal", "Microsoft", "SAPI", "Fluency",
                             "Wav",   "eSpeak", "NG",      "PSTN",      "GSM",      "COM",       "lpt",  "OK",
                             "NuDam", "UPS",    "CSV",     "HTML",      "XML",      "PDF",       "SYS",  "WAV"})
        words.unite(Words(QString::fromUtf8(name)));
    return words;
}

// Each text shown that holds a word of none of the above, with the words that are not of the language.
QStringList NotInLanguage(const QStringList &texts, const QSet<QString> &language)
{
    static const QRegularExpression colour(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
    QStringList faults;
    for (const QString &shown : texts) {
        if (colour.match(shown).hasMatch())
            continue; // a colour by its value
        // The walk's own data (its site, its printers, its report) is shown as it was put in.
        QString text = shown;
        for (const char *data :
             {"Gemaal Noorderhaven", "Havenweg", "Pomp 1 storing", "Storingsdienst Noord", "Willemijn Oosterhout",
              "Dagdienst", "Oproep beëindigd", "Beheer", "Wacht", "Kantoor", "Meldkamer", "Instellen nummer A:",
              "Melden naar:", "Acceptatie:", "Wachten indien mislukt", "Melding:", "Spraak (GSM)", "Servicegroepen"})
            text.replace(QString::fromUtf8(data), QStringLiteral(" "));
        QStringList strange;
        for (const QString &word : Words(text))
            if (!language.contains(word))
                strange << word;
        if (!strange.isEmpty()) {
            strange.sort();
            faults << QStringLiteral("\"%1\" (%2)").arg(shown, strange.join(u','));
        }
    }
    faults.removeDuplicates();
    return faults;
}

TEST(FormLanguage, EveryShownTextOfTheDutchConsoleIsALanguageText)
{
    const QSet<QString> dutch = LanguageWords(false);
    TFormWalk walk;
    QStringList faults;
    walk.Walk([&](const char *name, QWidget &form) {
        for (const QString &fault : NotInLanguage(ShownTexts(&form), dutch))
            faults << QStringLiteral("%1: %2").arg(QLatin1String(name), fault);
    });
    // The main window's menus are shown on a click; their entries are read here.
    QStringList menus;
    for (const QMenu *menu : walk.menu->findChildren<QMenu *>())
        for (const QAction *action : menu->actions())
            menus << action->text();
    for (const QString &fault : NotInLanguage(menus, dutch))
        faults << QStringLiteral("menu: %1").arg(fault);
    // What the forms asked and told on the way.
    for (const TDlgRequest &asked : walk.dialogs.Asked())
        if (asked.kind == TDlgKind::Message)
            for (const QString &fault :
                 NotInLanguage({asked.title == ApplicationTitle() ? QString() : asked.title, asked.text}, dutch))
                faults << QStringLiteral("message: %1").arg(fault);
    EXPECT_EQ(faults.join(u'\n').toStdString(), "");
}

// The same walk in English: no Dutch word of ours is left among the English ones.
TEST(FormLanguage, EveryShownTextOfTheEnglishConsoleIsALanguageText)
{
    const QSet<QString> english = LanguageWords(true);
    TFormWalk walk;
    walk.dm->Taal().SetLanguage(1);
    walk.menu->Recaption();
    QStringList faults;
    walk.Walk([&](const char *name, QWidget &form) {
        for (const QString &fault : NotInLanguage(ShownTexts(&form), english))
            faults << QStringLiteral("%1: %2").arg(QLatin1String(name), fault);
    });
    for (const TDlgRequest &asked : walk.dialogs.Asked())
        if (asked.kind == TDlgKind::Message)
            for (const QString &fault :
                 NotInLanguage({asked.title == ApplicationTitle() ? QString() : asked.title, asked.text}, english))
                faults << QStringLiteral("message: %1").arg(fault);
    UseStandardTexts(true); // the other tests' language
    QLocale::setDefault(QLocale(QLocale::Dutch, QLocale::Netherlands));
    EXPECT_EQ(faults.join(u'\n').toStdString(), "");
}

// The check sees English among Dutch words, and takes Dutch texts put together with numbers and data.
TEST(FormLanguage, TheCheckSeesEnglishWords)
{
    const QSet<QString> dutch = LanguageWords(false);
    EXPECT_EQ(NotInLanguage({QStringLiteral("Exit"), QStringLiteral("# Location Address Name"),
                             QStringLiteral("Afsluiten"), QStringLiteral("Lokatie 12 - Gemaal Noorderhaven"),
                             QStringLiteral("Speech module"), QStringLiteral("&Annuleren")},
                            dutch)
                  .join(u'|')
                  .toStdString(),
              "\"Exit\" (exit)|\"# Location Address Name\" (address,location,name)|\"Speech module\" (speech)");
}

// The toolkit's own Dutch (its translation file) is in use, and so the parts of its dialogs that our
// captions do not name are Dutch too: the question before a file is overwritten, the print dialog.
TEST(FormLanguage, TheToolkitsOwnTranslationIsLoaded)
{
    UseStandardTexts(true);
    ASSERT_TRUE(ToolkitTranslationLoaded());
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "%1 already exists.\nDo you want to replace it?")
                  .arg(QStringLiteral("a.xml"))
                  .toStdString(),
              "a.xml bestaat al.\nWilt u het vervangen?");
    EXPECT_EQ(QCoreApplication::translate("QPrintDialog", "Print").toStdString(), "Afdrukken");
    QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help);
    QStringList shown;
    for (const QAbstractButton *b : buttons.buttons())
        shown << b->text();
    shown.sort();
    EXPECT_EQ(shown.join(u'|').toStdString(), "Annuleren|Help|OK");
}

// The file dialog of the XML export and import, where the toolkit draws it (no desktop's own
// dialog, as on a plain X session): its labels, buttons, tips and columns in Dutch.
TEST(FormLanguage, TheFileDialogSpeaksDutch)
{
    UseStandardTexts(true);
    for (const QFileDialog::AcceptMode mode : {QFileDialog::AcceptSave, QFileDialog::AcceptOpen}) {
        QFileDialog dialog(nullptr, QStringLiteral("Lokaties en alarmen exporteren"), QDir::tempPath(),
                           QStringLiteral("XML-bestanden (*.xml)"));
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(mode);
        dialog.show();
        QApplication::processEvents();
        QStringList shown;
        for (const QWidget *w : dialog.findChildren<QWidget *>()) {
            if (!w->isVisibleTo(&dialog))
                continue;
            shown << w->toolTip() << w->accessibleName();
            if (const auto *label = qobject_cast<const QLabel *>(w))
                shown << label->text();
            else if (const auto *button = qobject_cast<const QAbstractButton *>(w))
                shown << button->text();
            else if (const auto *header = qobject_cast<const QHeaderView *>(w); header && header->model())
                for (int i = 0; i < header->count(); ++i)
                    shown << header->model()->headerData(i, Qt::Horizontal).toString();
        }
        for (QString &text : shown)
            text.remove(QLatin1Char('&'));
        QStringList english;
        for (const char *word : {"Look in:", "File name:", "Files of type:", "Save", "Open", "Cancel", "Back",
                                 "Forward", "Parent Directory", "Create New Folder", "List View", "Detail View", "Name",
                                 "Size", "Date Modified", "Sidebar", "Files"})
            if (shown.contains(QLatin1String(word)))
                english << QLatin1String(word);
        EXPECT_EQ(english.join(u'|').toStdString(), "") << shown.join(u'|').toStdString();
    }
}

TEST(FormLanguage, TheEnglishInterfaceKeepsTheToolkitsCaptions)
{
    ConsoleForms english;
    english.site.SetOption(18, 1, 1);
    english.AddUsualOperators();
    english.Open();
    QMessageBox box(QMessageBox::Question, QStringLiteral("Question"), QStringLiteral("Delete?"),
                    QMessageBox::Yes | QMessageBox::Cancel);
    QStringList shown;
    for (const QAbstractButton *b : box.buttons())
        shown << b->text();
    shown.sort();
    EXPECT_EQ(shown.join(u'|').toStdString(), "&Yes|Cancel");
    EXPECT_EQ(QLocale().monthName(3).toStdString(), "March");
    TfrmFirstAdmin form(*english.dm);
    EXPECT_EQ(form.windowTitle().toStdString(), "First administrator");
    UseStandardTexts(true); // the other tests' language
    QLocale::setDefault(QLocale(QLocale::Dutch, QLocale::Netherlands));
}

} // namespace
