/*
 * Lists facts about the console and its machine from SystemInfo, one per line, and lets the
 * operator print them or set up the printer. FormShow gathers the facts and fills the list.
 * Printing takes the list's own lines through Lines, so the page shows what the screen shows. The
 * one QPrinter lives as long as the form, so a setup made through btnSetup holds for later prints.
 */
#include "FrmSysInf.h"

#include "BedienTaal.h"
#include "KUV_DM.h"
#include "SystemInfo.h"
#include "dialogs/Dialogs.h"
#include "widgets/Versie.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kSysInfTextCaption = 153;
constexpr int kSysInfTextSetup = 151;
constexpr int kSysInfTextPrint = 152;
constexpr int kListLines = 18;
constexpr int kListChars = 80;

} // namespace

TfrmSysInfo::TfrmSysInfo(TdmKuv &dm, const QString &helpFile, QWidget *parent)
    : QDialog(parent), m_dm(dm), m_helpFile(helpFile), m_printer(std::make_unique<QPrinter>())
{
    setObjectName(QStringLiteral("frmSysInfo"));
    TTaal &taal = m_dm.Taal();
    setWindowTitle(taal.TaalTekst(kSysInfTextCaption));
    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setAccessibleName(taal.TaalTekst(kSysInfTextCaption));
    const QFontMetrics metrics(ListBox1->font());
    // The list is at least 80 average characters wide and 18 lines high in its own font.
    ListBox1->setMinimumSize(metrics.averageCharWidth() * kListChars, metrics.lineSpacing() * kListLines);
    btnSetup = new QPushButton(taal.TaalTekst(kSysInfTextSetup), this);
    btnSetup->setObjectName(QStringLiteral("btnSetup"));
    connect(btnSetup, &QPushButton::clicked, this, &TfrmSysInfo::btnSetupClick);
    btnPrint = new QPushButton(taal.TaalTekst(kSysInfTextPrint), this);
    btnPrint->setObjectName(QStringLiteral("btnPrint"));
    connect(btnPrint, &QPushButton::clicked, this, &TfrmSysInfo::btnPrintClick);
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnSetup);
    buttons->addWidget(btnPrint);
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(ListBox1, 1);
    layout->addLayout(buttons);
}

TfrmSysInfo::~TfrmSysInfo() = default;

void TfrmSysInfo::FormShow()
{
    // Cleared first, so showing the form again does not repeat the lines.
    ListBox1->clear();
    QStringList lines;
    try {
        // A database error while gathering falls to the handler below.
        lines = SystemInfo::Lines(m_dm.Taal(), SystemInfo::Gather(m_dm, VersionText(), m_helpFile));
    } catch (const EDBEngineError &e) {
        // The version table could not be read: the lines of this machine still show.
        m_dm.WriteConsoleLog(QStringLiteral("Version: ") + e.message());
        // Only the console version is filled in; the other facts keep their defaults.
        TSystemFacts facts;
        facts.consoleVersion = VersionText();
        lines = SystemInfo::Lines(m_dm.Taal(), facts);
    }
    ListBox1->addItems(lines);
}

QStringList TfrmSysInfo::Lines() const
{
    QStringList lines;
    for (int i = 0; i < ListBox1->count(); ++i)
        lines << ListBox1->item(i)->text();
    return lines;
}

void TfrmSysInfo::PrintLines(QPaintDevice &device, const QStringList &lines)
{
    QPainter painter(&device);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Courier New is asked for by name; the typewriter hint lets the font system choose another
    // fixed-pitch font when it is missing.
    font.setFamily(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::TypeWriter);
    painter.setFont(font);
    const int step = painter.fontMetrics().lineSpacing();
    // The y of drawText is the baseline, so starting one line spacing down keeps the first line
    // inside the page.
    int y = step;
    for (const QString &line : lines) {
        painter.drawText(0, y, line);
        y += step;
    }
}

void TfrmSysInfo::btnPrintClick() { PrintLines(*m_printer, Lines()); }

void TfrmSysInfo::btnSetupClick()
{
    QPrintDialog dialog(m_printer.get(), this);
    Dialogs::Instance().Exec(&dialog);
}

bool TfrmSysInfo::CloseForIdleLogout()
{
    // There is no unsaved work here, so the form always closes.
    reject();
    return true;
}
