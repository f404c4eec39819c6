/*
 * Builds the logbook maintenance dialog and runs its one action. The delete button asks for
 * confirmation, naming the chosen day and how many entries it covers, then asks for a file and
 * hands the archive-and-delete to LogbookExport while a progress window advances. The click runs
 * inside FormGuard. Only a successful archive, a refusal or a cancelled file dialog closes the
 * window. A failed archive is logged, told to the operator, and leaves the dialog open. The idle
 * logout closes it as a rejection.
 */
#include "ondrhoud.h"
#include "ConsoleTexts.h"

#include "BedienTaal.h"
#include "DateTyping.h"
#include "Export.h"
#include "FormGuard.h"
#include "KUV_DM.h"
#include "KuvClock.h"
#include "LogbookExport.h"
#include "Verwijde.h"
#include "dialogs/Dialogs.h"

#include <QApplication>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QVBoxLayout>

namespace {

// Number of the question text in the language table, put first in the confirmation before anything
// is archived.
constexpr int kOnderhoudTextAsk = 231;

} // namespace

TfrmOnderhoud::TfrmOnderhoud(TdmKuv &dm, QWidget *parent) : QDialog(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("frmOnderhoud"));
    TTaal &taal = m_dm.Taal();
    setWindowTitle(taal.TaalTekst(TextNr::kRightExportLogbook));
    Label1 = new QLabel(taal.TaalTekst(TextNr::kDate), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label2 = new QLabel(taal.TaalTekst(TextNr::kTo), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    dtmpLogBoek = new QDateEdit(this);
    dtmpLogBoek->setObjectName(QStringLiteral("dtmpLogBoek"));
    dtmpLogBoek->setCalendarPopup(true);
    // The calendar and month names follow the console's language: English when it is English,
    // Dutch otherwise.
    dtmpLogBoek->setLocale(QLocale(taal.English() ? QLocale::English : QLocale::Dutch));
    dtmpLogBoek->setDisplayFormat(QStringLiteral("dd-MM-yyyy"));
    DateTyping::TypeOverWholeText(dtmpLogBoek);
    // The two labels together name the one picker, so a screen reader hears both parts of the
    // phrase.
    dtmpLogBoek->setAccessibleName(Label1->text() + QLatin1Char(' ') + Label2->text());
    Label2->setBuddy(dtmpLogBoek);
    btnVerwijder = new QPushButton(taal.TaalTekst(TextNr::kDeleteButton), this);
    btnVerwijder->setObjectName(QStringLiteral("btnVerwijder"));
    btnVerwijder->setDefault(true);
    connect(btnVerwijder, &QPushButton::clicked, this, &TfrmOnderhoud::btnVerwijderClick);
    auto *row = new QHBoxLayout;
    row->addWidget(Label1);
    row->addWidget(Label2);
    row->addWidget(dtmpLogBoek, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(btnVerwijder, 0, Qt::AlignRight);
    // The picker starts at Date(), the same value FormActivate puts back when it is called later.
    FormActivate();
}

void TfrmOnderhoud::FormActivate() { dtmpLogBoek->setDate(Date()); }

int TfrmOnderhoud::RowsUpTo(const QDate &upTo)
{
    // The same page and filter objects as the logbook listing, bound only by the upper date, so
    // the number in the question matches what that filter selects.
    TLogbookPages pages(m_dm.Database());
    TLogbookFilter filter;
    filter.upTo = upTo;
    pages.SetFilter(filter);
    return pages.RowCount();
}

void TfrmOnderhoud::btnVerwijderClick()
{
    // done stays false when FormGuard catches a failure inside Archive, so the window then stays
    // open as well.
    bool done = false;
    FormGuard::Run(m_dm, this, [this, &done] { done = Archive(); });
    // A failure was told; the window stays, so that the operator may choose another file or place
    // (no entry was deleted unless the file held it).
    if (done)
        accept();
}

bool TfrmOnderhoud::Archive()
{
    TTaal &taal = m_dm.Taal();
    // What was typed into the picker counts, also when it still has the focus: a date half typed is
    // completed or put back as the picker does when it is left, and the question names the result.
    dtmpLogBoek->interpretText();
    const QDate upTo = dtmpLogBoek->date();
    // The second line fills kArchiveUpTo with the date as the picker shows it (day-month-year with
    // dashes) and with the entry count from RowsUpTo.
    const QString question = taal.TaalTekst(kOnderhoudTextAsk) + QLatin1Char('\n') +
        taal.TaalTekst(TextNr::kArchiveUpTo).arg(upTo.toString(dtmpLogBoek->displayFormat())).arg(RowsUpTo(upTo));
    // Any answer other than OK counts as a refusal: true closes the window and the logbook is left
    // untouched.
    if (MessageDlg(question, taal.TaalTekst(TextNr::kDelete), TDlgButtons::OKCancel, TDlgButton::Cancel,
                   TDlgIcon::Question) != TDlgButton::OK)
        return true;
    const QString fileName = WithDefaultExtension(
        Dialogs::Instance().SaveFileName(this, windowTitle(), LogbookExport::ArchiveFileName(Date()),
                                         FileFilter(taal.TaalTekst(TextNr::kCsvFilter))),
        QStringLiteral("CSV"));
    // An empty name means the file dialog was cancelled; like a refusal, this closes the window
    // without archiving.
    if (fileName.isEmpty())
        return true;
    LogbookExport::TResult result;
    {
        TfrmVerwijder progress(m_dm, this);
        progress.show();
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const auto cursor = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
        result =
            LogbookExport::ArchiveAndDelete(taal, m_dm.Database(), upTo, fileName, [&progress] { progress.Advance(); });
    }
    // Logged whatever the outcome, with the rows written and deleted, so a partial result can be
    // traced.
    m_dm.WriteConsoleLog(QStringLiteral("Logboek archived to %1: %2 rows written, %3 deleted")
                             .arg(fileName)
                             .arg(result.written)
                             .arg(result.deleted));
    // The operator reads what failed in the console's language; the technical reason goes to the log.
    if (!result.ok)
        FormGuard::Tell(m_dm, this, taal.ExportFailed(fileName), QStringLiteral("Logboek archive: ") + result.error);
    return result.ok;
}

bool TfrmOnderhoud::CloseForIdleLogout()
{
    // Closes without archiving; true reports to the idle logout that this form has given way.
    reject();
    return true;
}
