/*
 * Keeps the Fluency word list in memory as ordered pairs and rewrites text with it before it is
 * spoken. Load and SetEntries both pass every pair through the same checks (trimmed, no blank, tab
 * or newline in a word, first of any duplicates), so what Save writes can be read back unchanged.
 * Apply swaps each whole word for its pronunciation, matching without regard to case.
 */
#include "FldLexicon.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>

QString TFldLexicon::DefaultFileName()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/kuv/dutch.lex");
}

bool TFldLexicon::Load(const QString &fileName)
{
    // Cleared first, so a file that exists but cannot be opened leaves an empty lexicon and gives
    // false.
    m_entries.clear();
    QFile file(fileName);
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    QList<TEntry> entries;
    for (const QByteArray &raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw);
        const qsizetype tab = line.indexOf(QLatin1Char('\t'));
        // A line with no tab, or one starting with a tab, has no word and is skipped.
        if (tab > 0)
            entries.append({line.left(tab), line.mid(tab + 1).trimmed()});
    }
    SetEntries(entries);
    return true;
}

bool TFldLexicon::Save(const QString &fileName) const
{
    // The data folder may not exist yet on a first save. QSaveFile writes beside the target and
    // replaces it only on commit, so a failed write leaves the old file intact.
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray data;
    for (const TEntry &e : m_entries)
        data += e.first.toUtf8() + '\t' + e.second.toUtf8() + '\n';
    file.write(data);
    return file.commit();
}

void TFldLexicon::SetEntries(const QList<TEntry> &entries)
{
    m_entries.clear();
    for (const TEntry &e : entries) {
        const QString word = e.first.trimmed();
        if (word.isEmpty() || word.contains(QLatin1Char('\t')) || word.contains(QLatin1Char('\n')))
            continue;
        // Case-insensitive, so "Haag" after "haag" is dropped and the first spelling is kept.
        bool known = false;
        for (const TEntry &k : m_entries)
            known = known || k.first.compare(word, Qt::CaseInsensitive) == 0;
        if (!known)
            m_entries.append({word, QString(e.second).replace(QLatin1Char('\n'), QLatin1Char(' ')).trimmed()});
    }
}

QString TFldLexicon::Apply(const QString &text) const
{
    if (m_entries.isEmpty())
        return text;
    // With Unicode properties on, accented letters count as word characters, so "Zwolle" or "één"
    // matches whole. Digits and underscores are word characters too.
    static const QRegularExpression word(QStringLiteral("\\w+"), QRegularExpression::UseUnicodePropertiesOption);
    QString out;
    qsizetype last = 0;
    for (auto it = word.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // Copies the text between the previous word and this one unchanged.
        out += text.mid(last, m.capturedStart() - last);
        QString replacement = m.captured();
        for (const TEntry &e : m_entries) {
            if (e.first.compare(replacement, Qt::CaseInsensitive) == 0) {
                replacement = e.second;
                break;
            }
        }
        out += replacement;
        last = m.capturedEnd();
    }
    return out + text.mid(last);
}
