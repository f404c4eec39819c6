// Read-only SQL, walked through a window of rows.
#include "StoreStatement.h"
#include "StoreValues.h"
#include "TableStore.h"

#include <QRegularExpression>

TQuery::TQuery(TDatabase *db, const QString &sql) : m_db(db), m_sql(sql) { }

// Rewrites table names written as files, such as Alarm.DB or "dde.db", to the double-quoted bare
// name, leaving single-quoted literals untouched. For example, SELECT * FROM Alarm.DB WHERE f =
// 'x.db' becomes SELECT * FROM "Alarm" WHERE f = 'x.db'. The backreference \1 means an opening
// double quote is only consumed together with a matching closing one.
QString TQuery::translate(const QString &sql)
{
    // Table names may be written as files ("Alarm.DB", "dde.db"); the store knows them without
    // extension. Text in single quotes is left alone.
    static const QRegularExpression fileName(QStringLiteral("(\"?)\\b([A-Za-z_][A-Za-z0-9_]*)\\.[dD][bB]\\b\\1"));
    QString out;
    int pos = 0;
    while (pos < sql.size()) {
        const int quote = sql.indexOf(QLatin1Char('\''), pos);
        const int end = quote < 0 ? int(sql.size()) : quote;
        QString part = sql.mid(pos, end - pos);
        part.replace(fileName, QStringLiteral("\"\\2\""));
        out += part;
        if (quote < 0)
            break;
        int close = quote + 1;
        for (;;) {
            close = sql.indexOf(QLatin1Char('\''), close);
            // A quote followed by another quote is an escaped quote inside the literal, so the
            // scan skips both and keeps looking for the real close.
            if (close < 0 || close + 1 >= sql.size() || sql.at(close + 1) != QLatin1Char('\''))
                break;
            close += 2;
        }
        // An unclosed literal is copied unchanged to the end of the text.
        if (close < 0) {
            out += sql.mid(quote);
            break;
        }
        out += sql.mid(quote, close - quote + 1);
        pos = close + 1;
    }
    return out;
}

TQuery::~TQuery()
{
    if (m_db && active())
        m_db->unregisterDataSet(this);
}

void TQuery::open()
{
    if (active())
        return;
    if (!m_db)
        throw EDBEngineError(DbErr::closed, QStringLiteral("Query has no database"), displayName());
    if (!m_db->isOpen())
        m_db->open();
    m_db->connection(); // raises when the database holds no tables
    // The statement runs the translated text, while error messages show the text as the caller
    // wrote it.
    auto st = std::make_unique<TStoreStatement>(m_db->handle(), translate(m_sql));
    if (!st->prepared())
        throw EDBEngineError(StoreValues::errorCodeFor(st->error()),
                             QStringLiteral("%1 in query: %2").arg(st->message(), m_sql), displayName());
    st->bindAll(m_params);
    m_stmt = std::move(st);
    // The declared type of a result column that is a table column tells its kind; computed
    // columns keep what the storage engine gives.
    m_fields.clear();
    m_declared.clear();
    for (int i = 0; i < m_stmt->columnCount(); ++i) {
        TFieldDef f;
        f.name = m_stmt->columnName(i);
        if (const char *decl = m_stmt->declaredType(i)) {
            f.kind = StoreValues::kindFromDeclared(QString::fromUtf8(decl), &f.size);
            m_declared << true;
        } else {
            f.kind = FieldKind::String;
            m_declared << false;
        }
        m_fields << f;
    }
    m_rows.clear();
    m_base = 0;
    m_done = false;
    m_released = false;
    // Reads the first window of rows up front. A failure while stepping drops the half-built
    // statement and rows, so the query stays inactive.
    try {
        while (m_rows.size() < kWindow && stepOne()) {
        }
    } catch (...) {
        m_stmt.reset();
        m_rows.clear();
        throw;
    }
    // Computed columns: take the kind from the values they hold.
    for (int i = 0; i < m_fields.size(); ++i) {
        if (m_declared[i])
            continue;
        for (const auto &row : std::as_const(m_rows)) {
            if (!row[i].isValid())
                continue;
            const int id = row[i].typeId();
            m_fields[i].kind = id == QMetaType::Double                ? FieldKind::Float
                : (id == QMetaType::LongLong || id == QMetaType::Int) ? FieldKind::Integer
                                                                      : FieldKind::String;
            break;
        }
    }
    m_db->registerDataSet(this);
    m_state = DataSetState::Browse;
    first();
}

void TQuery::close()
{
    if (m_db && active())
        m_db->unregisterDataSet(this);
    m_stmt.reset();
    m_rows.clear();
    m_base = 0;
    m_done = false;
    m_pos = -1;
    resetCursor();
    m_state = DataSetState::Inactive;
}

void TQuery::releaseSnapshot()
{
    // Resetting lets go of the storage engine's read. Only a statement that has not yet run out
    // needs it, and it is reset only once.
    if (m_stmt && !m_done && !m_released) {
        m_stmt->reset();
        m_released = true;
    }
}

bool TQuery::stepOne()
{
    if (m_done)
        return false;
    // After a release, the query runs again from the start and skips the m_base + m_rows.size()
    // rows already read, so the next step yields the row after them.
    if (m_released) {
        // Run again and pass the rows already read.
        m_released = false;
        for (qint64 i = 0; i < m_base + m_rows.size(); ++i) {
            if (!m_stmt->step(displayName())) {
                m_done = true;
                m_stmt->reset();
                return false;
            }
        }
    }
    if (!m_stmt->step(displayName())) {
        m_done = true;
        m_stmt->reset(); // lets go of the database
        return false;
    }
    const int n = int(m_fields.size());
    QVector<QVariant> row(n);
    QVariant *values = row.data();
    const TFieldDef *fields = m_fields.constData();
    const bool *declared = m_declared.constData();
    for (int i = 0; i < n; ++i)
        values[i] = declared[i] ? m_stmt->column(i, fields[i].kind, nullptr) : m_stmt->column(i);
    m_rows << std::move(row);
    // The window keeps rows m_base to m_base+size-1 and holds fewer than 2*kWindow rows. Once it
    // reaches 2*kWindow, the oldest kWindow rows are dropped. With a window of 100, for instance,
    // reading row 199 drops rows 0 to 99 and m_base becomes 100.
    if (m_rows.size() >= 2 * kWindow) {
        m_rows.remove(0, kWindow);
        m_base += kWindow;
    }
    return true;
}

void TQuery::restart()
{
    m_stmt->reset();
    m_rows.clear();
    m_base = 0;
    m_done = false;
    m_released = false;
}

bool TQuery::reach(qint64 pos)
{
    if (pos < 0)
        return false;
    // A position before the window can only be reached by running the query again from its start.
    if (pos < m_base)
        restart();
    while (pos >= m_base + m_rows.size())
        if (!stepOne())
            return false;
    return true;
}

void TQuery::setPos(qint64 pos)
{
    m_pos = pos;
    // A position outside the window, such as -1, leaves no current row and an empty row copy.
    m_hasRow = pos >= m_base && pos < m_base + m_rows.size();
    m_row = m_hasRow ? m_rows[int(pos - m_base)] : QVector<QVariant>();
}

void TQuery::first()
{
    checkActive();
    const bool any = reach(0);
    setPos(any ? 0 : -1);
    m_bof = true;
    m_eof = !any;
}

void TQuery::last()
{
    checkActive();
    // Reads to the end. The window then holds the last rows, and on an empty result the position
    // becomes -1.
    while (stepOne()) {
    }
    setPos(m_base + m_rows.size() - 1);
    m_eof = true;
    m_bof = !m_hasRow;
}

void TQuery::next()
{
    checkActive();
    // Past the last row the position stays put and only the end flag is set.
    if (m_hasRow && reach(m_pos + 1)) {
        setPos(m_pos + 1);
        m_bof = m_eof = false;
    } else {
        m_eof = true;
    }
}

void TQuery::prior()
{
    checkActive();
    if (m_hasRow && m_pos > 0 && reach(m_pos - 1)) {
        setPos(m_pos - 1);
        m_bof = m_eof = false;
    } else {
        m_bof = true;
    }
}

int TQuery::recordCount()
{
    checkActive();
    // Once the statement has run out, every row has been counted by the window. Otherwise a
    // separate COUNT statement with the same parameters gives the total.
    if (m_done)
        return int(m_base + m_rows.size());
    // A result larger than the window is counted by the storage engine rather than read whole.
    TStoreStatement count(m_db->handle(), QStringLiteral("SELECT COUNT(*) FROM (%1)").arg(translate(m_sql)));
    if (!count.prepared())
        throw EDBEngineError(StoreValues::errorCodeFor(count.error()), count.message(), displayName());
    count.bindAll(m_params);
    return count.step(displayName()) ? sqlite3_column_int(count.get(), 0) : 0;
}

bool TQuery::isEmpty()
{
    checkActive();
    return m_base == 0 && m_rows.isEmpty();
}

QVariant TQuery::fieldValue(int index) const { return TDataSet::fieldValue(index); }

// Query rows are read-only, so every write is refused with an error.
void TQuery::setFieldValue(int, const QVariant &)
{
    throw EDBEngineError(DbErr::readOnly, QStringLiteral("A query result cannot be modified"), displayName());
}
