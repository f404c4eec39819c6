// Rows appended by one prepared statement. Nothing is read back after a post, which is what makes
// it fast; a table view that needs the posted row uses a table cursor instead.
#include "StoreValues.h"
#include "TableStore.h"

#include <QSqlError>
#include <QSqlQuery>

TTableAppender::TTableAppender(TDatabase *db, const QString &tableName) : TTableBase(db, tableName) {}

TTableAppender::~TTableAppender() { close(); }

void TTableAppender::open()
{
    if (active())
        return;
    bindTable();
    QStringList cols;
    QStringList marks;
    for (int i = 0; i < m_fields.size(); ++i) {
        cols << TDatabase::quoteIdent(m_fields[i].name);
        marks << QStringLiteral("?");
    }
    const QString sql = cols.isEmpty() ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(TDatabase::quoteIdent(m_storedName))
                                       : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                             .arg(TDatabase::quoteIdent(m_storedName), cols.join(QLatin1String(", ")),
                                                  marks.join(QLatin1String(", ")));
    m_insert = std::make_unique<QSqlQuery>(m_db->connection());
    if (!m_insert->prepare(sql)) {
        const QString err = m_insert->lastError().text();
        m_insert.reset();
        throw EDBEngineError(DbErr::sqlError, err, displayName());
    }
    m_db->registerDataSet(this);
    m_buf.clear();
    m_state = DataSetState::Browse;
}

void TTableAppender::close()
{
    if (m_insert) {
        m_insert->finish();
        m_insert.reset();
    }
    if (m_db && active())
        m_db->unregisterDataSet(this);
    m_buf.clear();
    resetCursor();
    m_state = DataSetState::Inactive;
}

void TTableAppender::append()
{
    checkActive();
    m_buf = QVector<QVariant>(m_fields.size());
    m_state = DataSetState::Insert;
}

QVariant TTableAppender::fieldValue(int index) const
{
    if (m_state != DataSetState::Insert || index < 0 || index >= m_buf.size())
        return {};
    return StoreValues::fromStorage(m_fields[index].kind, m_buf[index]);
}

void TTableAppender::setFieldValue(int index, const QVariant &v)
{
    if (index < 0 || index >= m_fields.size())
        throw EDBEngineError(DbErr::fieldNotFound, QStringLiteral("Field not found"), displayName());
    if (m_state != DataSetState::Insert)
        throw EDBEngineError(DbErr::notEditing,
                             QStringLiteral("Cannot set field '%1': no row is being appended").arg(m_fields[index].name),
                             displayName());
    m_buf[index] = storedValue(index, v);
}

void TTableAppender::post()
{
    checkActive();
    if (m_state != DataSetState::Insert)
        throw EDBEngineError(DbErr::notEditing, QStringLiteral("No row is being appended"), displayName());
    QVector<QVariant> row;
    row.swap(m_buf);
    m_state = DataSetState::Browse;
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].required && row[i].isNull())
            throw EDBEngineError(DbErr::requiredField,
                                 QStringLiteral("Field '%1' must have a value").arg(m_fields[i].name), displayName());
    for (int i = 0; i < row.size(); ++i)
        m_insert->bindValue(i, row[i]);
    if (!m_insert->exec())
        m_db->raiseLastError(displayName());
}

int TTableAppender::recordCount()
{
    checkActive();
    QSqlQuery q(m_db->connection());
    if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM %1").arg(TDatabase::quoteIdent(m_storedName))))
        throw EDBEngineError(DbErr::sqlError, q.lastError().text(), displayName());
    const int n = q.next() ? q.value(0).toInt() : 0;
    q.finish();
    return n;
}
