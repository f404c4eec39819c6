// Read-only SQL. The result is read whole and the statement finished at once, so a query left open
// on a form never holds an old snapshot of the database.
#include "StoreValues.h"
#include "TableStore.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>

#include <sqlite3.h>

TQuery::TQuery(TDatabase *db, const QString &sql) : m_db(db), m_sql(sql) {}

QString TQuery::translate(const QString &sql)
{
    // Table names may be written as files ("Alarm.DB", "dde.db"); the store knows them without
    // extension. Text in single quotes is left alone.
    static const QRegularExpression fileName(
        QStringLiteral("(\"?)\\b([A-Za-z_][A-Za-z0-9_]*)\\.[dD][bB]\\b\\1"));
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
            if (close < 0 || close + 1 >= sql.size() || sql.at(close + 1) != QLatin1Char('\''))
                break;
            close += 2;
        }
        if (close < 0) {
            out += sql.mid(quote);
            break;
        }
        out += sql.mid(quote, close - quote + 1);
        pos = close + 1;
    }
    return out;
}

void TQuery::open()
{
    if (active())
        return;
    if (!m_db)
        throw EDBEngineError(DbErr::closed, QStringLiteral("Query has no database"), displayName());
    if (!m_db->isOpen())
        m_db->open();
    QSqlQuery q(m_db->connection());
    q.setForwardOnly(true);
    const QString sql = translate(m_sql);
    if (!q.prepare(sql) || !q.exec()) {
        const QString err = q.lastError().text();
        q.finish();
        throw EDBEngineError(DbErr::sqlError, QStringLiteral("%1 in query: %2").arg(err, m_sql), displayName());
    }
    // The declared type of a result column that is a table column tells its kind; computed
    // columns keep what the storage engine gives.
    const QSqlRecord rec = q.record();
    const QVariant handle = q.result()->handle();
    sqlite3_stmt *stmt = nullptr;
    if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3_stmt*") == 0)
        stmt = *static_cast<sqlite3_stmt *const *>(handle.constData());
    m_fields.clear();
    QVector<bool> declared;
    for (int i = 0; i < rec.count(); ++i) {
        TFieldDef f;
        f.name = rec.fieldName(i);
        const char *decl = stmt ? sqlite3_column_decltype(stmt, i) : nullptr;
        if (decl) {
            f.kind = StoreValues::kindFromDeclared(QString::fromUtf8(decl), &f.size);
            declared << true;
        } else {
            f.kind = FieldKind::String;
            declared << false;
        }
        m_fields << f;
    }
    m_rows.clear();
    while (q.next()) {
        QVector<QVariant> row(m_fields.size());
        for (int i = 0; i < m_fields.size(); ++i) {
            const QVariant raw = q.value(i);
            if (raw.isNull())
                continue;
            row[i] = declared[i] ? StoreValues::fromStorage(m_fields[i].kind, raw) : raw;
        }
        m_rows << row;
    }
    q.finish();
    // Computed columns: take the kind from the values they hold.
    for (int i = 0; i < m_fields.size(); ++i) {
        if (declared[i])
            continue;
        for (const auto &row : m_rows) {
            if (!row[i].isValid())
                continue;
            const int id = row[i].typeId();
            m_fields[i].kind = id == QMetaType::Double                                   ? FieldKind::Float
                               : (id == QMetaType::LongLong || id == QMetaType::Int) ? FieldKind::Integer
                                                                                     : FieldKind::String;
            break;
        }
    }
    m_state = DataSetState::Browse;
    first();
}

void TQuery::close()
{
    m_rows.clear();
    m_pos = -1;
    resetCursor();
    m_state = DataSetState::Inactive;
}

void TQuery::setPos(int pos)
{
    m_pos = pos;
    m_hasRow = pos >= 0 && pos < m_rows.size();
    m_row = m_hasRow ? m_rows[pos] : QVector<QVariant>();
}

void TQuery::first()
{
    checkActive();
    setPos(m_rows.isEmpty() ? -1 : 0);
    m_bof = true;
    m_eof = m_rows.isEmpty();
}

void TQuery::last()
{
    checkActive();
    setPos(int(m_rows.size()) - 1);
    m_eof = true;
    m_bof = m_rows.isEmpty();
}

void TQuery::next()
{
    checkActive();
    if (m_pos + 1 < m_rows.size()) {
        setPos(m_pos + 1);
        m_bof = m_eof = false;
    } else {
        m_eof = true;
    }
}

void TQuery::prior()
{
    checkActive();
    if (m_pos > 0) {
        setPos(m_pos - 1);
        m_bof = m_eof = false;
    } else {
        m_bof = true;
    }
}

QVariant TQuery::fieldValue(int index) const { return TDataSet::fieldValue(index); }

void TQuery::setFieldValue(int, const QVariant &)
{
    throw EDBEngineError(DbErr::readOnly, QStringLiteral("A query result cannot be modified"), displayName());
}
