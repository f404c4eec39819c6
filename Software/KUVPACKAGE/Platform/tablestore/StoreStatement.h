#pragma once
// A prepared statement of the storage engine, used straight on the connection's handle where the
// store steps many rows or repeats one lookup many times: binding and reading go without the
// general database layer in between.
#include "StoreValues.h"
#include "TableStore.h"

#include <sqlite3.h>

class TStoreStatement {
public:
    TStoreStatement(sqlite3 *db, const QString &sql) : m_db(db)
    {
        const QByteArray text = sql.toUtf8();
        if (sqlite3_prepare_v3(db, text.constData(), int(text.size()), SQLITE_PREPARE_PERSISTENT, &m_st, nullptr) !=
            SQLITE_OK) {
            m_error = sqlite3_extended_errcode(db);
            m_message = QString::fromUtf8(sqlite3_errmsg(db)) + QStringLiteral(" in ") + sql;
            sqlite3_finalize(m_st);
            m_st = nullptr;
        }
    }
    ~TStoreStatement() { sqlite3_finalize(m_st); }
    TStoreStatement(const TStoreStatement &) = delete;
    TStoreStatement &operator=(const TStoreStatement &) = delete;

    bool prepared() const { return m_st != nullptr; }
    sqlite3_stmt *get() const { return m_st; }

    void bind(int param, const QVariant &v)
    {
        if (!v.isValid() || v.isNull()) {
            sqlite3_bind_null(m_st, param);
            return;
        }
        switch (v.typeId()) {
        case QMetaType::LongLong:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Bool: sqlite3_bind_int64(m_st, param, v.toLongLong()); break;
        case QMetaType::Double:
        case QMetaType::Float: sqlite3_bind_double(m_st, param, v.toDouble()); break;
        default: {
            const QByteArray t = v.toString().toUtf8();
            sqlite3_bind_text(m_st, param, t.constData(), int(t.size()), SQLITE_TRANSIENT);
            break;
        }
        }
    }
    void bindAll(const QVariantList &values, int firstParam = 1)
    {
        for (int i = 0; i < values.size(); ++i)
            bind(firstParam + i, values[i]);
    }
    // One step: true on a row, false at the end; raises on failure (the statement is then reset).
    bool step(const QString &table)
    {
        const int rc = sqlite3_step(m_st);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        const int code = sqlite3_extended_errcode(m_db);
        const QString text = QString::fromUtf8(sqlite3_errmsg(m_db));
        sqlite3_reset(m_st);
        throw EDBEngineError(StoreValues::errorCodeFor(code), text, table);
    }
    void reset() { sqlite3_reset(m_st); }
    QVariant column(int i) const { return value(sqlite3_column_value(m_st, i)); }
    // A column as a field of the kind reads it (StoreValues::fromStorage of the stored value). The
    // common forms are converted straight from the storage engine's value, without the stored value
    // as an intermediate; raw, when given, gets the stored value, and text a text field reads is
    // shared between the two rather than copied.
    QVariant column(int i, FieldKind kind, QVariant *raw) const
    {
        sqlite3_value *v = sqlite3_column_value(m_st, i);
        switch (sqlite3_value_type(v)) {
        case SQLITE_NULL:
            if (raw)
                *raw = QVariant();
            return {};
        case SQLITE_INTEGER: {
            const qint64 n = sqlite3_value_int64(v);
            if (raw)
                *raw = QVariant(n);
            switch (kind) {
            case FieldKind::SmallInt:
            case FieldKind::Integer:
            case FieldKind::AutoInc: return StoreValues::fitsIntegerField(kind, n) ? QVariant(int(n)) : QVariant();
            case FieldKind::Boolean: return QVariant(n != 0);
            default: return StoreValues::fromStorage(kind, QVariant(n));
            }
        }
        case SQLITE_TEXT: {
            const unsigned char *p = sqlite3_value_text(v);
            const QByteArrayView utf8(p, sqlite3_value_bytes(v));
            QVariant typed = StoreValues::fromIsoText(kind, utf8);
            if (typed.isValid() && !raw)
                return typed;
            QVariant stored(QString::fromUtf8(utf8));
            if (!typed.isValid())
                typed = kind == FieldKind::String || kind == FieldKind::Memo ? stored
                                                                             : StoreValues::fromStorage(kind, stored);
            if (raw)
                *raw = std::move(stored);
            return typed;
        }
        default: {
            QVariant stored = value(v);
            QVariant typed = StoreValues::fromStorage(kind, stored);
            if (raw)
                *raw = std::move(stored);
            return typed;
        }
        }
    }
    // Sets v to column i as column(i) gives it; false, with v left as it is, when v holds that value
    // already (told without converting: an integer, an empty value, text in ASCII), so that a value
    // repeated from the row before is neither converted nor decoded again.
    bool readColumn(int i, QVariant &v) const
    {
        switch (sqlite3_column_type(m_st, i)) {
        case SQLITE_INTEGER: {
            const qint64 n = sqlite3_column_int64(m_st, i);
            if (v.typeId() == QMetaType::LongLong && *static_cast<const qint64 *>(v.constData()) == n)
                return false;
            v = QVariant(n);
            return true;
        }
        case SQLITE_TEXT: {
            const unsigned char *bytes = sqlite3_column_text(m_st, i);
            const int n = sqlite3_column_bytes(m_st, i);
            if (v.typeId() == QMetaType::QString && isAscii(*static_cast<const QString *>(v.constData()), bytes, n))
                return false;
            v = QVariant(text(bytes, n));
            return true;
        }
        case SQLITE_NULL:
            if (!v.isValid())
                return false;
            v = QVariant();
            return true;
        default: v = column(i); return true;
        }
    }
    int columnCount() const { return sqlite3_column_count(m_st); }
    QString columnName(int i) const { return QString::fromUtf8(sqlite3_column_name(m_st, i)); }
    const char *declaredType(int i) const { return sqlite3_column_decltype(m_st, i); }
    int error() const { return m_error; }
    QString message() const { return m_message; }

private:
    // The connection is used by one thread at a time (it is opened without a mutex of its own), so a
    // column's value is read through its value object: one call into the storage engine per column.
    static QVariant value(sqlite3_value *v)
    {
        switch (sqlite3_value_type(v)) {
        case SQLITE_INTEGER: return QVariant(qint64(sqlite3_value_int64(v)));
        case SQLITE_FLOAT: return QVariant(sqlite3_value_double(v));
        case SQLITE_TEXT: return QVariant(text(sqlite3_value_text(v), sqlite3_value_bytes(v)));
        case SQLITE_BLOB: {
            const auto *p = static_cast<const char *>(sqlite3_value_blob(v));
            return QVariant(QByteArray(p, sqlite3_value_bytes(v)));
        }
        default: return QVariant();
        }
    }

    static QString text(const unsigned char *bytes, int n)
    {
        return QString::fromUtf8(reinterpret_cast<const char *>(bytes), n);
    }
    // Whether s is the text of the bytes, in ASCII (other text is not compared).
    static bool isAscii(const QString &s, const unsigned char *bytes, int n)
    {
        if (s.size() != n)
            return false;
        const QChar *chars = s.constData();
        for (int k = 0; k < n; ++k)
            if (bytes[k] >= 0x80 || chars[k].unicode() != bytes[k])
                return false;
        return true;
    }
    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_st = nullptr;
    int m_error = 0;
    QString m_message;
};
