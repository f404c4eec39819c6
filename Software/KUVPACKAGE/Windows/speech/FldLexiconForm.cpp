/*
 * A modal table editor for the lexicon: the constructor builds a Word/Pronunciation table with Add
 * and Delete buttons and OK/Cancel, and fills it from the given entries. Entries reads the table
 * back row by row for the caller once the dialog is accepted.
 */
#include "FldLexiconForm.h"
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

TFldLexiconForm::TFldLexiconForm(QWidget *parent, const QList<TFldLexicon::TEntry> &entries)
    : QDialog(parent), m_table(new QTableWidget(0, 2))
{
    setWindowTitle(QStringLiteral("Fluency lexicon"));
    m_table->setObjectName(QStringLiteral("lexicon"));
    m_table->setHorizontalHeaderLabels({QStringLiteral("Word"), QStringLiteral("Pronunciation")});
    m_table->horizontalHeader()->setStretchLastSection(true);
    auto *add = new QPushButton(QStringLiteral("Add"));
    auto *remove = new QPushButton(QStringLiteral("Delete"));
    connect(add, &QPushButton::clicked, this, &TFldLexiconForm::AddRow);
    connect(remove, &QPushButton::clicked, this, &TFldLexiconForm::DeleteRow);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *row = new QHBoxLayout;
    row->addWidget(add);
    row->addWidget(remove);
    row->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_table);
    layout->addLayout(row);
    layout->addWidget(buttons);
    SetEntries(entries);
}

void TFldLexiconForm::SetEntries(const QList<TFldLexicon::TEntry> &entries)
{
    // Clearing the rows first makes a second call replace the list rather than append to it.
    m_table->setRowCount(0);
    for (const TFldLexicon::TEntry &e : entries) {
        const int r = m_table->rowCount();
        m_table->insertRow(r);
        m_table->setItem(r, 0, new QTableWidgetItem(e.first));
        m_table->setItem(r, 1, new QTableWidgetItem(e.second));
    }
}

QList<TFldLexicon::TEntry> TFldLexiconForm::Entries() const
{
    QList<TFldLexicon::TEntry> entries;
    for (int r = 0; r < m_table->rowCount(); ++r) {
        const QTableWidgetItem *word = m_table->item(r, 0);
        const QTableWidgetItem *pronunciation = m_table->item(r, 1);
        // A row added by Add has no items until its cells are edited, so a missing item reads as
        // an empty string and the row is still returned.
        entries.append({word ? word->text() : QString(), pronunciation ? pronunciation->text() : QString()});
    }
    return entries;
}

void TFldLexiconForm::AddRow()
{
    const int r = m_table->rowCount();
    m_table->insertRow(r);
    m_table->setCurrentCell(r, 0);
    m_table->editItem(m_table->item(r, 0));
}

void TFldLexiconForm::DeleteRow()
{
    // currentRow is -1 when no cell is current; then nothing is removed.
    const int r = m_table->currentRow();
    if (r >= 0)
        m_table->removeRow(r);
}
