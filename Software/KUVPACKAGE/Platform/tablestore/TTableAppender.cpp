// Rows appended by one prepared statement. Nothing is read back after a post, which is what makes
// it fast; a table view that needs the posted row uses a table cursor instead.
#include "StoreStatement.h"
#include "StoreValues.h"
#include "TableStore.h"

TTableAppender::TTableAppender(TDatabase *db, const QString &tableName) : TTableBase(db, tableName) { }

TTableAppender::~TTableAppender() { close(); }

void TTableAppender::open()
{
    // A second open keeps the statement already prepared instead of preparing another.
    if (active())
        return;
    bindTable();
    // One column and one "?" per field, in field order, so that post can bind field i to parameter
    // i + 1.
    QStringList cols;
    QStringList marks;
    for (int i = 0; i < m_fields.size(); ++i) {
        cols << TDatabase::quoteIdent(m_fields[i].name);
        marks << QStringLiteral("?");
    }
    // A table without fields gets DEFAULT VALUES, since an empty column list would not be valid
    // SQL.
    const QString sql = cols.isEmpty()
        ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(TDatabase::quoteIdent(m_storedName))
        : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
              .arg(TDatabase::quoteIdent(m_storedName), cols.join(QLatin1String(", ")),
                   marks.join(QLatin1String(", ")));
    auto st = std::make_unique<TStoreStatement>(m_db->handle(), sql);
    // The statement stays local until it is prepared, so a failed prepare raises before the
    // dataset is registered or its state changes.
    if (!st->prepared())
        throw EDBEngineError(StoreValues::errorCodeFor(st->error()), st->message(), displayName());
    m_insert = std::move(st);
    m_db->registerDataSet(this);
    m_buf.clear();
    m_state = DataSetState::Browse;
}

void TTableAppender::close()
{
    m_insert.reset();
    // Unregisters only when open; m_db is null once the database has detached this table.
    if (m_db && active())
        m_db->unregisterDataSet(this);
    m_buf.clear();
    resetCursor();
    m_state = DataSetState::Inactive;
}

void TTableAppender::append()
{
    checkActive();
    // A buffer of invalid values, one per field, so every field starts empty and a row left
    // unposted by an earlier append is dropped.
    m_buf = QVector<QVariant>(m_fields.size());
    m_state = DataSetState::Insert;
}

QVariant TTableAppender::fieldValue(int index) const
{
    // Outside an append, or for a bad index, the value is empty; otherwise the stored form is
    // turned back into a typed value.
    if (m_state != DataSetState::Insert || index < 0 || index >= m_buf.size())
        return {};
    return StoreValues::fromStorage(m_fields[index].kind, m_buf[index]);
}

void TTableAppender::setFieldValue(int index, const QVariant &v)
{
    // The index is checked before the state, so a bad index reports fieldNotFound even when no row
    // is being appended.
    if (index < 0 || index >= m_fields.size())
        throw EDBEngineError(DbErr::fieldNotFound, QStringLiteral("Field not found"), displayName());
    if (m_state != DataSetState::Insert)
        throw EDBEngineError(
            DbErr::notEditing,
            QStringLiteral("Cannot set field '%1': no row is being appended").arg(m_fields[index].name), displayName());
    m_buf[index] = storedValue(index, v);
}

void TTableAppender::post()
{
    checkActive();
    if (m_state != DataSetState::Insert)
        throw EDBEngineError(DbErr::notEditing, QStringLiteral("No row is being appended"), displayName());
    // The swap empties the buffer and the state returns to Browse before any check, so a refused
    // row is gone and the next row needs append() again.
    QVector<QVariant> row;
    row.swap(m_buf);
    m_state = DataSetState::Browse;
    // A stored value of null is an empty field, so a required field left unset, or set to empty
    // text, is refused here before the storage engine sees it.
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].required && row[i].isNull())
            throw EDBEngineError(DbErr::requiredField,
                                 QStringLiteral("Field '%1' must have a value").arg(m_fields[i].name), displayName());
    // Lets other datasets on this database end their open reads before the write.
    m_db->beforeWrite();
    for (int i = 0; i < row.size(); ++i)
        m_insert->bind(i + 1, row[i]);
    m_insert->step(displayName());
    // Reached only when step did not raise; the reset readies the same statement for the next row.
    m_insert->reset();
}

int TTableAppender::recordCount()
{
    checkActive();
    // Counts every row of the table, not only the rows this appender posted.
    return countRows();
}
