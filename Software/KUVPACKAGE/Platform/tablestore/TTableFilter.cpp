// Record filters: "Field op constant [and Field op constant ...]". The text is parsed here and each
// constant is bound as a value, so nothing in a filter (a name holding quotes, a word of SQL) can
// change which rows it selects.
#include "StoreValues.h"
#include "TableStore.h"

namespace {

// Scanner over the filter text: each reader skips blanks, consumes its token and advances pos only
// when the token is there; on failure parseFilter raises, so a partly moved pos is never used
// again.
struct Lexer {
    // A reference: the Lexer must not outlive the text it scans.
    const QString &s;
    int pos = 0;

    void skipBlanks()
    {
        while (pos < s.size() && s.at(pos).isSpace())
            ++pos;
    }
    bool atEnd()
    {
        skipBlanks();
        return pos >= s.size();
    }
    // Expects pos on the opening quote; returns false when the text ends before the closing one,
    // so 'O''Neil' gives O'Neil and 'abc gives nothing.
    bool quotedText(QChar quote, QString &out)
    {
        // Doubled quotes stand for one quote character.
        out.clear();
        ++pos;
        while (pos < s.size()) {
            const QChar c = s.at(pos++);
            if (c == quote) {
                if (pos < s.size() && s.at(pos) == quote) {
                    out += quote;
                    ++pos;
                    continue;
                }
                return true;
            }
            out += c;
        }
        return false;
    }
    // Three spellings: "double quoted" with doubled quotes, [bracketed] up to the first ']' with
    // no escapes, or a run of letters, digits and underscores; "[]" yields an empty name that
    // fieldIndex then rejects.
    bool fieldName(QString &out)
    {
        skipBlanks();
        if (pos >= s.size())
            return false;
        const QChar c = s.at(pos);
        if (c == QLatin1Char('"'))
            return quotedText(c, out);
        if (c == QLatin1Char('[')) {
            const int end = s.indexOf(QLatin1Char(']'), pos);
            if (end < 0)
                return false;
            out = s.mid(pos + 1, end - pos - 1);
            pos = end + 1;
            return true;
        }
        const int start = pos;
        while (pos < s.size() && (s.at(pos).isLetterOrNumber() || s.at(pos) == QLatin1Char('_')))
            ++pos;
        out = s.mid(start, pos - start);
        return !out.isEmpty();
    }
    bool op(QString &out)
    {
        skipBlanks();
        // Two-character operators are tried first, so "<=" is not read as "<" followed by a stray
        // "=".
        static const char *const ops[] = {"<>", "!=", "<=", ">=", "=", "<", ">"};
        for (const char *o : ops) {
            const QLatin1String lo(o);
            if (s.mid(pos, lo.size()) == lo) {
                out = lo == QLatin1String("!=") ? QStringLiteral("<>") : QString(lo);
                pos += lo.size();
                return true;
            }
        }
        return false;
    }
    // A quoted constant is text; any other constant is the word up to the next blank, tried as an
    // integer, then a floating-point number, then true or false: "12" gives 12, "1.5" gives 1.5,
    // "abc" fails.
    bool constant(QVariant &out)
    {
        skipBlanks();
        if (pos >= s.size())
            return false;
        const QChar c = s.at(pos);
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            QString text;
            if (!quotedText(c, text))
                return false;
            out = text;
            return true;
        }
        const int start = pos;
        while (pos < s.size() && !s.at(pos).isSpace())
            ++pos;
        const QString word = s.mid(start, pos - start);
        if (word.isEmpty())
            return false;
        bool ok = false;
        const qlonglong n = word.toLongLong(&ok);
        if (ok) {
            out = n;
            return true;
        }
        const double d = word.toDouble(&ok);
        if (ok) {
            out = d;
            return true;
        }
        if (word.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ||
            word.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) {
            out = word.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
            return true;
        }
        return false;
    }
    bool keywordAnd()
    {
        skipBlanks();
        // "and" must be followed by a blank or the end, so a word such as "android" is not split
        // into the keyword and a remainder.
        if (s.mid(pos, 3).compare(QLatin1String("and"), Qt::CaseInsensitive) == 0 &&
            (pos + 3 >= s.size() || s.at(pos + 3).isSpace())) {
            pos += 3;
            return true;
        }
        return false;
    }
};

} // namespace

void TTable::setFilter(const QString &filter)
{
    m_filterText = filter;
    // When closed the text is only kept; when open a pending edit is posted first, a bad filter
    // raises, and the statements are dropped because their text carries the filter clause.
    if (active()) {
        checkBrowseMode();
        parseFilter();
        dropStatements();
        // The cursor moves only when the filter applies; changing the text of a filter that is off
        // leaves it where it is.
        if (m_filtered)
            first();
    }
}

void TTable::setFiltered(bool on)
{
    // No change, no re-read: the cursor keeps its row.
    if (m_filtered == on)
        return;
    m_filtered = on;
    if (active()) {
        checkBrowseMode();
        parseFilter();
        dropStatements();
        first();
    }
}

TTable::KeptView TTable::keptView() const
{
    KeptView kept;
    kept.indexName = m_indexName;
    kept.indexFieldNames = m_indexFieldNames;
    kept.filter = m_filterText;
    kept.filtered = m_filtered;
    return kept;
}

void TTable::restoreView(const KeptView &kept)
{
    // A kept index name wins; only when none was kept are the field names put back, and only when
    // a name is active now or the fields differ, e.g. kept fields "A;B" while an index "ByDate" is
    // active gives setIndexFieldNames("A;B").
    if (!kept.indexName.isEmpty()) {
        if (m_indexName != kept.indexName)
            setIndexName(kept.indexName);
    } else if (!m_indexName.isEmpty() || m_indexFieldNames != kept.indexFieldNames) {
        setIndexFieldNames(kept.indexFieldNames);
    }
    if (m_filterText != kept.filter) {
        // Off first, so the view reads its rows once, under the filter put back, not under both.
        setFiltered(false);
        setFilter(kept.filter);
    }
    // Does nothing when the filter is already on or off as kept.
    setFiltered(kept.filtered);
}

void TTable::setFilterCaseInsensitive(bool on)
{
    m_filterNoCase = on;
    // The collation is part of the statements' text, so they are dropped even while the table is
    // closed.
    dropStatements();
    if (active() && m_filtered)
        first();
}

void TTable::parseFilter()
{
    m_filterTerms.clear();
    // With the filter off or blank no terms are kept and the clause adds no condition.
    if (!m_filtered || m_filterText.trimmed().isEmpty())
        return;
    auto fail = [this](const QString &why) {
        // The terms read so far are thrown away, so a rejected filter leaves no half of itself in
        // force.
        m_filterTerms.clear();
        throw EDBEngineError(DbErr::badFilter, QStringLiteral("Invalid filter \"%1\": %2").arg(m_filterText, why),
                             displayName());
    };
    Lexer lx{m_filterText};
    do {
        QString name, op;
        QVariant constant;
        if (!lx.fieldName(name))
            fail(QStringLiteral("field name expected"));
        const int fi = fieldIndex(name);
        if (fi < 0)
            fail(QStringLiteral("no field '%1'").arg(name));
        if (!lx.op(op))
            fail(QStringLiteral("comparison expected after '%1'").arg(name));
        if (!lx.constant(constant))
            fail(QStringLiteral("constant expected after '%1 %2'").arg(name, op));
        QVariant stored;
        try {
            // The constant is converted as the field stores it, so it is compared in the stored
            // form; a value that does not convert is reported as a bad filter with the
            // conversion's message.
            stored = StoreValues::toStorage(m_fields[fi], constant, displayName());
        } catch (const EDBEngineError &e) {
            fail(e.message());
        }
        m_filterTerms.push_back({fi, op, stored});
    } while (lx.keywordAnd());
    if (!lx.atEnd())
        fail(QStringLiteral("unexpected text at position %1").arg(lx.pos + 1));
}

// Empty values count as the smallest, as they sort. A field that can never be empty (the
// automatic number, a required field) is compared plainly, so that its index serves the filter.
TTable::Clause TTable::filterClause(int firstParam) const
{
    Clause c;
    if (!m_filtered)
        return c;
    QStringList parts;
    for (int i = 0; i < m_filterTerms.size(); ++i) {
        const FilterTerm &t = m_filterTerms[i];
        const TFieldDef &f = m_fields[t.fieldIndex];
        const QString col = TDatabase::quoteIdent(f.name);
        const bool text = f.kind == FieldKind::String || f.kind == FieldKind::Memo;
        // Only a field that may hold empty values needs the IS NULL arm below.
        const bool nullable = !f.required && f.kind != FieldKind::AutoInc;
        // NOCASE applies to text fields only; the IS NULL tests use the bare column.
        const QString expr = col + (m_filterNoCase && text ? QLatin1String(" COLLATE NOCASE") : QLatin1String(""));
        // An empty constant, stored as null: "=" and "<=" select the empty rows, "<>" and ">" the
        // others, "<" none ("0"), and ">=" adds no condition.
        if (t.value.isNull()) {
            if (t.op == QLatin1String("=") || t.op == QLatin1String("<="))
                parts << col + QLatin1String(" IS NULL");
            else if (t.op == QLatin1String("<>") || t.op == QLatin1String(">"))
                parts << col + QLatin1String(" IS NOT NULL");
            else if (t.op == QLatin1String("<"))
                parts << QStringLiteral("0");
            // ">=" an empty value: every row
            continue;
        }
        // The constant goes in as a numbered parameter, never as text.
        const QString cmp = expr + QLatin1Char(' ') + t.op + QStringLiteral(" ?%1").arg(firstParam + i);
        // Empty sorts smallest, yet an SQL comparison with NULL is never true, so "Qty < 5" on a
        // nullable field becomes ("Qty" IS NULL OR "Qty" < ?1).
        const bool emptyMatches =
            t.op == QLatin1String("<") || t.op == QLatin1String("<=") || t.op == QLatin1String("<>");
        if (emptyMatches && nullable)
            parts << QLatin1Char('(') + col + QLatin1String(" IS NULL OR ") + cmp + QLatin1Char(')');
        else
            parts << cmp;
        c.binds << t.value;
    }
    // Terms are joined with AND; no terms give empty text.
    c.sql = parts.join(QLatin1String(" AND "));
    return c;
}
