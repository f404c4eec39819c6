// The table cursor. It holds only the current row; its neighbours are found by the order key
// (active index fields, then primary key, then row id), so every move is one indexed lookup by a
// statement prepared once per kind of move. A run of moves in one direction keeps stepping the
// statements of its first move rather than looking every neighbour up again: each lookup would be
// a read of its own, which costs the storage engine's locking many times over the row itself.
#include "StoreStatement.h"
#include "StoreValues.h"
#include "TableStore.h"

#include <QScopeGuard>

#include <sqlite3.h>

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

// Kinds of cached statement; the high bits carry which anchor values are empty.
enum StmtKind : quint64 {
    kFirst = 1,
    kLast,
    kNextForward,
    kNextBackward,
    kByRowId,
    kByRowIdFiltered,
    kCount,
    kAny,
    kFindKey,
    kHasKey,
    kDelete,
    kBookmark,
    kInsert,
    kUpdate,
    kWalkFirst,
    kWalkLast,
    kWalkForward, // count = the arm
    kWalkBackward,
    kReadPin,
};

// The mask holds which anchor or key values are empty, or which fields a write sets.
quint64 stmtKey(StmtKind kind, quint64 mask = 0, int count = 0)
{
    return quint64(kind) | (quint64(count) << 8) | (mask << 16);
}

} // namespace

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
        throw EDBEngineError(DbErr::sqlError, QStringLiteral("Cannot change the name of an open table"), displayName());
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
        throw EDBEngineError(
            DbErr::readOnly,
            QStringLiteral("Field '%1' is numbered by the table and cannot be modified").arg(m_fields[index].name),
            displayName());
    return StoreValues::toStorage(m_fields[index], v, displayName());
}

bool TTableBase::isEmpty()
{
    checkActive();
    TStoreStatement q(m_db->handle(),
                      QStringLiteral("SELECT 1 FROM %1 LIMIT 1").arg(TDatabase::quoteIdent(m_storedName)));
    if (!q.prepared())
        throw EDBEngineError(StoreValues::errorCodeFor(q.error()), q.message(), displayName());
    return !q.step(displayName());
}

qint64 TTableBase::ChangeVersion()
{
    checkActive();
    return m_db->TableVersion(m_storedName);
}

int TTableBase::countRows()
{
    TStoreStatement q(m_db->handle(),
                      QStringLiteral("SELECT COUNT(*) FROM %1").arg(TDatabase::quoteIdent(m_storedName)));
    if (!q.prepared())
        throw EDBEngineError(StoreValues::errorCodeFor(q.error()), q.message(), displayName());
    return q.step(displayName()) ? sqlite3_column_int(q.get(), 0) : 0;
}

// ---------------------------------------------------------------------------------------------

TTable::TTable(TDatabase *db, const QString &tableName) : TTableBase(db, tableName) { }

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
    dropStatements();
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
        : idx                                            ? idx->fields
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
        const TFieldDef &f = m_fields[fi];
        m_order.push_back({TDatabase::quoteIdent(f.name), nc, d, fi, !f.required && f.kind != FieldKind::AutoInc});
    };
    for (const QString &f : keyFields) {
        addTerm(f, noCase, desc);
        m_keyFields << m_fields[fieldIndex(f)].name;
    }
    m_keyNoCase = noCase;
    if (const TIndexDef *pk = m_def.primaryIndex())
        for (const QString &f : pk->fields)
            addTerm(f, false, desc);
    // The automatic number is the row id: ordering by it already orders by the row id.
    const bool rowIdOrdered = std::any_of(m_order.begin(), m_order.end(), [this](const OrderTerm &t) {
        return m_fields[t.fieldIndex].kind == FieldKind::AutoInc;
    });
    if (!rowIdOrdered)
        m_order.push_back({QStringLiteral("rowid"), false, desc, -1, false});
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
    dropStatements();
    buildOrder();
    // The current row stays current in the new order.
    if (!m_hasRow || !fetchByRowId(m_rowid, true))
        first();
}

QString TTable::colExpr(const OrderTerm &t) const
{
    return t.noCase ? t.column + QLatin1String(" COLLATE NOCASE") : t.column;
}

QString TTable::orderBy(Dir dir, int fromTerm) const
{
    QStringList parts;
    for (const OrderTerm &t : m_order.mid(fromTerm)) {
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

// The rows after the anchor in the direction of travel, as statements to run in turn: the rows that
// share the longest leading part of the order key come first. Each branch is an equality on the
// leading terms and a range on the next, which the index answers in one step. Empty values sort
// first and never compare, so they get branches of their own. Anchor values are parameters ?1..?n.
QStringList TTable::neighbourArms(Dir dir, quint64 nullMask) const
{
    const int n = int(m_order.size());
    const Clause f = filterClause(n + 1);
    const QString head =
        QStringLiteral("SELECT %1 FROM %2 WHERE ").arg(selectList(), TDatabase::quoteIdent(m_storedName));
    QStringList arms;
    for (int k = n - 1; k >= 0; --k) {
        QStringList prefix;
        if (!f.sql.isEmpty())
            prefix << f.sql;
        for (int j = 0; j < k; ++j) {
            if (nullMask & (quint64(1) << j))
                prefix << m_order[j].column + QLatin1String(" IS NULL");
            else
                prefix << colExpr(m_order[j]) + QStringLiteral(" = ?%1").arg(j + 1);
        }
        const OrderTerm &t = m_order[k];
        const bool anchorNull = nullMask & (quint64(1) << k);
        const bool towardsLarger = t.desc == (dir == Dir::Backward);
        auto arm = [&](const QString &cond) {
            arms << head + joinAnd(prefix + QStringList{cond}) + QLatin1String(" ORDER BY ") + orderBy(dir, k);
        };
        if (towardsLarger) {
            arm(anchorNull ? t.column + QLatin1String(" IS NOT NULL")
                           : colExpr(t) + QStringLiteral(" > ?%1").arg(k + 1));
        } else if (!anchorNull) {
            arm(colExpr(t) + QStringLiteral(" < ?%1").arg(k + 1));
            if (t.nullable)
                arm(t.column + QLatin1String(" IS NULL"));
        }
    }
    return arms;
}

// The row after the anchor in the direction of travel, as one statement: the arms in turn, each
// cut to its first row.
QString TTable::neighbourSql(Dir dir, quint64 nullMask) const
{
    QStringList arms = neighbourArms(dir, nullMask);
    if (arms.isEmpty())
        return QStringLiteral("SELECT %1 FROM %2 WHERE 0").arg(selectList(), TDatabase::quoteIdent(m_storedName));
    for (QString &a : arms)
        a += QLatin1String(" LIMIT 1");
    if (arms.size() == 1)
        return arms.first();
    for (QString &a : arms)
        a = QLatin1String("SELECT * FROM (") + a + QLatin1Char(')');
    return arms.join(QLatin1String(" UNION ALL ")) + QLatin1String(" LIMIT 1");
}

// ---------------------------------------------------------------------------------------------
// Fetching

void TTable::dropStatements()
{
    endWalk();
    m_walkStmts.clear();
    m_walkable = -1;
    m_walkKey.clear();
    m_stmts.clear();
    m_keyStmts.clear();
}

TTable::Stmt &TTable::stmt(const QString &sql)
{
    auto it = m_stmts.find(sql);
    if (it == m_stmts.end()) {
        if (m_stmts.size() > 64)
            m_stmts.clear();
        auto s = std::make_shared<Stmt>(m_db->handle(), sql);
        if (!s->prepared())
            throw EDBEngineError(StoreValues::errorCodeFor(s->error()), s->message(), displayName());
        it = m_stmts.insert(sql, s);
    }
    return *it.value();
}

std::shared_ptr<TTable::Stmt> TTable::stmtPtr(quint64 key, const std::function<QString()> &sql)
{
    auto it = m_keyStmts.find(key);
    if (it == m_keyStmts.end()) {
        if (m_keyStmts.size() > 64)
            m_keyStmts.clear(); // a walk keeps its own statements alive
        auto s = std::make_shared<Stmt>(m_db->handle(), sql());
        if (!s->prepared())
            throw EDBEngineError(StoreValues::errorCodeFor(s->error()), s->message(), displayName());
        it = m_keyStmts.insert(key, s);
    }
    return it.value();
}

TTable::Stmt &TTable::stmt(quint64 key, const std::function<QString()> &sql) { return *stmtPtr(key, sql); }

void TTable::bindFilter(Stmt &s, int firstParam)
{
    if (m_filtered)
        for (int i = 0; i < m_filterTerms.size(); ++i)
            if (!m_filterTerms[i].value.isNull())
                s.bind(firstParam + i, m_filterTerms[i].value);
}

// Runs a statement whose own parameters come first and the filter's after them; loads the row.
bool TTable::fetchFrom(Stmt &s, const QVariantList &binds)
{
    s.bindAll(binds);
    bindFilter(s, int(binds.size()) + 1);
    const qint64 mark = m_db->WriteMark();
    const bool found = s.step(displayName());
    if (found)
        loadRow(s, mark);
    s.reset();
    return found;
}

bool TTable::fetchOne(const Clause &where, Dir dir)
{
    const Clause f = filterClause(int(where.binds.size()) + 1);
    const QString cond = joinAnd({f.sql, where.sql});
    const QString sql = QStringLiteral("SELECT %1 FROM %2%3 ORDER BY %4 LIMIT 1")
                            .arg(selectList(), TDatabase::quoteIdent(m_storedName),
                                 cond.isEmpty() ? QString() : QLatin1String(" WHERE ") + cond, orderBy(dir));
    return fetchFrom(stmt(sql), where.binds);
}

// A filter that also lets empty values pass ("Code < 5" matches an empty Code) is no range the
// index can bound: a statement walking on under it would read the rest of the index to find that
// no more rows pass, where a lookup of one row picks the matching rows alone. Under such a filter
// every move is a lookup of its own.
bool TTable::walkable()
{
    if (m_walkable < 0)
        m_walkable = filterClause().sql.contains(QLatin1String(" OR ")) ? 0 : 1;
    return m_walkable == 1;
}

// The first (or last) row, by a statement that is left open so that the moves after it step on.
bool TTable::walkFromEnd(Dir dir)
{
    endWalk();
    if (!walkable()) {
        Stmt &one = stmt(stmtKey(dir == Dir::Forward ? kFirst : kLast), [&] {
            const Clause f = filterClause();
            return QStringLiteral("SELECT %1 FROM %2 WHERE %3 ORDER BY %4 LIMIT 1")
                .arg(selectList(), TDatabase::quoteIdent(m_storedName), f.sql, orderBy(dir));
        });
        return fetchFrom(one, {});
    }

    auto s = stmtPtr(stmtKey(dir == Dir::Forward ? kWalkFirst : kWalkLast), [&] {
        const Clause f = filterClause();
        return QStringLiteral("SELECT %1 FROM %2%3 ORDER BY %4")
            .arg(selectList(), TDatabase::quoteIdent(m_storedName),
                 f.sql.isEmpty() ? QString() : QLatin1String(" WHERE ") + f.sql, orderBy(dir));
    });
    startWalk(dir, {s}, {});
    return stepWalk();
}

bool TTable::fetchByRowId(qint64 rowid, bool filtered)
{
    const bool useFilter = filtered && m_filtered;
    Stmt &s = stmt(stmtKey(useFilter ? kByRowIdFiltered : kByRowId), [&] {
        const Clause f = useFilter ? filterClause(2) : Clause{};
        return QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?1%3")
            .arg(selectList(), TDatabase::quoteIdent(m_storedName),
                 f.sql.isEmpty() ? QString() : QString(kAnd) + f.sql);
    });
    if (useFilter)
        return fetchFrom(s, {rowid});
    s.bind(1, rowid);
    const qint64 mark = m_db->WriteMark();
    const bool found = s.step(displayName());
    if (found)
        loadRow(s, mark);
    s.reset();
    return found;
}

QVariantList TTable::anchorValues(quint64 &nullMask) const
{
    const int n = int(m_order.size());
    QVariantList anchor;
    anchor.reserve(n);
    nullMask = 0;
    for (int i = 0; i < n; ++i) {
        const OrderTerm &t = m_order[i];
        const QVariant v = t.fieldIndex < 0 ? QVariant(m_rowid) : m_raw.value(t.fieldIndex);
        if (v.isNull())
            nullMask |= quint64(1) << i;
        anchor << v;
    }
    return anchor;
}

bool TTable::fetchNeighbour(Dir dir)
{
    endWalk();
    quint64 nullMask = 0;
    const QVariantList anchor = anchorValues(nullMask);
    Stmt &s = stmt(stmtKey(dir == Dir::Forward ? kNextForward : kNextBackward, nullMask),
                   [&] { return neighbourSql(dir, nullMask); });
    return fetchFrom(s, anchor);
}

// The next row in the direction of travel: the open walk steps on when it stands on the current row
// and goes that way; otherwise a walk starts from the current row.
bool TTable::walkOn(Dir dir)
{
    if (!m_walk.arms.isEmpty() && m_walk.dir == dir && m_walk.rowid == m_rowid)
        return stepWalk();
    if (!walkable())
        return fetchNeighbour(dir);
    // The read the walk that ends holds goes on into the new one: ending it only to start another
    // costs the storage engine's locking twice, and the reads of this program between two returns
    // to the event loop may show one state anyway.
    std::shared_ptr<Stmt> pin = m_walk.arms.isEmpty() ? nullptr : holdRead();
    auto unpin = qScopeGuard([&pin] {
        if (pin)
            pin->reset();
    });
    endWalk();
    quint64 nullMask = 0;
    const QVariantList anchor = anchorValues(nullMask);
    const quint64 key = stmtKey(dir == Dir::Forward ? kWalkForward : kWalkBackward, nullMask);
    auto it = m_walkStmts.find(key);
    if (it == m_walkStmts.end()) {
        QVector<std::shared_ptr<Stmt>> arms;
        for (const QString &sql : neighbourArms(dir, nullMask)) {
            auto s = std::make_shared<Stmt>(m_db->handle(), sql);
            if (!s->prepared())
                throw EDBEngineError(StoreValues::errorCodeFor(s->error()), s->message(), displayName());
            arms << s;
        }
        it = m_walkStmts.insert(key, arms);
    }
    startWalk(dir, it.value(), anchor);
    unpin.dismiss();
    return stepWalk(std::move(pin));
}

void TTable::startWalk(Dir dir, const QVector<std::shared_ptr<Stmt>> &arms, const QVariantList &anchor)
{
    m_walk.dir = dir;
    m_walk.arms = arms;
    m_walk.arm = 0;
    m_walk.bound = -1;
    m_walk.anchor = anchor;
    m_walk.mark = m_db->WriteMark();
    m_walk.written = 0;
    m_db->readKeptOpen();
}

// An arm gets the anchor values it compares with (and the filter's) only when the walk reaches it:
// most walks find their rows in the first arms, and the values are converted for every binding.
void TTable::bindArm(Stmt &s)
{
    const int used = std::min(int(m_walk.anchor.size()), sqlite3_bind_parameter_count(s.get()));
    for (int i = 0; i < used; ++i)
        s.bind(i + 1, m_walk.anchor[i]);
    bindFilter(s, int(m_walk.anchor.size()) + 1);
}

// Holds one read of the database open (by a statement left standing on its row) until reset, so
// that statements run meanwhile read in it instead of each starting a read of its own.
std::shared_ptr<TTable::Stmt> TTable::holdRead()
{
    auto pin = stmtPtr(stmtKey(kReadPin), [] { return QStringLiteral("PRAGMA schema_version"); });
    pin->step(displayName());
    return pin;
}

// Steps the walk's arms in turn. The read stays open while an arm stands on a row; it ends with
// the walk at its end, or at endWalk. An arm that has no rows ends the read it started at once, so
// the arms tried in a row from their start are read under one read held across them: the same
// state of the database, for the price of one read rather than one per arm.
bool TTable::stepWalk(std::shared_ptr<Stmt> pin)
{
    auto unpin = [&pin] {
        if (pin)
            pin->reset();
        pin.reset();
    };
    while (m_walk.arm < m_walk.arms.size()) {
        const std::shared_ptr<Stmt> s = m_walk.arms[m_walk.arm];
        bool found = false;
        try {
            if (m_walk.bound < m_walk.arm) {
                if (!pin && m_walk.arm + 1 < m_walk.arms.size())
                    pin = holdRead();
                bindArm(*s);
                m_walk.bound = m_walk.arm;
            }
            found = s->step(displayName());
        } catch (...) {
            unpin();
            endWalk();
            throw;
        }
        if (found) {
            const qint64 rowid = sqlite3_column_int64(s->get(), 0);
            // The row written last may come again right after itself when an index the storage
            // engine walks holds the written field after the order's: it is the row already passed.
            if (rowid == m_walk.written) {
                m_walk.written = 0;
                continue;
            }
            m_walk.rowid = rowid;
            m_walk.written = 0;
            unpin();
            // Filling calculated fields may move or write elsewhere and so end this walk: the walk
            // is left as it is before the row is taken.
            loadRow(*s, m_walk.mark);
            return true;
        }
        s->reset();
        ++m_walk.arm;
    }
    unpin();
    endWalk();
    return false;
}

void TTable::endWalk()
{
    // The arms before the one being stepped were reset when they ran out, and the ones after it
    // have not run in this walk.
    for (int i = m_walk.arm; i <= m_walk.bound && i < m_walk.arms.size(); ++i)
        m_walk.arms[i]->reset();
    m_walk.arms.clear();
    m_walk.arm = 0;
    m_walk.bound = -1;
    m_walk.anchor.clear();
    m_walk.rowid = 0;
    m_walk.mark = 0;
    m_walk.written = 0;
}

// mark: the database's write mark taken before the statement that read the row began.
void TTable::loadRow(Stmt &s, qint64 mark)
{
    m_rowMark = mark;
    const int n = m_tableFields;
    // Neighbouring rows share many values (the day, the event's text): a value the same as the one
    // the current row has keeps its text and what it decoded to, rather than being converted again.
    const bool same = m_hasRow && m_raw.size() == n && m_row.size() == m_fields.size();
    m_raw.resize(n);
    m_row.resize(m_fields.size());
    m_rowid = sqlite3_column_int64(s.get(), 0);
    for (int i = 0; i < n; ++i) {
        if (!s.readColumn(i + 1, m_raw[i]) && same)
            continue;
        m_row[i] = decodeField(i);
    }
    m_hasRow = true;
    calculate();
}

void TTable::decodeRow()
{
    m_row.resize(m_fields.size());
    for (int i = 0; i < m_tableFields; ++i)
        m_row[i] = decodeField(i);
    m_hasRow = true;
    calculate();
}

// After a write of some fields of the row read: the others keep their values as read.
void TTable::decodeFields(const QList<int> &cols)
{
    if (!m_hasRow || m_row.size() != m_fields.size()) {
        decodeRow();
        return;
    }
    for (int i : cols)
        m_row[i] = decodeField(i);
    calculate();
}

QVariant TTable::decodeField(int i) const
{
    const FieldKind kind = m_fields[i].kind;
    // Text is stored as it reads: the value is shared, not converted again.
    const bool text = (kind == FieldKind::String || kind == FieldKind::Memo) && m_raw[i].typeId() == QMetaType::QString;
    return text ? m_raw[i] : StoreValues::fromStorage(kind, m_raw[i]);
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
    if (walkFromEnd(Dir::Forward)) {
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
    if (walkFromEnd(Dir::Backward)) {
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
    if (walkOn(Dir::Forward)) {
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
    if (walkOn(Dir::Backward)) {
        m_bof = false;
        m_eof = false;
    } else {
        m_bof = true;
    }
}

int TTable::recordCount()
{
    checkActive();
    Stmt &s = stmt(stmtKey(kCount), [this] {
        const Clause f = filterClause();
        return QStringLiteral("SELECT COUNT(*) FROM %1%2")
            .arg(TDatabase::quoteIdent(m_storedName), f.sql.isEmpty() ? QString() : QLatin1String(" WHERE ") + f.sql);
    });
    return countFrom(s);
}

// Whether any row (that passes the filter) exists: one indexed step, never a count.
bool TTable::isEmpty()
{
    checkActive();
    Stmt &s = stmt(stmtKey(kAny), [this] {
        const Clause f = filterClause();
        return QStringLiteral("SELECT 1 FROM %1%2 LIMIT 1")
            .arg(TDatabase::quoteIdent(m_storedName), f.sql.isEmpty() ? QString() : QLatin1String(" WHERE ") + f.sql);
    });
    return countFrom(s) == 0;
}

int TTable::countFrom(Stmt &s)
{
    if (m_filtered)
        for (int i = 0; i < m_filterTerms.size(); ++i)
            if (!m_filterTerms[i].value.isNull())
                s.bind(1 + i, m_filterTerms[i].value);
    const int n = s.step(displayName()) ? sqlite3_column_int(s.get(), 0) : 0;
    s.reset();
    return n;
}

bool TTable::findKey(const QVariantList &values)
{
    QVariantList keys;
    Stmt &s = keyStatement(values, true, keys);
    if (!fetchFrom(s, keys))
        return false;
    m_bof = m_eof = false;
    return true;
}

bool TTable::hasKey(const QVariantList &values)
{
    QVariantList keys;
    Stmt &s = keyStatement(values, false, keys);
    s.bindAll(keys);
    bindFilter(s, int(keys.size()) + 1);
    const bool found = s.step(displayName());
    s.reset();
    return found;
}

// The lookup of the leading key values; wholeRow selects the row's fields, otherwise a constant.
TTable::Stmt &TTable::keyStatement(const QVariantList &values, bool wholeRow, QVariantList &keys)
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
    quint64 nullMask = 0;
    for (int i = 0; i < values.size(); ++i) {
        const int fi = fieldIndex(m_keyFields[i]);
        keys << StoreValues::toStorage(m_fields[fi], values[i], displayName());
        if (keys.last().isNull())
            nullMask |= quint64(1) << i;
    }
    const int n = int(keys.size());
    Stmt &s = stmt(stmtKey(wholeRow ? kFindKey : kHasKey, nullMask, n), [&] {
        QStringList parts;
        for (int i = 0; i < n; ++i) {
            const QString col = TDatabase::quoteIdent(m_fields[fieldIndex(m_keyFields[i])].name);
            if (nullMask & (quint64(1) << i))
                parts << col + QLatin1String(" IS NULL");
            else
                parts << col + (m_keyNoCase ? QLatin1String(" COLLATE NOCASE") : QLatin1String("")) +
                        QStringLiteral(" = ?%1").arg(i + 1);
        }
        const Clause f = filterClause(n + 1);
        return QStringLiteral("SELECT %1 FROM %2 WHERE %3 ORDER BY %4 LIMIT 1")
            .arg(wholeRow ? selectList() : QStringLiteral("1"), TDatabase::quoteIdent(m_storedName),
                 joinAnd(parts << f.sql), orderBy(Dir::Forward));
    });
    return s;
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
            parts << QStringLiteral("substr(%1, 1, ?%2) = ?%3%4")
                         .arg(col)
                         .arg(c.binds.size() + 1)
                         .arg(c.binds.size() + 2)
                         .arg(coll);
            c.binds << sv.toString().size() << sv;
        } else {
            parts << col + coll + QStringLiteral(" = ?%1").arg(c.binds.size() + 1);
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
    Stmt &s = stmt(stmtKey(kBookmark), [this] {
        return QStringLiteral("SELECT 1 FROM %1 WHERE rowid = ?1").arg(TDatabase::quoteIdent(m_storedName));
    });
    s.bind(1, b);
    const bool found = s.step(displayName());
    s.reset();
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
        // Start from the row as it is now, not as it was when the cursor last moved. A row read while
        // this program held the database for writing, in the same transaction, with no row written
        // since, is as it is now: no other program can have changed it.
        if (m_rowMark != 0 && m_rowMark == m_db->WriteMark())
            return;
        m_db->endKeptReads();
        if (!fetchByRowId(m_rowid, false))
            throw EDBEngineError(DbErr::recordDeleted, QStringLiteral("Record was deleted by another user"),
                                 displayName());
    });
    m_buf = m_raw;
    m_editMark = m_rowMark;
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
            throw EDBEngineError(DbErr::readOnly, QStringLiteral("Field '%1' is calculated").arg(m_fields[index].name),
                                 displayName());
        m_row[index] =
            StoreValues::fromStorage(m_fields[index].kind, StoreValues::toStorage(m_fields[index], v, displayName()));
        return;
    }
    if (m_state != DataSetState::Edit && m_state != DataSetState::Insert)
        throw EDBEngineError(
            DbErr::notEditing,
            QStringLiteral("Cannot set field '%1': the table is not in edit or insert mode").arg(m_fields[index].name),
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

// The statement that writes the changed fields; one per set of fields (as a bit mask, so that
// the same kind of change reuses its statement without building its text again).
TTable::Stmt &TTable::writeStmt(bool insert, const QList<int> &cols)
{
    quint64 mask = 0;
    bool maskable = true;
    for (int i : cols) {
        if (i >= 47)
            maskable = false;
        else
            mask |= quint64(1) << i;
    }
    auto sql = [&] {
        const QString table = TDatabase::quoteIdent(m_storedName);
        QStringList names;
        for (int i : cols)
            names << TDatabase::quoteIdent(m_fields[i].name);
        if (!insert)
            return QStringLiteral("UPDATE %1 SET %2 = ? WHERE rowid = ?")
                .arg(table, names.join(QLatin1String(" = ?, ")));
        if (names.isEmpty())
            return QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table);
        return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
            .arg(table, names.join(QLatin1String(", ")),
                 QStringLiteral("?, ").repeated(names.size() - 1) + QLatin1Char('?'));
    };
    if (!maskable)
        return stmt(sql());
    return stmt(stmtKey(insert ? kInsert : kUpdate, mask), sql);
}

void TTable::doPost()
{
    QList<int> cols(m_changed.begin(), m_changed.end());
    std::sort(cols.begin(), cols.end());
    if (m_state == DataSetState::Insert) {
        m_db->beforeWrite();
        checkRequired(false);
        Stmt &s = writeStmt(true, cols);
        for (int k = 0; k < cols.size(); ++k)
            s.bind(k + 1, m_buf[cols[k]]);
        s.step(displayName());
        s.reset();
        // The row is what was written: the values as stored, and the number the table gave it.
        m_rowid = sqlite3_last_insert_rowid(m_db->handle());
        m_raw = m_buf;
        if (m_autoIncField >= 0)
            m_raw[m_autoIncField] = QVariant(m_rowid);
        m_rowMark = 0;
        m_state = DataSetState::Browse;
        m_changed.clear();
        m_buf.clear();
        decodeRow();
        m_bof = m_eof = false;
        return;
    }
    // While this program holds the database for writing, the walk standing on the row goes on past
    // it after the write (the next move steps on instead of starting another walk), as long as the
    // write can move no row in the walk and the walk has read nothing older than the database as it
    // is now.
    const qint64 before = m_db->WriteMark();
    const bool keepWalk =
        before != 0 && m_walk.mark == before && !m_walk.arms.isEmpty() && m_walk.rowid == m_rowid && !movesInWalk(cols);
    m_db->beforeWrite(keepWalk ? this : nullptr);
    checkRequired(true);
    if (!cols.isEmpty()) {
        Stmt &s = writeStmt(false, cols);
        for (int k = 0; k < cols.size(); ++k)
            s.bind(k + 1, m_buf[cols[k]]);
        s.bind(int(cols.size()) + 1, m_rowid);
        try {
            s.step(displayName());
        } catch (...) {
            endWalk();
            throw;
        }
        s.reset();
        if (sqlite3_changes(m_db->handle()) == 0) {
            endWalk();
            throw EDBEngineError(DbErr::recordDeleted, QStringLiteral("Record was deleted by another user"),
                                 displayName());
        }
    }
    // This row alone changed, in the transaction the walk and the edit read in: both stay current.
    const qint64 after = m_db->WriteMark();
    const bool onlyThisRow = before != 0 && after == before + (cols.isEmpty() ? 0 : 1);
    if (keepWalk && onlyThisRow) {
        m_walk.mark = after;
        m_walk.written = m_rowid;
    } else if (keepWalk) {
        endWalk();
    }
    // The edit started from the row as stored, so the buffer is now the row.
    m_rowMark = onlyThisRow && m_editMark == before ? after : 0;
    m_raw = m_buf;
    m_state = DataSetState::Browse;
    m_changed.clear();
    m_buf.clear();
    decodeFields(cols);
}

// Whether writing these fields may move a row within a walk or out of it: the fields of every index
// (the storage engine may walk any of them), the order's, the filter's, and the automatic number.
bool TTable::movesInWalk(const QList<int> &cols)
{
    if (m_walkKey.isEmpty()) {
        m_walkKey = QVector<bool>(m_tableFields, false);
        auto mark = [this](int fi) {
            if (fi >= 0 && fi < m_tableFields)
                m_walkKey[fi] = true;
        };
        for (const TIndexDef &idx : std::as_const(m_def.indexes))
            for (const QString &f : idx.fields)
                mark(fieldIndex(f));
        for (const OrderTerm &t : std::as_const(m_order))
            mark(t.fieldIndex);
        for (const FilterTerm &t : std::as_const(m_filterTerms))
            mark(t.fieldIndex);
        mark(m_autoIncField);
    }
    return std::any_of(cols.begin(), cols.end(), [this](int c) { return m_walkKey.value(c, true); });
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
        m_db->beforeWrite();
        Stmt &s = stmt(stmtKey(kDelete), [this] {
            return QStringLiteral("DELETE FROM %1 WHERE rowid = ?1").arg(TDatabase::quoteIdent(m_storedName));
        });
        s.bind(1, m_rowid);
        s.step(displayName());
        s.reset();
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
    m_db->endKeptReads();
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
    m_db->beforeWrite();
    Stmt &s = stmt(QStringLiteral("DELETE FROM %1").arg(TDatabase::quoteIdent(m_storedName)));
    m_db->TableChanged(m_storedName); // the rows go at once, not one by one
    s.step(displayName());
    s.reset();
    resetCursor();
}
