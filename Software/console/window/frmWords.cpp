#include "frmWords.h"

#include "BedienTaal.h"
#include "KUV_DM.h"
#include "SpVoice.h"
#include "TextNumbers.h"
#include "dialogs/Dialogs.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QStyle>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kTextWord = 675;
constexpr int kTextPronunciation = 676;
constexpr int kColumnWord = 0;
constexpr int kColumnPronunciation = 1;
constexpr int kWordLength = 30;
constexpr int kPronunciationLength = 60;

} // namespace

TfrmWords::TfrmWords(TdmKuv &dm, QWidget *parent)
    : QDialog(parent), m_dm(dm), m_optie(&dm.Database()), m_table(&dm.Database()), m_lookup(&dm.Database()),
      m_voice(std::make_unique<SpVoice>())
{
    setObjectName(QStringLiteral("frmWords"));
    m_spraak.SetSources(&m_optie, &m_lookup);
    Build();
}

TfrmWords::~TfrmWords()
{
    // Every change was posted when it was made; closing only lets the table go.
    m_table.close();
}

void TfrmWords::Build()
{
    grdWords = new QTableWidget(0, 2, this);
    grdWords->setObjectName(QStringLiteral("grdWords"));
    grdWords->setAccessibleName(m_dm.Taal().TaalTekst(kTextPronunciation));
    grdWords->horizontalHeader()->setStretchLastSection(true);
    grdWords->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdWords->setSelectionMode(QAbstractItemView::SingleSelection);
    auto button = [this](const char *name, QStyle::StandardPixmap icon, const QString &text) {
        auto *b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setIcon(style()->standardIcon(icon));
        b->setAccessibleName(text);
        b->setToolTip(text);
        return b;
    };
    TTaal &taal = m_dm.Taal();
    btnInsert = button("btnInsert", QStyle::SP_FileDialogNewFolder, taal.TaalTekst(589));
    btnInsert->setText(QStringLiteral("+"));
    btnInsert->setToolButtonStyle(Qt::ToolButtonTextOnly);
    btnDelete = button("btnDelete", QStyle::SP_TrashIcon, taal.TaalTekst(234));
    btnDelete->setText(QStringLiteral("-"));
    btnDelete->setToolButtonStyle(Qt::ToolButtonTextOnly);
    sbtnPlay = button("sbtnPlay", QStyle::SP_MediaPlay, taal.TaalTekst(TextNr::kPlay));
    connect(btnInsert, &QToolButton::clicked, this, &TfrmWords::AddRow);
    connect(btnDelete, &QToolButton::clicked, this, &TfrmWords::DeleteRow);
    connect(sbtnPlay, &QToolButton::clicked, this, &TfrmWords::sbtnPlayClick);
    connect(grdWords, &QTableWidget::cellChanged, this, &TfrmWords::CellChanged);

    auto *navigator = new QHBoxLayout;
    navigator->addWidget(btnInsert);
    navigator->addWidget(btnDelete);
    navigator->addStretch();
    navigator->addWidget(sbtnPlay);
    auto *top = new QVBoxLayout(this);
    top->addWidget(grdWords);
    top->addLayout(navigator);
    resize(460, 320);
}

template <class F>
void TfrmWords::Guarded(F &&action)
{
    try {
        action();
    } catch (const ESpeechError &e) {
        m_dm.WriteConsoleLog(QStringLiteral("Speech: ") + e.Message());
        // The speech engine's own words are English; the log has them.
        ShowMessage(m_dm.Taal().TaalTekst(1169));
    } catch (const EDBEngineError &e) {
        m_dm.WriteConsoleLog(QStringLiteral("Speech: ") + e.message());
        ShowMessage(m_dm.Taal().StoreError(e));
        if (m_table.active())
            m_table.cancel();
    }
}

void TfrmWords::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TfrmWords::FormShow()
{
    TTaal &taal = m_dm.Taal();
    setWindowTitle(taal.TaalTekst(kTextPronunciation));
    grdWords->setHorizontalHeaderLabels({taal.TaalTekst(kTextWord), taal.TaalTekst(kTextPronunciation)});
    Guarded([&] {
        const int voice = m_spraak.SpeechVoice();
        const TSpObjectTokens voices = m_voice->GetVoices();
        if (voice >= 0 && voice < voices.Count())
            m_voice->setVoice(voices.Item(voice));
        m_table.open();
    });
    Reload(0);
}

void TfrmWords::Reload(int selectRow)
{
    m_filling = true;
    grdWords->setRowCount(0);
    m_rows.clear();
    Guarded([&] {
        if (!m_table.active())
            return;
        m_table.refresh();
        for (m_table.first(); !m_table.eof(); m_table.next()) {
            const int row = grdWords->rowCount();
            grdWords->insertRow(row);
            grdWords->setItem(row, kColumnWord,
                              new QTableWidgetItem(m_table.fieldByName(Tbl::Speech::Word).asString()));
            grdWords->setItem(row, kColumnPronunciation,
                              new QTableWidgetItem(m_table.fieldByName(Tbl::Speech::Pronunciation).asString()));
            m_rows << m_table.bookmark();
        }
    });
    m_filling = false;
    if (grdWords->rowCount() > 0)
        grdWords->setCurrentCell(std::clamp(selectRow, 0, grdWords->rowCount() - 1), kColumnWord);
}

void TfrmWords::CellChanged(int row, int column)
{
    if (m_filling || row < 0 || row >= m_rows.size())
        return;
    const QString text = grdWords->item(row, column)->text();
    Guarded([&] {
        m_table.gotoBookmark(m_rows.at(row));
        m_table.edit();
        if (column == kColumnWord)
            m_table.setValue(Tbl::Speech::Word, text.left(kWordLength));
        else
            m_table.setValue(Tbl::Speech::Pronunciation, text.left(kPronunciationLength));
        m_table.post();
    });
    // The grid shows what the table holds (a text longer than the field was cut).
    Reload(row);
}

void TfrmWords::AddRow()
{
    Guarded([&] {
        m_table.insert();
        m_table.setValue(Tbl::Speech::Word, QString());
        m_table.post();
    });
    Reload(grdWords->rowCount());
    if (grdWords->rowCount() > 0)
        grdWords->editItem(grdWords->item(grdWords->rowCount() - 1, kColumnWord));
}

void TfrmWords::DeleteRow()
{
    const int row = grdWords->currentRow();
    if (row < 0 || row >= m_rows.size())
        return;
    Guarded([&] {
        m_table.gotoBookmark(m_rows.at(row));
        m_table.deleteRecord();
    });
    Reload(row);
}

void TfrmWords::sbtnPlayClick()
{
    const int row = grdWords->currentRow();
    if (row < 0 || row >= m_rows.size())
        return;
    const QString pronunciation = grdWords->item(row, kColumnPronunciation)->text();
    // Through the list, as the engine speaks an alarm text, so the row is heard as it will be.
    Guarded([&] { m_spraak.SpreekTekst(*m_voice, pronunciation); });
}
