#pragma once
// The pronunciation list Speech.DB: words and the text the speech interface speaks instead. The
// grid and its navigator edit, add and delete rows at once (through TSpeechWords), each row by what
// the grid showed of it: a row another program deleted or changed meanwhile is refused and said,
// and the grid shows the list as it is now; play speaks the
// current row's pronunciation as an alarm text is spoken. A row is stored only with a word, and a
// text longer than its field is refused by the editor (or cut, and said so). Opened modally from
// the options form.

#include "SpeechWords.h"

#include <QDialog>

#include <memory>
#include <vector>

class QTableWidget;
class QToolButton;
class SpVoice;
class TdmKuv;

class TfrmWords : public QDialog {
    Q_OBJECT
public:
    explicit TfrmWords(TdmKuv &dm, QWidget *parent = nullptr);
    ~TfrmWords() override;

    void FormShow();
    void sbtnPlayClick();
    // The navigator's buttons.
    void AddRow();
    void DeleteRow();

    SpVoice &Voice() { return *m_voice; }

    QTableWidget *grdWords = nullptr;
    QToolButton *btnInsert = nullptr;
    QToolButton *btnDelete = nullptr;
    QToolButton *sbtnPlay = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    void Build();
    void Reload(int selectRow);
    // A cell the operator changed: stored as it stands, or refused or cut with a word why.
    void CellChanged(int row, int column);
    // The row added by the navigator is stored once it has a word; before that it is the grid's only.
    void StoreNewRow(int row);
    bool HasNewRow() const;
    // Takes the unstored new row out of the grid, saying so when it held a pronunciation.
    void DropNewRow();
    void CommitEditor();
    void Say(const QString &message);
    // Shows a text in a cell without taking it as the operator's change.
    void ShowCell(int row, int column, const QString &text);
    QString Stored(int row, int column) const;
    // After a refused change of a row: the cell shows what is stored when the store refused the
    // write; the grid shows the list as it is now when another program deleted or changed the row.
    void ShowWhatIsThere(int row, int column);

    // Runs a step inside the form's guard; the speech engine's failure is said in the console's words.
    template <class F>
    bool Guarded(F &&action);

    TdmKuv &m_dm;
    TConsoleSpraak m_speech;
    std::vector<TSpeechRow> m_rows; // each stored grid row as it was read or last stored
    std::unique_ptr<SpVoice> m_voice;
    bool m_filling = false;
};
