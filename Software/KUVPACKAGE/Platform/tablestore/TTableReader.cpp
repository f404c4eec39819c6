// Whole tables read in one pass: one statement stepped row by row, so reading a million rows costs
// a million steps and nothing more.
#include "StoreStatement.h"
#include "StoreValues.h"
#include "TableStore.h"

TTableReader::TTableReader(TDatabase *db, const QString &tableName) : TTableBase(db, tableName) { }

TTableReader::~TTableReader() { close(); }

void TTableReader::openAfterRowId(qint64 afterRowId)
{
    // Closes first so that a new statement is built; close clears the row-id flags, so they are
    // set after it.
    close();
    m_byRowId = true;
    m_afterRowId = afterRowId;
    open();
}

void TTableReader::open()
{
    if (active())
        return;
    bindTable();
    m_db->registerDataSet(this);
    // The dataset is registered and in Browse before start; if start raises, close undoes both, so
    // a failed open leaves the reader inactive.
    m_state = DataSetState::Browse;
    try {
        start();
    } catch (...) {
        close();
        throw;
    }
}

void TTableReader::close()
{
    m_query.reset();
    if (m_db && active())
        m_db->unregisterDataSet(this);
    resetCursor();
    m_rawRow.clear();
    m_byRowId = false;
    m_state = DataSetState::Inactive;
}

// The order of a table without an active index: its primary index, then insertion order.
void TTableReader::start()
{
    QStringList cols;
    for (const TFieldDef &f : m_fields)
        cols << TDatabase::quoteIdent(f.name);
    QStringList order;
    bool desc = false;
    if (const TIndexDef *pk = m_def.primaryIndex()) {
        desc = pk->descending;
        for (const QString &f : pk->fields)
            order << TDatabase::quoteIdent(f) +
                    (pk->caseInsensitive ? QLatin1String(" COLLATE NOCASE") : QLatin1String("")) +
                    (desc ? QLatin1String(" DESC") : QLatin1String(""));
    }
    // The row id breaks ties in the primary index's direction, and is read as one column more
    // after the fields.
    order << (desc ? QStringLiteral("rowid DESC") : QStringLiteral("rowid"));
    cols << QStringLiteral("rowid");
    // NOT INDEXED makes the engine walk the rows in row-id order without any index, so a broken
    // index is not read.
    const QString sql = m_byRowId ? QStringLiteral("SELECT %1 FROM %2 NOT INDEXED WHERE rowid > ? ORDER BY rowid")
                                        .arg(cols.join(QLatin1String(", ")), TDatabase::quoteIdent(m_storedName))
                                  : QStringLiteral("SELECT %1 FROM %2 ORDER BY %3")
                                        .arg(cols.join(QLatin1String(", ")), TDatabase::quoteIdent(m_storedName),
                                             order.join(QLatin1String(", ")));
    // The old statement goes before the new one is prepared, so first() runs the query again from
    // the start.
    m_query.reset();
    auto st = std::make_unique<TStoreStatement>(m_db->handle(), sql);
    if (!st->prepared())
        throw EDBEngineError(StoreValues::errorCodeFor(st->error()), st->message(), displayName());
    if (m_byRowId)
        st->bind(1, m_afterRowId);
    m_query = std::move(st);
    m_bof = true;
    fetch();
}

void TTableReader::fetch()
{
    // At the end the statement is reset and the row cleared; next() then returns without stepping.
    if (!m_query->step(displayName())) {
        m_query->reset();
        m_row.clear();
        m_hasRow = false;
        m_eof = true;
        return;
    }
    // Each value read once from the storage engine, straight into the row kept for the caller.
    const int n = int(m_fields.size());
    m_row.resize(n);
    m_rawRow.resize(n);
    QVariant *row = m_row.data();
    QVariant *raw = m_rawRow.data();
    const TFieldDef *fields = m_fields.constData();
    for (int i = 0; i < n; ++i)
        row[i] = m_query->column(i, fields[i].kind, &raw[i]);
    // The row id was selected after the n fields, so it is column n.
    m_rowId = sqlite3_column_int64(m_query->get(), n);
    m_hasRow = true;
    m_eof = false;
}

void TTableReader::first()
{
    checkActive();
    // Forward only: going to the first row prepares and runs the statement again.
    start();
}

void TTableReader::next()
{
    checkActive();
    if (m_eof)
        return;
    m_bof = false;
    fetch();
}

void TTableReader::last()
{
    throw EDBEngineError(DbErr::sqlError, QStringLiteral("The table is read forward only"), displayName());
}

void TTableReader::prior()
{
    throw EDBEngineError(DbErr::sqlError, QStringLiteral("The table is read forward only"), displayName());
}

int TTableReader::recordCount()
{
    checkActive();
    // Counts every row of the table, also those skipped by openAfterRowId.
    return countRows();
}
