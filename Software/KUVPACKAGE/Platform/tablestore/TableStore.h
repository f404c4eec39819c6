#pragma once
// The table store: the shared tables of all programs, kept in one SQLite file per database
// directory ("kuv.sqlite"), reached through table and query objects that behave like the
// cursor-style components the programs were designed around. Every table access of the system
// goes through here.
//
// Why a cursor: the programs walk tables row by row (first/next/eof), look rows up by the keys of
// an index, and edit the row they stand on. The cursor keeps only the current row and finds its
// neighbours by the order key, so a table of a million rows costs no more to open, walk a few rows
// of, or refresh than a table of ten. A run of next (or prior) moves steps one open statement in the
// index's order instead of looking each neighbour up again; while it is open the program reads one
// state of the database. That read ends before this program writes, at refresh and close, and when
// control returns to the event loop: other programs' changes show from then on, and a machine's
// step never sees another program's change half-way.
//
// Values are stored by field kind: integers range-checked (a stored integer outside its field's
// range, written by an older program, reads as empty), strings cut to their size with the empty
// text stored as NULL, dates and times as ISO text with milliseconds. Date-times are wall-clock
// values (QDateTime with the Qt::UTC timeSpec only so that Qt never converts them).

#include "TableDef.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QVariant>
#include <QVector>

#include <functional>
#include <memory>
#include <stdexcept>

class TDatabase;
class TTableBase;
class TDataSet;
class TTable;
class TStoreStatement;
struct sqlite3;

// Error numbers of the store. keyViolation is the number callers test for.
namespace DbErr {
constexpr int keyViolation = 9729; // a unique index refuses the row
constexpr int minValue = 9730; // value below the field's range
constexpr int maxValue = 9731; // value above the field's range
constexpr int requiredField = 9732; // a required field is empty
constexpr int recordDeleted = 8708; // the row was deleted by another program
constexpr int tableNotFound = 10024;
constexpr int fieldNotFound = 10038;
constexpr int indexNotFound = 10045;
constexpr int locked = 10243; // another program holds the database exclusively or is connected
constexpr int notExclusive = 10253; // an operation needs the database opened exclusively
constexpr int badFilter = 11010;
constexpr int badValue = 11011; // a value that does not convert to the field's kind
constexpr int notEditing = 11012; // post/cancel without edit or insert
constexpr int noCurrentRecord = 8705;
constexpr int closed = 11013; // operation on a closed table or database
constexpr int sqlError = 11014; // any other failure of the storage engine
constexpr int readOnly = 11015; // writing a read-only field or dataset
} // namespace DbErr

// The store's error: a number, a message and the table it concerns.
class EDBEngineError : public std::runtime_error {
public:
    EDBEngineError(int code, const QString &message, const QString &tableName = {});
    int errorCode() const { return m_code; }
    QString message() const { return m_message; }
    QString tableName() const { return m_table; }

private:
    int m_code;
    QString m_message;
    QString m_table;
};

// Thrown after an error event chose to abort: the action failed silently.
class EAbort : public std::exception {
public:
    const char *what() const noexcept override { return "Operation aborted"; }
};

enum class DataAction { Fail, Abort, Retry };
enum class DataSetState { Inactive, Browse, Edit, Insert };

// A field of the current row of a dataset. A light handle: it stays valid while its dataset is open.
class TField {
public:
    TField() = default;
    TField(TDataSet *ds, int index) : m_ds(ds), m_index(index) { }

    QString fieldName() const;
    FieldKind kind() const;
    int size() const;
    int index() const { return m_index; }

    bool isNull() const;
    QVariant value() const; // typed by kind; an invalid QVariant when empty
    int asInteger() const; // empty reads as 0
    qint64 asLargeInt() const;
    QString asString() const;
    bool asBoolean() const;
    double asFloat() const;
    QDateTime asDateTime() const; // empty reads as 30-12-1899 00:00
    QDate asDate() const;
    QTime asTime() const;

    void setValue(const QVariant &v);
    void clear();
    TField &operator=(const QVariant &v)
    {
        setValue(v);
        return *this;
    }

private:
    TDataSet *m_ds = nullptr;
    int m_index = -1;
};

// Navigation and field access shared by tables and queries.
class TDataSet {
public:
    virtual ~TDataSet();

    virtual void open() = 0;
    virtual void close() = 0;
    bool active() const { return m_state != DataSetState::Inactive; }
    DataSetState state() const { return m_state; }

    virtual void first() = 0;
    virtual void last() = 0;
    virtual void next() = 0;
    virtual void prior() = 0;
    int moveBy(int distance);
    bool eof() const { return m_eof; }
    bool bof() const { return m_bof; }
    virtual int recordCount() = 0;
    virtual bool isEmpty();

    int fieldCount() const { return int(m_fields.size()); }
    QStringList fieldNames() const;
    const TFieldDef &fieldDef(int index) const { return m_fields.at(index); }
    int fieldIndex(const QString &name) const; // -1 when absent; case-insensitive
    TField findField(const QString &name); // a handle with index -1 when absent
    TField fieldByName(const QString &name); // raises fieldNotFound
    TField field(int index);
    QVariant value(const QString &name) { return fieldByName(name).value(); }
    void setValue(const QString &name, const QVariant &v) { fieldByName(name).setValue(v); }

    // What a field handle calls.
    virtual QVariant fieldValue(int index) const;
    virtual void setFieldValue(int index, const QVariant &v);
    virtual QString displayName() const = 0;
    // Lets go of the database's state that an unfinished read holds, before this program writes:
    // a write on a connection that still reads an older state could not wait for other writers.
    virtual void releaseSnapshot() { }
    // Ends a read the dataset keeps open between its moves (the next move reads afresh); cheap, and
    // never throws away rows already read.
    virtual void endRead() { }

    // The component name a form or data module gives the dataset ("tbStatOpr3").
    void setName(const QString &name) { m_name = name; }
    QString name() const { return m_name; }

protected:
    void resetCursor();
    void checkActive() const;
    QVector<TFieldDef> m_fields;
    QVector<QVariant> m_row; // the current row as typed values (browse)
    bool m_hasRow = false;
    bool m_eof = true;
    bool m_bof = true;
    DataSetState m_state = DataSetState::Inactive;
    QString m_name;
};

// One database directory. Every program holds the directory's lock shared while it is connected;
// an exclusive open takes it exclusively, and so fails while any other program is connected.
class TDatabase {
public:
    explicit TDatabase(const QString &directory = {});
    ~TDatabase();
    TDatabase(const TDatabase &) = delete;
    TDatabase &operator=(const TDatabase &) = delete;

    void setDirectory(const QString &directory);
    QString directory() const { return m_dir; }
    QString fileName() const; // the database file in the directory
    static QString fileNameIn(const QString &directory);
    static bool existsIn(const QString &directory);

    void open(bool exclusive = false);
    void close();
    bool isOpen() const { return m_lockFd >= 0; }
    bool isExclusive() const { return m_exclusiveCount > 0; }
    // Take the lock exclusively for a while (nested); false when another program is connected.
    bool tryBeginExclusive();
    void endExclusive();

    // The network control directory and the "LOCAL SHARE" setting have no meaning on one file with
    // a lock; they are accepted and recorded so that the programs can keep their start sequences.
    void setNetDir(const QString &dir) { m_netDir = dir; }
    QString netDir() const { return m_netDir; }

    // Other programs' changes show once the reads kept open between moves have ended.
    void checkForChanges() { endKeptReads(); }
    // A number that stays the same as long as nothing in the database changed, by this program or
    // by any other: a machine that looks at a table at a steady pace can skip the look while it has
    // not moved. Cheap (no table is read); ends the reads kept open, as checkForChanges does.
    qint64 DataVersion();
    // A number that stays the same as long as no row of one table (its name as stored) can have
    // changed: every row this program writes on this connection moves it, through any dataset or
    // query, also a row whose transaction is rolled back later (and the rollback itself), and so
    // does every commit of another program or connection. A structure kept beside a table is read
    // again only when it moved. Cheap: one step, no table is read; the reads kept open stay.
    qint64 TableVersion(const QString &storedName);
    // A change whose rows the storage engine does not report one by one (a table emptied at once).
    void TableChanged(const QString &storedName);
    // A mark of the rows as this program sees them while it holds the database for writing: no other
    // program can change a row then, so a row read under a mark is still as read while the mark stays
    // the same. It moves with every row this program writes and whenever the transaction ends
    // (committed or rolled back); 0 while this program does not hold the database for writing (a row
    // read then may be changed by another program at any time). Cheap: no statement runs.
    qint64 WriteMark();

    // Many changes as one: they reach the disk together (one sync instead of one per post) and are
    // undone together. One level. A statement that fails (a key violation) fails alone and the
    // transaction goes on. Closing the database rolls back a transaction left open.
    void beginTransaction();
    void commit();
    void rollback();
    bool inTransaction() const { return m_inTransaction; }

    // Copies the changes that the storage engine's log holds into the database file, so that the
    // file alone holds every committed row (a copy of it is a whole database). The reads this
    // program keeps open end first; a read that another program began before the last changes
    // keeps them in the log until it ends, and is not waited for. True when the whole log is in the
    // file; false (nothing done) in a transaction or before the file was opened. Closing the
    // database (or its file) does it too.
    bool checkpoint();
    // For a caller at a steady pace (the engine's control tick): the checkpoint, when anything was
    // written (by any program) since the last whole one.
    bool checkpointWhenChanged();

    // Closes the database file and every dataset on it but keeps the lock, so a program holding the
    // database exclusively can replace its files while no other program can connect. The next use
    // opens the file again.
    void releaseFile();

    // The page cache of this program's connection, in KiB (0: the storage engine's default). A
    // larger cache speeds up filling big tables that carry several indexes.
    void setCacheSize(int kibibytes);

    // How long a statement of this program waits for another program's write to end before it
    // fails with DbErr::locked (the store's error, as any other failure). A program whose one
    // thread runs every machine waits briefly and tries the step again later; one that serves a
    // person may wait longer. Takes effect at once and for every later connection.
    static constexpr int kDefaultBusyTimeoutMs = 10000;
    void setBusyTimeout(int milliseconds);
    int busyTimeout() const { return m_busyTimeoutMs; }

    // Definition.
    QStringList tableNames();
    bool tableExists(const QString &name);
    QString storedTableName(const QString &name); // the name as stored; empty when absent
    TTableDef tableDef(const QString &name); // the structure as it is in the file
    void createTable(const TTableDef &def); // raises when the table exists
    void dropTable(const QString &name);
    void addIndex(const QString &tableName, const TIndexDef &index);
    void rebuildIndexes(const QString &tableName);

    // The storage connection, for queries. Raises when the database is closed or holds no tables.
    QSqlDatabase connection();
    bool hasConnection() const { return m_connected; }
    // The storage engine's own handle of the connection, for the cursor's prepared statements.
    sqlite3 *handle();
    // The store's error for the storage engine's last failure on this connection, classified by
    // its result code.
    [[noreturn]] void raiseLastError(const QString &table, const QString &context = {});

    void registerDataSet(TDataSet *ds) { m_dataSets.insert(ds); }
    // Called before every write of this program on the database. keep: a dataset that writes the row
    // it stands on while it holds the database for writing, and keeps its read (the lock is its own).
    void beforeWrite(const TDataSet *keep = nullptr);
    void unregisterDataSet(TDataSet *ds) { m_dataSets.remove(ds); }
    // Every table bound to the database, open or not: the database detaches them when it goes, so
    // that a table that outlives it finds no database rather than a freed one.
    void bindTable(TTableBase *table) { m_boundTables.insert(table); }
    void unbindTable(TTableBase *table) { m_boundTables.remove(table); }
    // A dataset keeps a read open between its moves: it is ended when control next returns to the
    // event loop of the calling thread (at the latest), so that checkpoints of the log go on and
    // other programs' changes show.
    void readKeptOpen();
    // Ends every read the datasets keep open between moves.
    void endKeptReads();

    static QString quoteIdent(const QString &name);
    static QString sqlIndexName(const QString &table, const TIndexDef &index);

private:
    void ensureConnection(bool create);
    void closeConnection();
    bool setLock(short type);
    void execOrThrow(const QString &sql, const QString &table = {});
    void checkSchemaCache();
    void createIndex(const QString &stored, const TIndexDef &index, const TIndexDef *primary);
    TTableDef readTableDef(const QString &stored);
    qint64 OtherCommits(); // the storage engine's count of other connections' commits; -1 when unknown
    static void RowWritten(void *self, int op, const char *database, const char *table, long long rowid);
    static void RolledBack(void *self);
    static int Committing(void *self);

    QString m_dir;
    QString m_netDir;
    QString m_connName;
    bool m_connected = false;
    int m_lockFd = -1;
    int m_exclusiveCount = 0;
    bool m_inTransaction = false;
    int m_cacheKiB = 0;
    int m_busyTimeoutMs = kDefaultBusyTimeoutMs;
    QSet<TDataSet *> m_dataSets;
    QSet<TTableBase *> m_boundTables;
    std::unique_ptr<QObject> m_readEnder; // the context of the queued call that ends kept reads
    bool m_readEndQueued = false;
    // Table structures as last read, valid while the file's schema version stays the same: opening
    // a table costs one version check instead of reading its structure again.
    sqlite3 *m_handle = nullptr;
    std::unique_ptr<TStoreStatement> m_versionQuery;
    int m_schemaVersion = -1;
    // What DataVersion last saw: the storage engine counts other connections' commits, this
    // connection's commits and this connection's changed rows apart; any of them moving is a change.
    std::unique_ptr<TStoreStatement> m_dataVersionQuery;
    qint64 m_dataVersion = 0;
    qint64 m_seenOtherCommits = -1;
    qint64 m_versionCheckpointed = -1; // the DataVersion checkpointWhenChanged last copied whole
    qint64 m_seenCommits = -1;
    qint64 m_seenChangedRows = -1;
    // What TableVersion counts: rows written per table on this connection, and the changes that
    // touch every table (a rollback, another connection's commit, the file opened again).
    QHash<QByteArray, qint64> m_rowsWritten; // name as stored -> rows written
    qint64 m_everyTableChanges = 0;
    qint64 m_seenOtherCommitsOfTables = -1;
    // What WriteMark adds to the connection's count of changed rows: a count of transaction ends,
    // emptied or dropped tables, and the changed rows of connections closed before (both only grow, so
    // their sum stays the same only while neither moves).
    qint64 m_rowEvents = 1;
    QHash<QString, QString> m_storedNames; // lower-case base name -> name as stored
    QHash<QString, TTableDef> m_defs; // name as stored -> structure
};

struct LocateOptions {
    bool caseInsensitive = false;
    bool partialKey = false;
};

// What every dataset bound to one table of a database shares: the binding and its opening.
class TTableBase : public TDataSet {
public:
    void setDatabase(TDatabase *db);
    // The database is going: the table keeps no pointer to it.
    void detachDatabase() { m_db = nullptr; }
    TDatabase *database() const { return m_db; }
    void setTableName(const QString &name); // "ALARM.DB", "alarm", ... : case and extension ignored
    QString tableName() const { return m_tableName; }
    QString displayName() const override;
    TTableDef def() const { return m_def; }
    // Rows copied from an older table keep their automatic numbers.
    void setAutoIncWritable(bool on) { m_autoIncWritable = on; }
    // Whether the table holds no row: one step, never a count.
    bool isEmpty() override;
    // The table's version (TDatabase::TableVersion): the same as long as no row of it changed.
    qint64 ChangeVersion();

protected:
    TTableBase(TDatabase *db, const QString &tableName) : m_db(db), m_tableName(tableName)
    {
        if (m_db)
            m_db->bindTable(this);
    }
    ~TTableBase() override
    {
        if (m_db) {
            m_db->unregisterDataSet(this);
            m_db->unbindTable(this);
        }
    }
    // Opens the database when needed and reads the table's structure into the fields; raises when
    // the table is missing.
    void bindTable();
    // A value for a stored field, converted as the field keeps it; the automatic number is refused
    // unless copying allows it.
    QVariant storedValue(int index, const QVariant &v) const;
    int countRows(); // every row of the table

    TDatabase *m_db = nullptr;
    QString m_tableName;
    QString m_storedName;
    TTableDef m_def;
    int m_autoIncField = -1;
    bool m_autoIncWritable = false;
};

// A table of the database, with its current row, active index, filter and edit buffer.
class TTable : public TTableBase {
public:
    explicit TTable(TDatabase *db = nullptr, const QString &tableName = {});
    ~TTable() override;

    void open() override;
    void close() override;
    // Open with the database held exclusively for as long as the table is open.
    void setExclusive(bool on) { m_exclusive = on; }
    bool exclusive() const { return m_exclusive; }
    void setReadOnly(bool on) { m_readOnly = on; }
    bool readOnly() const { return m_readOnly; }

    QList<TIndexDef> indexDefs() const { return m_def.indexes; }

    // The active index: by name, or by the fields it leads with. Empty = the primary index.
    void setIndexName(const QString &name);
    QString indexName() const { return m_indexName; }
    void setIndexFieldNames(const QString &fields);
    QString indexFieldNames() const { return m_indexFieldNames; }
    QStringList activeKeyFields() const;

    // "Field op constant [and ...]" with op one of = <> < > <= >=. Constants are bound, never pasted.
    void setFilter(const QString &filter);
    QString filter() const { return m_filterText; }
    void setFiltered(bool on);
    bool filtered() const { return m_filtered; }
    void setFilterCaseInsensitive(bool on);

    // A view's order (its index, by name or by fields) and filter (its text and whether it is on),
    // kept to be put back as they were found. It holds no more than the view had: nothing in it is
    // built by the caller.
    class KeptView {
    public:
        KeptView() = default;

    private:
        friend class TTable;
        QString indexName;
        QString indexFieldNames;
        QString filter;
        bool filtered = false;
    };
    KeptView keptView() const;
    // Puts back what differs from the kept view: the order, then the filter. A part that is as
    // it was is left alone, so the cursor stays where it is for it.
    void restoreView(const KeptView &kept);

    void first() override;
    void last() override;
    void next() override;
    void prior() override;
    int recordCount() override;
    bool isEmpty() override;

    // Exact match on the leading fields of the active index; fewer values than fields match the
    // first row with those leading values. On a miss the cursor stays where it was.
    bool findKey(const QVariantList &values);
    // Whether findKey would find a row; the cursor stays and no row is read.
    bool hasKey(const QVariantList &values);
    // The first row in the current order whose fields (";"-separated) have the values.
    bool locate(const QString &fields, const QVariantList &values, LocateOptions options = {});

    using Bookmark = qint64;
    Bookmark bookmark() const;
    void gotoBookmark(Bookmark b);
    bool bookmarkValid(Bookmark b);

    void insert();
    void append() { insert(); }
    void edit();
    void post();
    void cancel();
    void deleteRecord();
    // Re-read: other programs' changes appear; a pending edit is saved first; the current row is
    // kept by its key (or its successor when it is gone).
    void refresh();
    // Delete every row (the table stays).
    void emptyTable();

    QVariant fieldValue(int index) const override;
    void setFieldValue(int index, const QVariant &v) override;
    bool modified() const { return !m_changed.isEmpty(); }
    void releaseSnapshot() override { endWalk(); }
    void endRead() override { endWalk(); }

    // Calculated fields follow the table's own; onCalcFields fills them (with setFieldValue) each
    // time a row is read. Add them while the table is closed.
    void addCalculatedField(const TFieldDef &def) { m_calcDefs << def; }
    std::function<void(TTable &)> onCalcFields;

    std::function<void(TTable &)> beforePost;
    std::function<void(TTable &)> afterPost;
    std::function<void(TTable &)> beforeDelete;
    std::function<void(TTable &)> afterDelete;
    std::function<void(TTable &)> onNewRecord;
    std::function<void(TTable &, const EDBEngineError &, DataAction &)> onPostError;
    std::function<void(TTable &, const EDBEngineError &, DataAction &)> onEditError;
    std::function<void(TTable &, const EDBEngineError &, DataAction &)> onDeleteError;

private:
    struct OrderTerm {
        QString column; // quoted, or "rowid"
        bool noCase = false;
        bool desc = false;
        int fieldIndex = -1; // -1 for the row id
        bool nullable = true;
    };
    struct FilterTerm {
        int fieldIndex;
        QString op;
        QVariant value; // as stored
    };
    struct Clause {
        QString sql;
        QVariantList binds;
    };
    using Stmt = TStoreStatement;
    enum class Dir { Forward, Backward };
    using ErrorEvent = std::function<void(TTable &, const EDBEngineError &, DataAction &)>;

    void finishClose();
    void checkBrowseMode(); // posts a pending edit or insert
    void checkBrowseModeIfActive();
    void checkWritable() const;
    void checkRequired(bool onlyChanged) const;
    const TIndexDef *activeIndex() const;
    void buildOrder();
    void reorder();
    void parseFilter();
    void dropStatements();
    Clause filterClause(int firstParam = 1) const; // the filter's values are parameters from firstParam on
    QString selectList() const;
    QString colExpr(const OrderTerm &t) const;
    QString orderBy(Dir dir, int fromTerm = 0) const;
    QVariantList currentOrderValues() const;
    QString neighbourSql(Dir dir, quint64 nullMask) const;
    Stmt &stmt(const QString &sql);
    Stmt &stmt(quint64 key, const std::function<QString()> &sql);
    bool fetchFrom(Stmt &s, const QVariantList &binds);
    Stmt &keyStatement(const QVariantList &values, bool wholeRow, QVariantList &keys);
    int countFrom(Stmt &s);
    bool fetchOne(const Clause &where, Dir dir);
    bool fetchNeighbour(Dir dir);
    QStringList neighbourArms(Dir dir, quint64 nullMask) const;
    QVariantList anchorValues(quint64 &nullMask) const;
    std::shared_ptr<Stmt> stmtPtr(quint64 key, const std::function<QString()> &sql);
    void bindFilter(Stmt &s, int firstParam);
    // The walk: the statements that yield the rows after the current one, in order, stepped in turn.
    bool walkable();
    bool walkFromEnd(Dir dir);
    bool walkOn(Dir dir);
    void startWalk(Dir dir, const QVector<std::shared_ptr<Stmt>> &arms, const QVariantList &anchor);
    void bindArm(Stmt &s);
    std::shared_ptr<Stmt> holdRead();
    bool stepWalk(std::shared_ptr<Stmt> pin = {}); // pin: a read already held, let go once a row is found
    void endWalk();
    bool fetchByRowId(qint64 rowid, bool filtered);
    void loadRow(Stmt &s, qint64 mark);
    bool movesInWalk(const QList<int> &cols);
    void decodeRow();
    void decodeFields(const QList<int> &cols);
    QVariant decodeField(int i) const;
    void calculate();
    void doPost();
    Stmt &writeStmt(bool insert, const QList<int> &cols);
    template <typename F>
    void withErrorEvent(const ErrorEvent &ev, F &&action);

    bool m_exclusive = false;
    bool m_holdsExclusive = false;
    bool m_readOnly = false;

    QString m_indexName;
    QString m_indexFieldNames;
    QVector<OrderTerm> m_order;
    QStringList m_keyFields; // the fields findKey matches
    bool m_keyNoCase = false;

    QString m_filterText;
    bool m_filtered = false;
    bool m_filterNoCase = false;
    QVector<FilterTerm> m_filterTerms;

    qint64 m_rowid = 0;
    QVector<QVariant> m_raw; // the current row as stored
    QVector<QVariant> m_buf; // the edit or insert buffer, as stored
    QSet<int> m_changed;
    QHash<QString, std::shared_ptr<Stmt>> m_stmts; // by their text
    QHash<quint64, std::shared_ptr<Stmt>> m_keyStmts; // the moves', by kind and empty anchor values
    struct Walk {
        Dir dir = Dir::Forward;
        QVector<std::shared_ptr<Stmt>> arms; // empty: no walk
        int arm = 0; // the one being stepped
        int bound = -1; // the last arm given its values
        QVariantList anchor; // the values of the row the walk started from
        qint64 rowid = 0; // the row it stands on
        qint64 mark = 0; // the database's write mark its rows are read under (0: none)
        qint64 written = 0; // the row it went on past after writing it (0: none)
    };
    Walk m_walk;
    int m_walkable = -1; // whether moves may leave their statements open; -1: not known yet
    QHash<quint64, QVector<std::shared_ptr<Stmt>>> m_walkStmts; // a walk's arms, by direction and empty anchor values
    QVector<bool> m_walkKey; // per stored field: whether changing it may move a row in a walk; empty: not known yet
    qint64 m_rowMark = 0; // the database's write mark the current row was read under (0: none)
    qint64 m_editMark = 0; // the same when the edit began
    QList<TFieldDef> m_calcDefs;
    int m_tableFields = 0; // the stored fields; calculated ones follow
    bool m_inCalc = false;
};

// A read-only SQL query. Its rows are walked, not held: a window of them stays in memory, so a
// result of a million rows costs no more memory than one of a few thousand. A result that fits in
// the window is read whole when opened and pins nothing in the database; a larger one keeps its
// statement (and the database's state as it was at the start) until it has been walked to its end,
// closed, or this program writes: then it lets go and runs again from where it was when more rows
// are needed. Moving back before the window runs the statement again.
// Table names may carry their extension ("Alarm.DB"); field names beginning with a digit are quoted.
class TQuery : public TDataSet {
public:
    explicit TQuery(TDatabase *db = nullptr, const QString &sql = {});
    ~TQuery() override;
    void setDatabase(TDatabase *db) { m_db = db; }
    void setSQL(const QString &sql) { m_sql = sql; }
    QString sql() const { return m_sql; }
    // Values for the statement's "?" placeholders, in order: what an operator chose reaches the
    // storage engine bound, never pasted into the text. Set before open.
    void setParams(const QVariantList &params) { m_params = params; }
    QString displayName() const override { return QStringLiteral("query"); }

    void open() override;
    void close() override;
    void first() override;
    void last() override;
    void next() override;
    void prior() override;
    int recordCount() override;
    bool isEmpty() override;

    QVariant fieldValue(int index) const override;
    void setFieldValue(int index, const QVariant &v) override;
    // The statement is let go of; the next row read runs it again and passes the rows already read.
    void releaseSnapshot() override;

    // The text as it is handed to the storage engine.
    static QString translate(const QString &sql);
    // Rows kept in memory at most, twice this.
    static constexpr int kWindow = 2048;

private:
    void restart();
    bool stepOne(); // appends the next row to the window; false at the end
    bool reach(qint64 pos); // steps until pos is in the window; false past the end
    void setPos(qint64 pos);
    TDatabase *m_db = nullptr;
    QString m_sql;
    QVariantList m_params;
    std::unique_ptr<TStoreStatement> m_stmt;
    QVector<bool> m_declared;
    QVector<QVector<QVariant>> m_rows; // the window
    qint64 m_base = 0; // the position of the window's first row
    bool m_done = false; // every row has been read
    bool m_released = false; // the statement must run again before the next row
    qint64 m_pos = -1;
};

// A table read straight through, forward only, in the table's order (primary index, then insertion
// order) by one statement: for copying a whole table, where a cursor's lookup per row would cost
// more than the row itself. It opens with whatever structure the table has in the file.
class TTableReader : public TTableBase {
public:
    explicit TTableReader(TDatabase *db = nullptr, const QString &tableName = {});
    ~TTableReader() override;

    void open() override; // on the first row
    void close() override;
    void first() override; // reads again from the first row
    void next() override;
    void last() override; // raises: forward only
    void prior() override; // raises: forward only
    int recordCount() override;

    // Salvaging a damaged table: reads in the order the rows lie in the file, from the first row
    // whose row id is above afterRowId, past any broken index. rowId() is the current row's id.
    void openAfterRowId(qint64 afterRowId);
    qint64 rowId() const { return m_rowId; }
    // The current value as the file holds it, before conversion to the field's kind: a value that
    // does not read as the kind its column declares reads as empty, but is still here.
    QVariant rawValue(int index) const { return m_rawRow.value(index); }

private:
    void start();
    void fetch();
    std::unique_ptr<TStoreStatement> m_query;
    QVector<QVariant> m_rawRow;
    qint64 m_rowId = 0;
    bool m_byRowId = false;
    qint64 m_afterRowId = 0;
};

// Rows appended by one prepared statement, without a cursor: for filling a table fast. Values are
// converted and checked as a table's post does, and a row that the table refuses raises the same
// error (key violation, required field). append() starts a row with every field empty.
class TTableAppender : public TTableBase {
public:
    explicit TTableAppender(TDatabase *db = nullptr, const QString &tableName = {});
    ~TTableAppender() override;
    void open() override;
    void close() override;
    void append();
    void post(); // the row is gone from the buffer afterwards, also when it is refused

    // No cursor: the moves do nothing.
    void first() override { }
    void last() override { }
    void next() override { }
    void prior() override { }
    int recordCount() override;

    QVariant fieldValue(int index) const override;
    void setFieldValue(int index, const QVariant &v) override;

private:
    QVector<QVariant> m_buf; // as stored
    std::unique_ptr<TStoreStatement> m_insert;
};
