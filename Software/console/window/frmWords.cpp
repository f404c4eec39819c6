#include "frmWords.h"

#include "BedienTaal.h"
#include "FormGuard.h"
#include "KUV_DM.h"
#include "SpVoice.h"
#include "TextNumbers.h"
#include "dialogs/Dialogs.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kTextWord = 675;
constexpr int kTextPronunciation = 676;
constexpr int kColumnWord = 0;
constexpr int kColumnPronunciation = 1;

TSpeechWords::TColumn ColumnOf(int column)
{
    return column == kColumnWord ? TSpeechWords::TColumn::Word : TSpeechWords::TColumn::Pronunciation;
}

int FieldLength(int column) { return TSpeechWords::FieldLength(ColumnOf(column)); }

// The grid's editors hold no more than the field does, so nothing typed is cut when it is stored.
class TFieldLengthDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto *line = qobject_cast<QLineEdit *>(editor))
            line->setMaxLength(FieldLength(index.column()));
        return editor;
    }
};

// A grid whose open editor can be committed from outside: a button of the navigator takes no
// focus, so its click finds the editor still open.
class TWordGrid : public QTableWidget {
public:
    using QTableWidget::QTableWidget;
    void CommitEditor()
    {
        if (state() != QAbstractItemView::EditingState)
            return;
        if (QWidget *editor = indexWidget(currentIndex())) {
            commitData(editor);
            closeEditor(editor, QAbstractItemDelegate::NoHint);
        }
    }
};

} // namespace

TfrmWords::TfrmWords(TdmKuv &dm, QWidget *parent)
    : QDialog(parent), m_dm(dm), m_speech(dm.Database()), m_voice(std::make_unique<SpVoice>())
{
    setObjectName(QStringLiteral("frmWords"));
    Build();
}

// Every change was stored when it was made.
TfrmWords::~TfrmWords() = default;

void TfrmWords::Build()
{
    grdWords = new TWordGrid(0, 2, this);
    grdWords->setItemDelegate(new TFieldLengthDelegate(grdWords));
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
    btnInsert = button("btnInsert", QStyle::SP_FileDialogNewFolder, taal.TaalTekst(TextNr::kAdd));
    btnInsert->setText(QStringLiteral("+"));
    btnInsert->setToolButtonStyle(Qt::ToolButtonTextOnly);
    btnDelete = button("btnDelete", QStyle::SP_TrashIcon, taal.TaalTekst(TextNr::kDelete));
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
bool TfrmWords::Guarded(F &&action)
{
    return FormGuard::Run(m_dm, this, [&] {
        try {
            action();
        } catch (const ESpeechError &e) {
            m_dm.WriteConsoleLog(QStringLiteral("Speech: ") + e.Message());
            // The speech engine's own words are English; the log has them.
            ShowMessage(m_dm.Taal().TaalTekst(TextNr::kSpeechUnavailable));
        }
    });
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
        const int voice = m_speech.Spraak().SpeechVoice();
        const TSpObjectTokens voices = m_voice->GetVoices();
        if (voice >= 0 && voice < voices.Count())
            m_voice->setVoice(voices.Item(voice));
    });
    Reload(0);
}

void TfrmWords::Reload(int selectRow)
{
    m_filling = true;
    grdWords->setRowCount(0);
    m_rows.clear();
    Guarded([&] { m_rows = TSpeechWords::All(m_dm.Database()); });
    for (const TSpeechRow &stored : m_rows) {
        const int row = grdWords->rowCount();
        grdWords->insertRow(row);
        grdWords->setItem(row, kColumnWord, new QTableWidgetItem(TSpeechWords::Text(stored, ColumnOf(kColumnWord))));
        grdWords->setItem(row, kColumnPronunciation,
                          new QTableWidgetItem(TSpeechWords::Text(stored, ColumnOf(kColumnPronunciation))));
    }
    m_filling = false;
    if (grdWords->rowCount() > 0)
        grdWords->setCurrentCell(std::clamp(selectRow, 0, grdWords->rowCount() - 1), kColumnWord);
}

void TfrmWords::CommitEditor() { static_cast<TWordGrid *>(grdWords)->CommitEditor(); }

void TfrmWords::Say(const QString &message)
{
    m_dm.WriteConsoleLog(QStringLiteral("Speech: ") + message);
    ShowMessage(message);
}

void TfrmWords::ShowCell(int row, int column, const QString &text)
{
    const QSignalBlocker block(grdWords);
    if (QTableWidgetItem *item = grdWords->item(row, column))
        item->setText(text);
}

QString TfrmWords::Stored(int row, int column) const
{
    return TSpeechWords::Text(m_rows.at(std::size_t(row)), ColumnOf(column));
}

void TfrmWords::ShowWhatIsThere(int row, int column)
{
    std::optional<TSpeechRow> now;
    if (Guarded([&] { now = m_rows.at(std::size_t(row)).Reread(m_dm.Database()); }) && now &&
        *now == m_rows.at(std::size_t(row))) {
        ShowCell(row, column, Stored(row, column));
        return;
    }
    // Rebuilt once the change of cell is over: its editor may be on its way to the next cell.
    QMetaObject::invokeMethod(
        this, [this, row] { Reload(row); }, Qt::QueuedConnection);
}

void TfrmWords::CellChanged(int row, int column)
{
    if (m_filling || row < 0 || row >= grdWords->rowCount() || !grdWords->item(row, column))
        return;
    const bool stored = row < int(m_rows.size());
    QString text = grdWords->item(row, column)->text();
    TTaal &taal = m_dm.Taal();
    const int length = FieldLength(column);
    if (text.size() > length) {
        // The editor holds no more; a longer text came some other way. What is kept is said.
        const QString kept = TSpeechWords::Fitted(ColumnOf(column), text);
        Say(taal.TaalTekst(TextNr::kPronunciationTooLong).arg(text).arg(length).arg(kept));
        text = kept;
        ShowCell(row, column, text);
    }
    if (column == kColumnWord && !TSpeechWords::WordValid(text)) {
        // A pronunciation without its word would never be spoken: such a row is not stored. A new
        // row may still get its word; leaving it without one is said then (DropNewRow).
        if (stored) {
            Say(taal.TaalTekst(TextNr::kPronunciationNeedsWord));
            ShowCell(row, column, Stored(row, column));
        }
        return;
    }
    if (!stored) {
        // The new row is stored once it has its word; a pronunciation typed first waits in the grid.
        if (column == kColumnWord)
            StoreNewRow(row);
        return;
    }
    std::optional<TSpeechRow> written;
    if (!Guarded([&] {
            written = TSpeechWords::Change(m_dm.Database(), m_rows.at(std::size_t(row)), ColumnOf(column), text);
        })) {
        ShowWhatIsThere(row, column);
        return;
    }
    if (written)
        m_rows.at(std::size_t(row)) = *written;
    else
        ShowCell(row, column, Stored(row, column));
}

void TfrmWords::StoreNewRow(int row)
{
    const QString word = grdWords->item(row, kColumnWord)->text();
    const QTableWidgetItem *said = grdWords->item(row, kColumnPronunciation);
    const QString pronunciation = said ? said->text() : QString();
    bool posted = false;
    Guarded([&] {
        if (const auto added = TSpeechWords::Add(m_dm.Database(), word, pronunciation)) {
            m_rows.push_back(*added);
            posted = true;
        }
    });
    if (!posted)
        ShowCell(row, kColumnWord, QString());
}

bool TfrmWords::HasNewRow() const { return grdWords->rowCount() > int(m_rows.size()); }

void TfrmWords::DropNewRow()
{
    if (!HasNewRow())
        return;
    const int row = grdWords->rowCount() - 1;
    const QTableWidgetItem *said = grdWords->item(row, kColumnPronunciation);
    if (said && !said->text().trimmed().isEmpty())
        Say(m_dm.Taal().TaalTekst(TextNr::kPronunciationNotStored).arg(said->text()));
    const QSignalBlocker block(grdWords);
    grdWords->removeRow(row);
}

void TfrmWords::AddRow()
{
    CommitEditor();
    if (!HasNewRow()) {
        const QSignalBlocker block(grdWords);
        const int row = grdWords->rowCount();
        grdWords->insertRow(row);
        grdWords->setItem(row, kColumnWord, new QTableWidgetItem);
        grdWords->setItem(row, kColumnPronunciation, new QTableWidgetItem);
    }
    const int row = grdWords->rowCount() - 1;
    grdWords->setCurrentCell(row, kColumnWord);
    grdWords->editItem(grdWords->item(row, kColumnWord));
}

void TfrmWords::DeleteRow()
{
    CommitEditor();
    const int row = grdWords->currentRow();
    if (row >= int(m_rows.size()) && HasNewRow()) {
        const QSignalBlocker block(grdWords);
        grdWords->removeRow(grdWords->rowCount() - 1);
        return;
    }
    if (row < 0 || row >= int(m_rows.size()))
        return;
    DropNewRow();
    // A row another program deleted or changed is refused and said; the grid then shows the list
    // as it is, without deleting another row in its place.
    Guarded([&] { TSpeechWords::Remove(m_dm.Database(), m_rows.at(std::size_t(row))); });
    Reload(row);
}

void TfrmWords::sbtnPlayClick()
{
    CommitEditor();
    const int row = grdWords->currentRow();
    if (row < 0 || row >= int(m_rows.size()))
        return;
    const QString pronunciation = grdWords->item(row, kColumnPronunciation)->text();
    // Through the list, as the engine speaks an alarm text, so the row is heard as it will be.
    Guarded([&] { m_speech.Spraak().SpreekTekst(*m_voice, pronunciation); });
}

void TfrmWords::done(int result)
{
    // What is typed in the open editor is kept, as a change of cell keeps it.
    CommitEditor();
    DropNewRow();
    QDialog::done(result);
}
