// The table cursor. It holds only the current row; its neighbours are found by the order key
// (active index fields, then primary key, then row id), so every move is one indexed lookup.
#include "StoreValues.h"
#include "TableStore.h"

#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>

namespace {

const QLatin1String kAnd(" AND ");

QString joinAnd(const QStringList &parts)
{
    QStringList nonEmpty;
    for (const QString &p : parts)
        if (!p.isEmpty())
            nonEmpty << p;
    return nonEmpty.join(kAnd);
}

} // namespace

struct TTable::Stmt {
    QSqlQuery query;
};

// ---------------------------------------------------------------------------------------------
// The binding to a table

void TTableBase::setDatabase(TDatabase *db)
{
    if (active())
        throw EDBEngineError(DbErr::sqlError, QStringLiteral("Cannot change the database of an open table"),
                             displayName());
    if (m_db)
        m_db->unbindTable(this);
    m_db = db;
    if (m_db)
        m_db->bindTable(this);
}

void TTableBase::setTableName(const QString &name)
{
    if (active())
        throw EDBEngineError(DbErr::sqlError, QStringLiteral("Cannot change the name of an open table"),
                             displayName());
    m_tableName = name;
}

QString TTableBase::displayName() const { return m_storedName.isEmpty() ? m_tableName : m_storedName; }

void TTableBase::bindTable()
{
    if (!m_db)
        throw EDBEngineError(DbErr::closed, QStringLiteral("Table has no database"), m_tableName);
    if (!m_db->isOpen())
        m_db->open();
    m_storedName = m_db->storedTableName(m_tableName);
    if (m_storedName.isEmpty())
        throw EDBEngineError(DbErr::tableNotFound, QStringLiteral("Table does not exist: %1").arg(m_tableName),
                             m_tableName);
    m_def = m_db->tableDef(m_storedName);
    m_fields = QVector<TFieldDef>(m_def.fields.begin(), m_def.fields.end());
    m_autoIncField = -1;
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].kind == FieldKind::AutoInc)
            m_autoIncField = i;
}

QVariant TTableBase::storedValue(int index, const QVariant &v) const
{
    if (index == m_autoIncField && !m_autoIncWritable)
        throw EDBEngineError(DbErr::readOnly,
                             QStringLiteral("Field '%1' is numbered by the table and cannot be modified")
                                 .arg(m_fields[index].name),
                             displayName());
    return StoreValues::toStorage(m_fields[index], v, displayName());
}

// ---------------------------------------------------------------------------------------------

TTable::TTable(TDatabase *db, const QString &tableName) : TTableBase(db, tableName) {}

TTable::~TTable()
{
    try {
        if (active())
            close();
    } catch (...) {
        // A row that cannot be saved while the table is destroyed has already been reported
        // through the error events; nothing more can be done here.
    }
}

// ---------------------------------------------------------------------------------------------
// Opening and closing

void TTable::open()
{
    if (active())
        return;
    bindTable();
    m_tableFields = int(m_fields.size());
    for (const TFieldDef &c : m_calcDefs)
        m_fields << c;
    buildOrder();
    parseFilter();
    if (m_exclusive) {
        if (!m_db->tryBeginExclusive())
            throw EDBEngineError(DbErr::locked,
                                 QStringLiteral("Table is in use by another program and cannot be opened exclusively"),
                                 m_storedName);
        m_holdsExclusive = true;
    }
    m_db->registerDataSet(this);
    m_state = DataSetState::Browse;
    first();
}

void TTable::close()
{
    if (!active())
        return;
    try {
        checkBrowseMode();
    } catch (...) {
        finishClose();
        throw;
    }
    finishClose();
}

void TTable::finishClose()
{
    m_buf.clear();
    m_changed.clear();
    m_stmts.clear();
    if (m_holdsExclusive && m_db) {
        m_db->endExclusive();
        m_holdsExclusive = false;
    }
    if (m_db)
        m_db->unregisterDataSet(this);
    resetCursor();
    m_raw.clear();
    m_state = DataSetState::Inactive;
}

// ---------------------------------------------------------------------------------------------
// Order and key

const TIndexDef *TTable::activeIndex() const
{
    if (!m_indexFieldNames.isEmpty()) {
        const QStringList want = TIndexDef::splitFields(m_indexFieldNames);
        for (const TIndexDef &idx : m_def.indexes) {
            if (idx.fields.size() < want.size())
                continue;
            bool leads = true;
            for (int i = 0; i < want.size() && leads; ++i)
                leads = idx.fields[i].compare(want[i], Qt::CaseInsensitive) == 0;
            if (leads)
                return &idx;
        }
        return nullptr;
    }
    if (!m_indexName.isEmpty()) {
        const TIndexDef *idx = m_def.index(m_indexName);
        if (!idx)
            throw EDBEngineError(DbErr::indexNotFound, QStringLiteral("Index '%1' does not exist").arg(m_indexName),
                                 displayName());
        return idx;
    }
    return m_def.primaryIndex();
}

void TTable::buildOrder()
{
    const TIndexDef *idx = activeIndex();
    QStringList keyFields = !m_indexFieldNames.isEmpty() ? TIndexDef::splitFields(m_indexFieldNames)
                            : idx                        ? idx->fields
                                                         : QStringList();
    const bool noCase = idx && idx->caseInsensitive;
    const bool desc = idx && idx->descending;

    m_order.clear();
    m_keyFields.clear();
    auto addTerm = [&](const QString &name, bool nc, bool d) {
        const int fi = fieldIndex(name);
        if (fi < 0)
            throw EDBEngineError(DbErr::fieldNotFound, QStringLiteral("Field '%1' not found").arg(name), displayName());
        for (const OrderTerm &t : m_order)
            if (t.fieldIndex == fi)
                return;
        m_order.push_back({TDatabase::quoteIdent(m_fields[fi].name), nc, d, fi});
    };
    for (const QString &f : keyFields) {
        addTerm(f, noCase, desc);
        m_keyFields << m_fields[fieldIndex(f)].name;
    }
    m_keyNoCase = noCase;
    if (const TIndexDef *pk = m_def.primaryIndex())
        for (const QString &f : pk->fields)
            addTerm(f, false, desc);
    m_order.push_back({QStringLiteral("rowid"), false, desc, -1});
}

void TTable::setIndexName(const QString &name)
{
    checkBrowseModeIfActive();
    m_indexName = name;
    m_indexFieldNames.clear();
    reorder();
}

void TTable::setIndexFieldNames(const QString &fields)
{
    checkBrowseModeIfActive();
    m_indexFieldNames = fields;
    m_indexName.clear();
    reorder();
}

QStringList TTable::activeKeyFields() const { return m_keyFields; }

void TTable::reorder()
{
    if (!active())
        return;
    m_stmts.clear();
    buildOrder();
    // The current row stays current in the new order.
    if (!m_hasRow || !fetchByRowId(m_rowid, true))
        first();
}

QString TTable::colExpr(const OrderTerm &t) const
{
    return t.noCase ? t.column + QLatin1String(" COLLATE NOCASE") : t.column;
}

QString TTable::orderBy(Dir dir) const
{
    QStringList parts;
    for (const OrderTerm &t : m_order) {
        const bool d = t.desc != (dir == Dir::Backward);
        parts << colExpr(t) + (d ? QLatin1String(" DESC") : QLatin1String(""));
    }
    return parts.join(QLatin1String(", "));
}

QString TTable::selectList() const
{
    QStringList cols{QStringLiteral("rowid")};
    for (int i = 0; i < m_tableFields; ++i)
        cols << TDatabase::quoteIdent(m_fields[i].name);
    return cols.join(QLatin1String(", "));
}

QVariantList TTable::currentOrderValues() const
{
    QVariantList out;
    for (const OrderTerm &t : m_order)
        out << (t.fieldIndex < 0 ? QVariant(m_rowid) : m_raw.value(t.fieldIndex));
    return out;
}

// Rows after the anchor in the direction of travel. Empty values sort first, as they did in the
// original store; a comparison with NULL is never true, so they are handled explicitly.
TTable::Clause TTable::keysetClause(const QVariantList &anchor, Dir dir) const
{
    Clause c;
    QStringList ors;
    for (int i = 0; i < m_order.size(); ++i) {
        const OrderTerm &ti = m_order[i];
        const bool towardsLarger = ti.desc == (dir == Dir::Backward);
        const QVariant &vi = anchor[i];
        if (!towardsLarger && vi.isNull())
            continue;  // nothing sorts below an empty value
        QStringList ands;
        QVariantList binds;
        for (int j = 0; j < i; ++j) {
            if (anchor[j].isNull()) {
                ands << m_order[j].column + QLatin1String(" IS NULL");
            } else {
                ands << colExpr(m_order[j]) + QLatin1String(" = ?");
                binds << anchor[j];
            }
        }
        if (towardsLarger) {
            if (vi.isNull()) {
                ands << ti.column + QLatin1String(" IS NOT NULL");
            } else {
                ands << colExpr(ti) + QLatin1String(" > ?");
                binds << vi;
            }
        } else {
            ands << QLatin1Char('(') + colExpr(ti) + QLatin1String(" < ? OR ") + ti.column + QLatin1String(" IS NULL)");
            binds << vi;
        }
        ors << QLatin1Char('(') + ands.join(kAnd) + QLatin1Char(')');
        c.binds << binds;
    }
    c.sql = ors.isEmpty() ? QStringLiteral("0") : QLatin1Char('(') + ors.join(QLatin1String(" OR ")) + QLatin1Char(')');
    return c;
}

// ---------------------------------------------------------------------------------------------
// Fetching

QSqlQuery &TTable::stmt(const QString &sql)
{
    auto it = m_stmts.find(sql);
    if (it == m_stmts.end()) {
        if (m_stmts.size() > 64)
            m_stmts.clear();
        auto s = std::make_shared<Stmt>();
        s->query = QSqlQuery(m_db->connection());
        s->query.setForwardOnly(true);
        if (!s->query.prepare(sql))
            raiseSql(s->query);
        it = m_stmts.insert(sql, s);
    }
    return it.value()->query;
}

void TTable::execOrRaise(QSqlQuery &q, const QVariantList &binds)
{
    for (int i = 0; i < binds.size(); ++i)
        q.bindValue(i, binds[i]);
    if (!q.exec()) {
        q.finish();
        raiseSql(q);
    }
}

void TTable::raiseSql(const QSqlQuery &q)
{
    const QString text = q.lastError().text();
    throw EDBEngineError(StoreValues::errorCodeFor(text), text, displayName());
}

bool TTable::fetchOne(const Clause &where, Dir dir)
{
    const Clause f = filterClause();
    const QString cond = joinAnd({f.sql, where.sql});
    const QString sql = QStringLiteral("SELECT %1 FROM %2%3 ORDER BY %4 LIMIT 1")
                            .arg(selectList(), TDatabase::quoteIdent(m_storedName),
                                 cond.isEmpty() ? QString() : QLatin1String(" WHERE ") + cond, orderBy(dir));
    QSqlQuery &q = stmt(sql);
    execOrRaise(q, f.binds + where.binds);
    const bool found = q.next();
    if (found)
        loadRow(q);
    q.finish();
    return found;
}

bool TTable::fetchByRowId(qint64 rowid, bool filtered)
{
    const Clause f = filtered ? filterClause() : Clause{};
    const QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?%3")
                            .arg(selectList(), TDatabase::quoteIdent(m_storedName),
                                 f.sql.isEmpty() ? QString() : QString(kAnd) + f.sql);
    QSqlQuery &q = stmt(sql);
    execOrRaise(q, QVariantList{rowid} + f.binds);
    const bool found = q.next();
    if (found)
        loadRow(q);
    q.finish();
    return found;
}

bool TTable::fetchNeighbour(Dir dir)
{
    const QVariantList anchor = currentOrderValues();
    const OrderTerm &t0 = m_order.first();
    const bool towardsLarger = t0.desc == (dir == Dir::Backward);
    Clause ks = keysetClause(anchor, dir);
    // The leading column bounds the search so that the index is entered at the anchor rather than
    // scanned from its start; the empty values form a region of their own at the small end.
    if (!anchor[0].isNull()) {
        Clause seek = ks;
        seek.sql += kAnd + colExpr(t0) + (towardsLarger ? QLatin1String(" >= ?") : QLatin1String(" <= ?"));
        seek.binds << anchor[0];
        if (fetchOne(seek, dir))
            return true;
        if (!towardsLarger && t0.fieldIndex >= 0)
            return fetchOne({t0.column + QLatin1String(" IS NULL"), {}}, dir);
        return false;
    }
    Clause inNulls = ks;
    inNulls.sql += kAnd + t0.column + QLatin1String(" IS NULL");
    if (fetchOne(inNulls, dir))
        return true;
    if (towardsLarger)
        return fetchOne({t0.column + QLatin1String(" IS NOT NULL"), {}}, dir);
    return false;
}

void TTable::loadRow(QSqlQuery &q)
{
    const int n = m_tableFields;
    m_raw.resize(n);
    m_row.resize(m_fields.size());
    m_rowid = q.value(0).toLongLong();
    for (int i = 0; i < n; ++i) {
        QVariant raw = q.value(i + 1);
        if (raw.isNull())
            raw = QVariant();
        m_raw[i] = raw;
        m_row[i] = StoreValues::fromStorage(m_fields[i].kind, raw);
    }
    m_hasRow = true;
    calculate();
}

void TTable::calculate()
{
    if (m_calcDefs.isEmpty() || !onCalcFields)
        return;
    for (int i = m_tableFields; i < m_fields.size(); ++i)
        m_row[i] = QVariant();
    m_inCalc = true;
    try {
        onCalcFields(*this);
    } catch (...) {
        m_inCalc = false;
        throw;
    }
    m_inCalc = false;
}

// ---------------------------------------------------------------------------------------------
// Navigation

void TTable::checkBrowseMode()
{
    if (m_state == DataSetState::Edit || m_state == DataSetState::Insert)
        post();
}

void TTable::checkBrowseModeIfActive()
{
    if (active())
        checkBrowseMode();
}

void TTable::first()
{
    checkActive();
    checkBrowseMode();
    if (fetchOne({}, Dir::Forward)) {
        m_bof = true;
        m_eof = false;
    } else {
        resetCursor();
    }
}

void TTable::last()
{
    checkActive();
    checkBrowseMode();
    if (fetchOne({}, Dir::Backward)) {
        m_eof = true;
        m_bof = false;
    } else {
        resetCursor();
    }
}

void TTable::next()
{
    checkActive();
    checkBrowseMode();
    if (!m_hasRow) {
        first();
        m_eof = true;
        return;
    }
    if (fetchNeighbour(Dir::Forward)) {
        m_bof = false;
        m_eof = false;
    } else {
        m_eof = true;
    }
}

void TTable::prior()
{
    checkActive();
    checkBrowseMode();
    if (!m_hasRow) {
        m_bof = true;
        return;
    }
    if (fetchNeighbour(Dir::Backward)) {
        m_bof = false;
        m_eof = false;
    } else {
        m_bof = true;
    }
}

int TTable::recordCount()
{
    checkActive();
    const Clause f = filterClause();
    const QString sql = QStringLiteral("SELECT COUNT(*) FROM %1%2")
                            .arg(TDatabase::quoteIdent(m_storedName),
                                 f.sql.isEmpty() ? QString() : QLatin1String(" WHERE ") + f.sql);
    QSqlQuery &q = stmt(sql);
    execOrRaise(q, f.binds);
    const int n = q.next() ? q.value(0).toInt() : 0;
    q.finish();
    return n;
}

bool TTable::findKey(const QVariantList &values)
{
    checkActive();
    checkBrowseMode();
    if (m_keyFields.isEmpty())
        throw EDBEngineError(DbErr::indexNotFound, QStringLiteral("No index is active"), displayName());
    if (values.size() > m_keyFields.size() || values.isEmpty())
        throw EDBEngineError(DbErr::badValue,
                             QStringLiteral("Key lookup with %1 values on an index of %2 fields")
                                 .arg(values.size())
                                 .arg(m_keyFields.size()),
                             displayName());
    Clause c;
    QStringList parts;
    for (int i = 0; i < values.size(); ++i) {
        const int fi = fieldIndex(m_keyFields[i]);
        const QVariant sv = StoreValues::toStorage(m_fields[fi], values[i], displayName());
        const QString col = TDatabase::quoteIdent(m_fields[fi].name);
        if (sv.isNull()) {
            parts << col + QLatin1String(" IS NULL");
        } else {
            parts << col + (m_keyNoCase ? QLatin1String(" COLLATE NOCASE") : QLatin1String("")) + QLatin1String(" = ?");
            c.binds << sv;
        }
    }
    c.sql = parts.join(kAnd);
    if (!fetchOne(c, Dir::Forward))
        return false;
    m_bof = m_eof = false;
    return true;
}

bool TTable::locate(const QString &fields, const QVariantList &values, LocateOptions options)
{
    checkActive();
    checkBrowseMode();
    const QStringList names = TIndexDef::splitFields(fields);
    if (names.size() != values.size() || names.isEmpty())
        throw EDBEngineError(DbErr::badValue, QStringLiteral("Locate needs one value per field"), displayName());
    Clause c;
    QStringList parts;
    for (int i = 0; i < names.size(); ++i) {
        const TField fld = fieldByName(names[i]);
        const TFieldDef &def = m_fields[fld.index()];
        const QVariant sv = StoreValues::toStorage(def, values[i], displayName());
        const QString col = TDatabase::quoteIdent(def.name);
        const bool text = def.kind == FieldKind::String || def.kind == FieldKind::Memo;
        const QString coll = options.caseInsensitive && text ? QStringLiteral(" COLLATE NOCASE") : QString();
        if (sv.isNull()) {
            parts << (options.partialKey && text ? QStringLiteral("1") : col + QLatin1String(" IS NULL"));
        } else if (options.partialKey && text) {
            parts << QStringLiteral("substr(%1, 1, ?) = ?%2").arg(col, coll);
            c.binds << sv.toString().size() << sv;
        } else {
            parts << col + coll + QLatin1String(" = ?");
            c.binds << sv;
        }
    }
    c.sql = parts.join(kAnd);
    if (!fetchOne(c, Dir::Forward))
        return false;
    m_bof = m_eof = false;
    return true;
}

TTable::Bookmark TTable::bookmark() const { return m_hasRow ? m_rowid : 0; }

void TTable::gotoBookmark(Bookmark b)
{
    checkActive();
    checkBrowseMode();
    if (!fetchByRowId(b, true))
        throw EDBEngineError(DbErr::recordDeleted, QStringLiteral("Record not found"), displayName());
    m_bof = m_eof = false;
}

bool TTable::bookmarkValid(Bookmark b)
{
    checkActive();
    const QString sql = QStringLiteral("SELECT 1 FROM %1 WHERE rowid = ?").arg(TDatabase::quoteIdent(m_storedName));
    QSqlQuery &q = stmt(sql);
    execOrRaise(q, {b});
    const bool found = q.next();
    q.finish();
    return found;
}

// ---------------------------------------------------------------------------------------------
// Changes

template <typename F>
void TTable::withErrorEvent(const ErrorEvent &ev, F &&action)
{
    for (;;) {
        try {
            action();
            return;
        } catch (const EDBEngineError &e) {
            DataAction a = DataAction::Fail;
            if (ev)
                ev(*this, e, a);
            if (a == DataAction::Retry)
                continue;
            if (a == DataAction::Abort)
                throw EAbort();
            throw;
        }
    }
}

void TTable::checkWritable() const
{
    if (m_readOnly)
        throw EDBEngineError(DbErr::readOnly, QStringLiteral("Cannot modify a read-only table"), displayName());
}

void TTable::insert()
{
    checkActive();
    checkWritable();
    checkBrowseMode();
    m_buf = QVector<QVariant>(m_tableFields);
    m_changed.clear();
    m_state = DataSetState::Insert;
    if (onNewRecord)
        onNewRecord(*this);
}

void TTable::edit()
{
    checkActive();
    checkWritable();
    if (m_state == DataSetState::Edit || m_state == DataSetState::Insert)
        return;
    if (!m_hasRow)
        throw EDBEngineError(DbErr::noCurrentRecord, QStringLiteral("Cannot edit: the table has no current record"),
                             displayName());
    withErrorEvent(onEditError, [this] {
        // Start from the row as it is now, not as it was when the cursor last moved.
        if (!fetchByRowId(m_rowid, false))
            throw EDBEngineError(DbErr::recordDeleted, QStringLiteral("Record was deleted by another user"),
                                 displayName());
    });
    m_buf = m_raw;
    m_changed.clear();
    m_state = DataSetState::Edit;
}

QVariant TTable::fieldValue(int index) const
{
    if (index >= m_tableFields)
        return m_hasRow || m_inCalc ? m_row.value(index) : QVariant();
    if (m_state == DataSetState::Edit || m_state == DataSetState::Insert) {
        if (index < 0 || index >= m_buf.size())
            return {};
        return StoreValues::fromStorage(m_fields[index].kind, m_buf[index]);
    }
    return TDataSet::fieldValue(index);
}

void TTable::setFieldValue(int index, const QVariant &v)
{
    if (index < 0 || index >= m_fields.size())
        throw EDBEngineError(DbErr::fieldNotFound, QStringLiteral("Field not found"), displayName());
    if (index >= m_tableFields) {
        if (!m_inCalc)
            throw EDBEngineError(DbErr::readOnly,
                                 QStringLiteral("Field '%1' is calculated").arg(m_fields[index].name), displayName());
        m_row[index] = StoreValues::fromStorage(m_fields[index].kind,
                                                StoreValues::toStorage(m_fields[index], v, displayName()));
        return;
    }
    if (m_state != DataSetState::Edit && m_state != DataSetState::Insert)
        throw EDBEngineError(DbErr::notEditing,
                             QStringLiteral("Cannot set field '%1': the table is not in edit or insert mode")
                                 .arg(m_fields[index].name),
                             displayName());
    m_buf[index] = storedValue(index, v);
    m_changed.insert(index);
}

void TTable::post()
{
    checkActive();
    if (m_state != DataSetState::Edit && m_state != DataSetState::Insert)
        return;
    if (beforePost)
        beforePost(*this);
    withErrorEvent(onPostError, [this] { doPost(); });
    if (afterPost)
        afterPost(*this);
}

void TTable::checkRequired(bool onlyChanged) const
{
    for (int i = 0; i < m_tableFields; ++i) {
        if (!m_fields[i].required || (onlyChanged && !m_changed.contains(i)))
            continue;
        if (m_buf[i].isNull())
            throw EDBEngineError(DbErr::requiredField,
                                 QStringLiteral("Field '%1' must have a value").arg(m_fields[i].name), displayName());
    }
}

void TTable::doPost()
{
    QList<int> cols(m_changed.begin(), m_changed.end());
    std::sort(cols.begin(), cols.end());
    QStringList names;
    QVariantList binds;
    for (int i : cols) {
        names << TDatabase::quoteIdent(m_fields[i].name);
        binds << m_buf[i];
    }
    const QString table = TDatabase::quoteIdent(m_storedName);
    if (m_state == DataSetState::Insert) {
        checkRequired(false);
        QString sql;
        if (names.isEmpty()) {
            sql = QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table);
        } else {
            QStringList marks;
            for (int k = 0; k < names.size(); ++k)
                marks << QStringLiteral("?");
            sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                      .arg(table, names.join(QLatin1String(", ")), marks.join(QLatin1String(", ")));
        }
        QSqlQuery &q = stmt(sql);
        execOrRaise(q, binds);
        const qint64 rowid = q.lastInsertId().toLongLong();
        q.finish();
        m_state = DataSetState::Browse;
        m_changed.clear();
        m_buf.clear();
        fetchByRowId(rowid, false);
        m_bof = m_eof = false;
        return;
    }
    checkRequired(true);
    if (!names.isEmpty()) {
        QStringList sets;
        for (const QString &n : names)
            sets << n + QLatin1String(" = ?");
        const QString sql = QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?").arg(table, sets.join(QLatin1String(", ")));
        QSqlQuery &q = stmt(sql);
        execOrRaise(q, binds + QVariantList{m_rowid});
        const int affected = q.numRowsAffected();
        q.finish();
        if (affected == 0)
            throw EDBEngineError(DbErr::recordDeleted, QStringLiteral("Record was deleted by another user"),
                                 displayName());
    }
    m_state = DataSetState::Browse;
    m_changed.clear();
    m_buf.clear();
    fetchByRowId(m_rowid, false);
}

void TTable::cancel()
{
    if (m_state != DataSetState::Edit && m_state != DataSetState::Insert)
        return;
    m_state = DataSetState::Browse;
    m_changed.clear();
    m_buf.clear();
    if (!m_hasRow)
        resetCursor();
}

void TTable::deleteRecord()
{
    checkActive();
    checkWritable();
    if (m_state == DataSetState::Insert) {
        cancel();
        return;
    }
    cancel();
    if (!m_hasRow)
        throw EDBEngineError(DbErr::noCurrentRecord, QStringLiteral("Cannot delete: the table has no current record"),
                             displayName());
    if (beforeDelete)
        beforeDelete(*this);
    withErrorEvent(onDeleteError, [this] {
        const QString sql = QStringLiteral("DELETE FROM %1 WHERE rowid = ?").arg(TDatabase::quoteIdent(m_storedName));
        QSqlQuery &q = stmt(sql);
        execOrRaise(q, {m_rowid});
        q.finish();
    });
    // The cursor moves to the following row, or to the new last row at the end.
    if (fetchNeighbour(Dir::Forward)) {
        m_bof = m_eof = false;
    } else if (fetchNeighbour(Dir::Backward)) {
        m_bof = false;
        m_eof = true;
    } else {
        resetCursor();
    }
    if (afterDelete)
        afterDelete(*this);
}

void TTable::refresh()
{
    checkActive();
    checkBrowseMode();
    if (!m_hasRow) {
        first();
        return;
    }
    if (fetchByRowId(m_rowid, true)) {
        m_bof = m_eof = false;
        return;
    }
    if (fetchNeighbour(Dir::Forward) || fetchNeighbour(Dir::Backward))
        m_bof = m_eof = false;
    else
        resetCursor();
}

void TTable::emptyTable()
{
    checkActive();
    checkWritable();
    cancel();
    const QString sql = QStringLiteral("DELETE FROM %1").arg(TDatabase::quoteIdent(m_storedName));
    QSqlQuery &q = stmt(sql);
    execOrRaise(q, {});
    q.finish();
    resetCursor();
}
