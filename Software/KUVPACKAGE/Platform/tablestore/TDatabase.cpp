// One database directory: the SQLite file, its lock beside it, and the definition operations.
#include "StoreStatement.h"
#include "StoreValues.h"
#include "TableStore.h"
#include "settings/KuvFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <type_traits>
#include <unistd.h>

namespace {

const char *const kDbFile = "kuv.sqlite";
const char *const kLockFile = "kuv.lck";

QString nextConnectionName()
{
    static std::atomic<int> counter{0};
    return QStringLiteral("kuvstore-%1").arg(++counter);
}

// Index names are global in SQLite; the table's name goes in front, and the primary index is
// marked so that a table read back from the file knows which one it is.
const QLatin1Char kIndexSep('$');
const QLatin1String kPrimaryMark("$P");
// A secondary index that may hold equal keys carries the primary key's remaining fields after its
// own (marked so), so that it holds its rows in exactly the order the cursor walks them: rows with
// equal keys by their primary key, in the index's direction. Without them every step within a run
// of equal keys would have to sort the run. The mark counts the fields added.
const QLatin1String kKeyedMark("$K");

// The number of key fields an index's name says it carries after its own (0 when none); the mark
// is taken off the name.
int takeKeyedMark(QString &name)
{
    const int at = name.lastIndexOf(kKeyedMark);
    if (at < 0)
        return 0;
    bool ok = false;
    const int n = name.mid(at + kKeyedMark.size()).toInt(&ok);
    if (!ok || n <= 0)
        return 0;
    name.truncate(at);
    return n;
}

QStringList keyFieldsToAdd(const TIndexDef &index, const TIndexDef *primary)
{
    QStringList out;
    if (!primary || index.primary || index.unique)
        return out;
    for (const QString &f : primary->fields)
        if (!index.fields.contains(f, Qt::CaseInsensitive))
            out << f;
    return out;
}

// A primary index on the automatic number is the row id itself; its name is kept as the name of
// the column's key constraint.
const QRegularExpression &primaryConstraint()
{
    static const QRegularExpression re(QStringLiteral("CONSTRAINT\\s+\"((?:[^\"]|\"\")*)\"\\s+PRIMARY\\s+KEY"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

bool isRowIdIndex(const TTableDef &def, const TIndexDef &index)
{
    if (!index.primary || index.descending || index.fields.size() != 1)
        return false;
    const TFieldDef *f = def.field(index.fields.first());
    return f && f->kind == FieldKind::AutoInc;
}

} // namespace

TDatabase::TDatabase(const QString &directory) : m_dir(directory) { }

TDatabase::~TDatabase()
{
    try {
        close();
    } catch (const std::exception &e) {
        qWarning("Closing the database in %s failed: %s", qPrintable(m_dir), e.what());
    }
    for (TTableBase *table : std::as_const(m_boundTables))
        table->detachDatabase();
}

void TDatabase::setDirectory(const QString &directory)
{
    if (isOpen())
        throw EDBEngineError(DbErr::sqlError, QStringLiteral("Cannot change the directory of an open database"));
    m_dir = directory;
}

QString TDatabase::fileNameIn(const QString &directory) { return QDir(directory).filePath(QLatin1String(kDbFile)); }

bool TDatabase::existsIn(const QString &directory) { return QFileInfo::exists(fileNameIn(directory)); }

QString TDatabase::fileName() const { return fileNameIn(m_dir); }

bool TDatabase::setLock(short type)
{
    struct flock fl;
    std::memset(&fl, 0, sizeof fl);
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 0;
    return ::fcntl(m_lockFd, F_OFD_SETLK, &fl) == 0;
}

void TDatabase::open(bool exclusive)
{
    if (isOpen()) {
        if (exclusive && !isExclusive() && !tryBeginExclusive())
            throw EDBEngineError(DbErr::locked,
                                 QStringLiteral("The database is in use by another program: %1").arg(m_dir));
        return;
    }
    if (m_dir.isEmpty() || !QFileInfo(m_dir).isDir())
        throw EDBEngineError(DbErr::tableNotFound, QStringLiteral("Directory not found: %1").arg(m_dir));
    const QByteArray lockPath = QFile::encodeName(QDir(m_dir).filePath(QLatin1String(kLockFile)));
    m_lockFd = KuvFiles::Open(QFile::decodeName(lockPath), O_RDWR | O_CREAT);
    if (m_lockFd < 0)
        throw EDBEngineError(
            DbErr::sqlError,
            errno == ELOOP ? KuvFiles::LinkRefused(QFile::decodeName(lockPath))
                           : QStringLiteral("Cannot open the lock file %1: %2")
                                 .arg(QString::fromLocal8Bit(lockPath), QString::fromLocal8Bit(std::strerror(errno))));
    if (!setLock(exclusive ? F_WRLCK : F_RDLCK)) {
        ::close(m_lockFd);
        m_lockFd = -1;
        throw EDBEngineError(
            DbErr::locked,
            exclusive ? QStringLiteral("The database is in use by another program: %1").arg(m_dir)
                      : QStringLiteral("The database is held exclusively by another program: %1").arg(m_dir));
    }
    m_exclusiveCount = exclusive ? 1 : 0;
    try {
        ensureConnection(false);
    } catch (...) {
        close();
        throw;
    }
}

void TDatabase::close()
{
    releaseFile();
    if (m_lockFd >= 0) {
        ::close(m_lockFd); // the kernel drops the lock with the last descriptor
        m_lockFd = -1;
    }
    m_exclusiveCount = 0;
}

void TDatabase::releaseFile()
{
    const QList<TDataSet *> sets(m_dataSets.begin(), m_dataSets.end());
    for (TDataSet *ds : sets) {
        try {
            ds->close();
        } catch (...) {
            // The file is let go all the same: a set that fails to close must not keep the others open.
        }
    }
    m_dataSets.clear();
    // The storage engine copies its log into the file at the close only when no other program is
    // connected; a program that ends while others run leaves its changes to the file this way.
    try {
        checkpoint();
    } catch (...) {
        // The changes stay in the log, which the next connection reads: nothing is lost.
    }
    closeConnection();
}

bool TDatabase::checkpoint()
{
    if (!m_connected || m_inTransaction)
        return false;
    // A read of this program that is still open would hold the changes made after its start in
    // the log: every one ends first (the next move of its dataset reads afresh).
    endKeptReads();
    beforeWrite();
    int logFrames = 0;
    int copied = 0;
    const int rc = sqlite3_wal_checkpoint_v2(handle(), nullptr, SQLITE_CHECKPOINT_PASSIVE, &logFrames, &copied);
    if (rc != SQLITE_OK && rc != SQLITE_BUSY)
        raiseLastError(QString(), QStringLiteral("checkpoint"));
    return rc == SQLITE_OK && copied == logFrames;
}

bool TDatabase::checkpointWhenChanged()
{
    if (!m_connected || m_inTransaction)
        return false;
    const qint64 version = DataVersion();
    if (version == m_versionCheckpointed)
        return false;
    const bool whole = checkpoint();
    // A copy that a read of another program held back is tried again at the next call.
    if (whole)
        m_versionCheckpointed = version;
    return whole;
}

void TDatabase::beginTransaction()
{
    if (m_inTransaction)
        throw EDBEngineError(DbErr::sqlError, QStringLiteral("A transaction is already active: %1").arg(m_dir));
    connection(); // raises when closed or without tables
    // Taken as a writer at once: a transaction that first reads and later writes could not wait
    // for another program's write to end, and would fail instead.
    execOrThrow(QStringLiteral("BEGIN IMMEDIATE"));
    m_inTransaction = true;
}

void TDatabase::commit()
{
    if (!m_inTransaction)
        throw EDBEngineError(DbErr::sqlError, QStringLiteral("No transaction is active: %1").arg(m_dir));
    execOrThrow(QStringLiteral("COMMIT")); // on failure the transaction stays open: retry or roll back
    m_inTransaction = false;
}

void TDatabase::rollback()
{
    if (!m_inTransaction)
        return;
    m_inTransaction = false;
    beforeWrite(); // a statement still stepping would fail on its next row
    // SQLite may already have rolled back by itself (a full disk); nothing more to undo then.
    QSqlQuery(QSqlDatabase::database(m_connName, false)).exec(QStringLiteral("ROLLBACK"));
}

bool TDatabase::tryBeginExclusive()
{
    if (!isOpen())
        return false;
    if (m_exclusiveCount > 0) {
        ++m_exclusiveCount;
        return true;
    }
    if (!setLock(F_WRLCK))
        return false;
    m_exclusiveCount = 1;
    return true;
}

void TDatabase::endExclusive()
{
    if (m_exclusiveCount <= 0)
        return;
    if (--m_exclusiveCount == 0 && isOpen())
        setLock(F_RDLCK);
}

void TDatabase::ensureConnection(bool create)
{
    if (m_connected)
        return;
    if (!create && !existsIn(m_dir))
        return; // an empty directory: no tables yet; the first created table makes the file
    // The storage engine follows links and makes its files by the umask; the database is made here
    // first, with the programs' mode, and its journals take their mode from it.
    for (const char *suffix : {"", "-wal", "-shm"})
        if (KuvFiles::IsLink(fileName() + QLatin1String(suffix)))
            throw EDBEngineError(DbErr::sqlError, KuvFiles::LinkRefused(fileName() + QLatin1String(suffix)));
    if (create && !existsIn(m_dir)) {
        const int fd = KuvFiles::Open(fileName(), O_RDWR | O_CREAT);
        if (fd < 0)
            throw EDBEngineError(
                DbErr::sqlError,
                QStringLiteral("Cannot create %1: %2").arg(fileName(), QString::fromLocal8Bit(std::strerror(errno))));
        ::close(fd);
    }
    m_connName = nextConnectionName();
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connName);
    db.setDatabaseName(fileName());
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(m_busyTimeoutMs));
    if (!db.open()) {
        const QString err = db.lastError().text();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connName);
        throw EDBEngineError(DbErr::sqlError, QStringLiteral("Cannot open %1: %2").arg(fileName(), err));
    }
    m_connected = true;
    // Every row written on this connection, by whatever way, counts for its table's version; a
    // rollback may take back rows of any table.
    static_assert(std::is_same_v<sqlite3_int64, long long>);
    sqlite3_update_hook(handle(), &TDatabase::RowWritten, this);
    sqlite3_rollback_hook(handle(), &TDatabase::RolledBack, this);
    sqlite3_commit_hook(handle(), &TDatabase::Committing, this);
    // Every post must be on disk at once: WAL with full syncs, and autocommit.
    execOrThrow(QStringLiteral("PRAGMA journal_mode=WAL"));
    execOrThrow(QStringLiteral("PRAGMA synchronous=FULL"));
    if (m_cacheKiB > 0)
        execOrThrow(QStringLiteral("PRAGMA cache_size=-%1").arg(m_cacheKiB));
}

void TDatabase::setCacheSize(int kibibytes)
{
    m_cacheKiB = kibibytes;
    if (m_connected)
        execOrThrow(QStringLiteral("PRAGMA cache_size=-%1").arg(kibibytes > 0 ? kibibytes : 2000));
}

void TDatabase::setBusyTimeout(int milliseconds)
{
    m_busyTimeoutMs = std::max(0, milliseconds);
    if (m_connected)
        sqlite3_busy_timeout(handle(), m_busyTimeoutMs);
}

void TDatabase::closeConnection()
{
    if (!m_connected)
        return;
    m_versionQuery.reset();
    m_dataVersionQuery.reset();
    // The next connection counts its changed rows from 0. Without a handle taken no mark was either.
    if (m_handle)
        m_rowEvents += sqlite3_total_changes64(m_handle);
    ++m_rowEvents;
    ++m_dataVersion; // a file opened again may hold anything
    ++m_everyTableChanges;
    m_seenOtherCommitsOfTables = -1;
    m_handle = nullptr;
    {
        QSqlDatabase db = QSqlDatabase::database(m_connName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connName);
    m_connected = false;
    m_inTransaction = false;
    m_schemaVersion = -1;
    m_storedNames.clear();
    m_defs.clear();
}

QSqlDatabase TDatabase::connection()
{
    if (!isOpen())
        throw EDBEngineError(DbErr::closed, QStringLiteral("The database is not open: %1").arg(m_dir));
    ensureConnection(false);
    if (!m_connected)
        throw EDBEngineError(DbErr::tableNotFound, QStringLiteral("The database holds no tables: %1").arg(m_dir));
    return QSqlDatabase::database(m_connName, false);
}

sqlite3 *TDatabase::handle()
{
    if (m_handle && m_connected)
        return m_handle;
    const QVariant h = connection().driver()->handle();
    if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3*") != 0)
        throw EDBEngineError(DbErr::sqlError, QStringLiteral("The storage connection has no handle: %1").arg(m_dir));
    m_handle = *static_cast<sqlite3 *const *>(h.constData());
    return m_handle;
}

void TDatabase::raiseLastError(const QString &table, const QString &context)
{
    sqlite3 *db = handle();
    const QString text = QString::fromUtf8(sqlite3_errmsg(db));
    throw EDBEngineError(StoreValues::errorCodeFor(sqlite3_extended_errcode(db)),
                         context.isEmpty() ? text : text + QStringLiteral(" in ") + context, table);
}

void TDatabase::beforeWrite(const TDataSet *keep)
{
    for (TDataSet *ds : std::as_const(m_dataSets))
        if (ds != keep)
            ds->releaseSnapshot();
}

void TDatabase::readKeptOpen()
{
    if (!QCoreApplication::instance())
        return; // no event loop: the read ends at this program's next write, refresh or close
    // The call must run in the thread that uses the database, between two of its events.
    if (!m_readEnder || m_readEnder->thread() != QThread::currentThread()) {
        m_readEnder = std::make_unique<QObject>();
        m_readEndQueued = false;
    }
    if (m_readEndQueued)
        return;
    m_readEndQueued = true;
    QMetaObject::invokeMethod(
        m_readEnder.get(),
        [this] {
            m_readEndQueued = false;
            endKeptReads();
        },
        Qt::QueuedConnection);
}

void TDatabase::endKeptReads()
{
    for (TDataSet *ds : std::as_const(m_dataSets))
        ds->endRead();
}

void TDatabase::execOrThrow(const QString &sql, const QString &table)
{
    sqlite3 *db = handle();
    beforeWrite();
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        raiseLastError(table);
}

// One version check of the file's schema; the cached structures go when another program (or this
// one) changed any table or index.
void TDatabase::checkSchemaCache()
{
    if (!m_versionQuery)
        m_versionQuery = std::make_unique<TStoreStatement>(handle(), QStringLiteral("PRAGMA schema_version"));
    int version = -1;
    if (m_versionQuery->prepared() && m_versionQuery->step(QString()))
        version = sqlite3_column_int(m_versionQuery->get(), 0);
    m_versionQuery->reset();
    if (version == m_schemaVersion && version >= 0)
        return;
    m_storedNames.clear();
    m_defs.clear();
    m_schemaVersion = version;
    QSqlQuery q(QSqlDatabase::database(m_connName, false));
    q.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%'"));
    while (q.next()) {
        const QString name = q.value(0).toString();
        m_storedNames.insert(name.toLower(), name);
    }
    q.finish();
}

qint64 TDatabase::OtherCommits()
{
    if (!m_dataVersionQuery)
        m_dataVersionQuery = std::make_unique<TStoreStatement>(handle(), QStringLiteral("PRAGMA data_version"));
    qint64 otherCommits = -1;
    if (m_dataVersionQuery->prepared() && m_dataVersionQuery->step(QString()))
        otherCommits = sqlite3_column_int64(m_dataVersionQuery->get(), 0);
    m_dataVersionQuery->reset();
    return otherCommits;
}

qint64 TDatabase::DataVersion()
{
    sqlite3 *db = handle();
    // A read kept open would show the state of its start.
    endKeptReads();
    const qint64 otherCommits = OtherCommits();
    // The pragma leaves out this connection's own commits; the file's data version counts them (and
    // schema changes, which change no row), the change count also rows not yet committed.
    unsigned int commits = 0;
    const bool haveCommits = sqlite3_file_control(db, "main", SQLITE_FCNTL_DATA_VERSION, &commits) == SQLITE_OK;
    const qint64 changedRows = sqlite3_total_changes64(db);
    const bool known = otherCommits >= 0 && haveCommits;
    if (!known || otherCommits != m_seenOtherCommits || qint64(commits) != m_seenCommits ||
        changedRows != m_seenChangedRows)
        ++m_dataVersion; // what cannot be told counts as a change
    m_seenOtherCommits = otherCommits;
    m_seenCommits = haveCommits ? qint64(commits) : -1;
    m_seenChangedRows = changedRows;
    return m_dataVersion;
}

// A read kept open needs no ending here: while it lasts, both the pragma and the lookups of the
// caller see the state of its start, and the first look after it ends sees the commits made
// meanwhile. A version is the sum of counts that only grow, so it moves when any of them does.
qint64 TDatabase::TableVersion(const QString &storedName)
{
    const qint64 otherCommits = OtherCommits();
    if (otherCommits < 0 || otherCommits != m_seenOtherCommitsOfTables)
        ++m_everyTableChanges; // what cannot be told counts as a change
    m_seenOtherCommitsOfTables = otherCommits;
    return m_everyTableChanges + m_rowsWritten.value(storedName.toUtf8());
}

void TDatabase::TableChanged(const QString &storedName)
{
    ++m_rowsWritten[storedName.toUtf8()];
    ++m_rowEvents;
}

// The lock is asked of the storage engine itself: a transaction begun deferred (by the general
// database layer) holds it only from its first write on, and one begun before a read that another
// program's commit made old cannot take it at all.
qint64 TDatabase::WriteMark()
{
    if (!m_connected)
        return 0;
    sqlite3 *db = handle();
    // Outside a transaction no lock outlasts a statement.
    if (sqlite3_get_autocommit(db) || sqlite3_txn_state(db, "main") != SQLITE_TXN_WRITE)
        return 0;
    return m_rowEvents + sqlite3_total_changes64(db);
}

void TDatabase::RowWritten(void *self, int, const char *, const char *table, long long)
{
    auto &written = static_cast<TDatabase *>(self)->m_rowsWritten;
    const auto it = written.find(QByteArray::fromRawData(table, qsizetype(std::strlen(table))));
    if (it != written.end())
        ++it.value();
    else
        written.insert(QByteArray(table), 1);
}

void TDatabase::RolledBack(void *self)
{
    auto *db = static_cast<TDatabase *>(self);
    ++db->m_everyTableChanges;
    ++db->m_rowEvents;
}

int TDatabase::Committing(void *self)
{
    ++static_cast<TDatabase *>(self)->m_rowEvents;
    return 0; // the commit goes on
}

QString TDatabase::quoteIdent(const QString &name)
{
    QString n = name;
    n.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + n + QLatin1Char('"');
}

QString TDatabase::sqlIndexName(const QString &table, const TIndexDef &index)
{
    return table + kIndexSep + index.name + (index.primary ? QString(kPrimaryMark) : QString());
}

QStringList TDatabase::tableNames()
{
    QStringList out;
    if (!isOpen())
        return out;
    ensureConnection(false);
    if (!m_connected)
        return out;
    checkSchemaCache();
    out = m_storedNames.values();
    std::sort(out.begin(), out.end());
    return out;
}

QString TDatabase::storedTableName(const QString &name)
{
    if (!isOpen())
        return {};
    ensureConnection(false);
    if (!m_connected)
        return {};
    checkSchemaCache();
    return m_storedNames.value(tableBaseName(name).toLower());
}

bool TDatabase::tableExists(const QString &name) { return !storedTableName(name).isEmpty(); }

TTableDef TDatabase::tableDef(const QString &name)
{
    const QString stored = storedTableName(name);
    if (stored.isEmpty())
        throw EDBEngineError(DbErr::tableNotFound, QStringLiteral("Table does not exist"), name);
    auto it = m_defs.constFind(stored);
    if (it == m_defs.constEnd())
        it = m_defs.insert(stored, readTableDef(stored));
    return it.value();
}

TTableDef TDatabase::readTableDef(const QString &stored)
{
    TTableDef def;
    def.name = stored;
    QSqlDatabase db = QSqlDatabase::database(m_connName, false);
    QSqlQuery q(db);
    q.exec(QStringLiteral("PRAGMA table_info(%1)").arg(quoteIdent(stored)));
    while (q.next())
        def.fields << StoreValues::fieldFromDeclared(q.value(1).toString(), q.value(2).toString(),
                                                     q.value(3).toInt() != 0, q.value(5).toInt() != 0);
    q.finish();

    QStringList indexNames;
    QList<bool> uniques;
    q.exec(QStringLiteral("PRAGMA index_list(%1)").arg(quoteIdent(stored)));
    while (q.next()) {
        indexNames << q.value(1).toString();
        uniques << (q.value(2).toInt() != 0);
    }
    q.finish();
    const QString prefix = stored + kIndexSep;
    for (int i = 0; i < indexNames.size(); ++i) {
        const QString sqlName = indexNames[i];
        if (!sqlName.startsWith(prefix, Qt::CaseInsensitive))
            continue; // SQLite's own (none are made, but an old file may have them)
        TIndexDef idx;
        QString rest = sqlName.mid(prefix.size());
        const int keyed = takeKeyedMark(rest);
        if (rest.endsWith(kPrimaryMark)) {
            idx.primary = true;
            rest.chop(kPrimaryMark.size());
        }
        idx.name = rest;
        idx.unique = uniques[i];
        bool anyDesc = false;
        bool anyNoCase = false;
        QSqlQuery x(db);
        x.exec(QStringLiteral("PRAGMA index_xinfo(%1)").arg(quoteIdent(sqlName)));
        while (x.next()) {
            if (x.value(5).toInt() == 0)
                continue; // the row id that SQLite keeps in every index
            idx.fields << x.value(2).toString();
            anyDesc = anyDesc || x.value(3).toInt() != 0;
            anyNoCase = anyNoCase || x.value(4).toString().compare(QLatin1String("NOCASE"), Qt::CaseInsensitive) == 0;
        }
        x.finish();
        idx.descending = anyDesc;
        idx.caseInsensitive = anyNoCase;
        idx.fields.resize(std::max<qsizetype>(1, idx.fields.size() - keyed)); // the added key fields are not its own
        def.indexes << idx;
    }
    if (!std::any_of(def.indexes.begin(), def.indexes.end(), [](const TIndexDef &i) { return i.primary; })) {
        q.prepare(QStringLiteral("SELECT sql FROM sqlite_master WHERE type='table' AND name = ?"));
        q.addBindValue(stored);
        if (q.exec() && q.next()) {
            const auto m = primaryConstraint().match(q.value(0).toString());
            for (const TFieldDef &f : def.fields) {
                if (m.hasMatch() && f.kind == FieldKind::AutoInc) {
                    TIndexDef pk;
                    pk.name = m.captured(1).replace(QLatin1String("\"\""), QLatin1String("\""));
                    pk.fields << f.name;
                    pk.primary = pk.unique = true;
                    def.indexes << pk;
                }
            }
        }
        q.finish();
    }
    // Keep the primary index first, as the definitions list it.
    std::stable_sort(def.indexes.begin(), def.indexes.end(),
                     [](const TIndexDef &a, const TIndexDef &b) { return a.primary && !b.primary; });
    return def;
}

void TDatabase::createTable(const TTableDef &def)
{
    if (!isOpen())
        throw EDBEngineError(DbErr::closed, QStringLiteral("The database is not open: %1").arg(m_dir), def.name);
    ensureConnection(true);
    if (tableExists(def.name))
        throw EDBEngineError(DbErr::sqlError, QStringLiteral("Table already exists"), def.name);
    QStringList cols;
    int autoIncs = 0;
    const TIndexDef *rowIdIndex = nullptr;
    for (const TIndexDef &idx : def.indexes)
        if (isRowIdIndex(def, idx))
            rowIdIndex = &idx;
    for (const TFieldDef &f : def.fields) {
        QString c = quoteIdent(f.name) + QLatin1Char(' ') + StoreValues::declaredType(f);
        if (f.kind == FieldKind::AutoInc) {
            if (rowIdIndex)
                c += QLatin1String(" CONSTRAINT ") + quoteIdent(rowIdIndex->name);
            c += QLatin1String(" PRIMARY KEY AUTOINCREMENT");
            ++autoIncs;
        } else if (f.required) {
            c += QLatin1String(" NOT NULL");
        }
        cols << c;
    }
    if (autoIncs > 1)
        throw EDBEngineError(DbErr::sqlError, QStringLiteral("A table can have one autoincrement field"), def.name);
    const QString tableName = tableBaseName(def.name);
    TableChanged(tableName); // a table of that name, dropped before, may have had rows
    // A savepoint, so a table can also be made inside a caller's transaction; outside one, the
    // writer's lock is taken first so that the busy wait applies.
    const bool own = sqlite3_get_autocommit(handle()) != 0;
    if (own)
        execOrThrow(QStringLiteral("BEGIN IMMEDIATE"), def.name);
    try {
        execOrThrow(QStringLiteral("SAVEPOINT kuv_create"), def.name);
    } catch (...) {
        if (own)
            execOrThrow(QStringLiteral("ROLLBACK"), def.name);
        throw;
    }
    try {
        execOrThrow(QStringLiteral("CREATE TABLE %1 (%2)").arg(quoteIdent(tableName), cols.join(QLatin1String(", "))),
                    def.name);
        const TIndexDef *primary = def.primaryIndex();
        for (const TIndexDef &idx : def.indexes)
            if (&idx != rowIdIndex)
                createIndex(tableName, idx, primary);
        execOrThrow(QStringLiteral("RELEASE kuv_create"), def.name);
        if (own)
            execOrThrow(QStringLiteral("COMMIT"), def.name);
    } catch (...) {
        QSqlQuery undo(QSqlDatabase::database(m_connName, false));
        undo.exec(QStringLiteral("ROLLBACK TO kuv_create"));
        undo.exec(QStringLiteral("RELEASE kuv_create"));
        if (own)
            undo.exec(QStringLiteral("ROLLBACK"));
        throw;
    }
}

void TDatabase::dropTable(const QString &name)
{
    const QString stored = storedTableName(name);
    if (stored.isEmpty())
        throw EDBEngineError(DbErr::tableNotFound, QStringLiteral("Table does not exist"), name);
    TableChanged(stored); // its rows go without a row count
    execOrThrow(QStringLiteral("DROP TABLE %1").arg(quoteIdent(stored)), stored);
}

void TDatabase::addIndex(const QString &tableName, const TIndexDef &index)
{
    const QString stored = storedTableName(tableName);
    if (stored.isEmpty())
        throw EDBEngineError(DbErr::tableNotFound, QStringLiteral("Table does not exist"), tableName);
    const TTableDef def = tableDef(stored);
    createIndex(stored, index, def.primaryIndex());
}

void TDatabase::createIndex(const QString &stored, const TIndexDef &index, const TIndexDef *primary)
{
    if (index.fields.isEmpty())
        throw EDBEngineError(DbErr::indexNotFound, QStringLiteral("Index '%1' has no fields").arg(index.name), stored);
    const QLatin1String desc(index.descending ? " DESC" : "");
    QStringList cols;
    for (const QString &f : index.fields)
        cols << quoteIdent(f) + (index.caseInsensitive ? QLatin1String(" COLLATE NOCASE") : QLatin1String("")) + desc;
    const QStringList added = keyFieldsToAdd(index, primary);
    for (const QString &f : added)
        cols << quoteIdent(f) + desc;
    const bool unique = index.unique || index.primary;
    const QString name =
        sqlIndexName(stored, index) + (added.isEmpty() ? QString() : kKeyedMark + QString::number(added.size()));
    execOrThrow(QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
                    .arg(unique ? QStringLiteral("UNIQUE ") : QString(), quoteIdent(name), quoteIdent(stored),
                         cols.join(QLatin1String(", "))),
                stored);
}

void TDatabase::rebuildIndexes(const QString &tableName)
{
    const QString stored = storedTableName(tableName);
    if (stored.isEmpty())
        throw EDBEngineError(DbErr::tableNotFound, QStringLiteral("Table does not exist"), tableName);
    if (!isExclusive())
        throw EDBEngineError(DbErr::notExclusive, QStringLiteral("Table must be opened exclusively"), stored);
    execOrThrow(QStringLiteral("REINDEX %1").arg(quoteIdent(stored)), stored);
}
