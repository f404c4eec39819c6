// Lets the operator keep the Fluency lexicon by hand; a window, so only the window layer uses it.
#pragma once
#include "FldLexicon.h"
#include <QDialog>

class QTableWidget;

// The Fluency engine's lexicon dialog: a table of words and how to say them.
class TFldLexiconForm : public QDialog {
    Q_OBJECT
public:
    TFldLexiconForm(QWidget *parent, const QList<TFldLexicon::TEntry> &entries);
    void SetEntries(const QList<TFldLexicon::TEntry> &entries);
    QList<TFldLexicon::TEntry> Entries() const;

private:
    void AddRow();
    void DeleteRow();

    QTableWidget *m_table;
};
