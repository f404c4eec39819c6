#include "dmMakeTables.h"

#include "KuvSchema.h"
#include "KuvTables.h"

#include "BuiltinRows.h"
#include "TaalSeed.h"

#include "dmExistingTables.h"
#include "tablestore/TableStore.h"

#include "settings/KuvFiles.h"
#include "settings/PlatformConfig.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <limits>

#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace {

const QString kStepPrefix = QStringLiteral("Rebuild DB: ");
const QString kNotOpened =
    QStringLiteral("The database could not be opened\rplease close all applications before rebuilding the database");
// Lies in a backup folder while the rebuild that makes it runs: a folder that still holds it at the
// next rebuild belongs to a rebuild that was killed, and goes.
const QString kUnfinished = QStringLiteral(".rebuild-unfinished");
const QRegularExpression kBackupName(QStringLiteral("^backup_\\d{8}-\\d{6}$"));

// The tables that each option leaves empty.
const QStringList kLogTables{Tbl::Logboek::Table, Tbl::MailLog::Table};
const QStringList kActiveAlarmTables{Tbl::Statopr::Table, Tbl::statalrm::Table, Tbl::Statlok::Table,
                                     Tbl::Statcomm::Table, Tbl::Meld_Buf::Table};
const QStringList kKuvLocalTables{Tbl::ND_Mod::Table, Tbl::ND_Input::Table};

// The programs' logs and settings, which the backup keeps with the database.
bool IsLogOrSettings(const QString &fileName)
{
    return fileName.endsWith(QLatin1String(".log"), Qt::CaseInsensitive) ||
        fileName.endsWith(QLatin1String(".ini"), Qt::CaseInsensitive);
}

QStringList LogAndSettingsFiles(const QString &dir)
{
    QStringList out;
    const QStringList names = QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString &n : names)
        if (IsLogOrSettings(n))
            out << n;
    return out;
}

std::filesystem::path FsPath(const QString &p) { return std::filesystem::path(QFile::encodeName(p).toStdString()); }

QString ErrnoText() { return QString::fromLocal8Bit(std::strerror(errno)); }

bool RenameReplacing(const QString &from, const QString &to)
{
    std::error_code ec;
    std::filesystem::rename(FsPath(from), FsPath(to), ec);
    return !ec;
}

// Copies through a new file beside the target and renames it over the target, so the target is
// either the old file or the whole new one, also when the disk runs full. Neither end is reached
// through a symbolic link. On failure *why says what went wrong.
bool CopyReplacing(const QString &from, const QString &to, QString *why)
{
    const QString tmp = to + QStringLiteral(".copying");
    ::unlink(QFile::encodeName(tmp).constData());
    const int in = KuvFiles::Open(from, O_RDONLY);
    if (in < 0) {
        *why = errno == ELOOP ? KuvFiles::LinkRefused(from) : from + QStringLiteral(": ") + ErrnoText();
        return false;
    }
    const int out = KuvFiles::Open(tmp, O_WRONLY | O_CREAT | O_EXCL);
    if (out < 0) {
        *why = tmp + QStringLiteral(": ") + ErrnoText();
        ::close(in);
        return false;
    }
    bool ok = true;
    char buf[1 << 16];
    for (;;) {
        const ssize_t n = ::read(in, buf, sizeof buf);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        for (ssize_t done = 0; ok && done < n;) {
            const ssize_t w = ::write(out, buf + done, size_t(n - done));
            if (w < 0 && errno != EINTR)
                ok = false;
            done += w > 0 ? w : 0;
        }
        if (!ok)
            break;
    }
    if (ok && ::fsync(out) != 0)
        ok = false;
    if (!ok)
        *why = to + QStringLiteral(": ") + ErrnoText();
    ::close(in);
    ::close(out);
    if (ok && !RenameReplacing(tmp, to)) {
        *why = to + QStringLiteral(": ") + ErrnoText();
        ok = false;
    }
    if (!ok)
        ::unlink(QFile::encodeName(tmp).constData());
    return ok;
}

// Renames reach the disk only with their directory.
void SyncDirectory(const QString &dir)
{
    const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Removes a folder with what it holds; a link inside is removed, never followed.
void RemoveTree(const QString &dir)
{
    std::error_code ec;
    std::filesystem::remove_all(FsPath(dir), ec);
}

// The files of a folder, never what a link inside points to.
void RemoveFilesIn(const QString &dir)
{
    QDir d(dir);
    for (const QString &f : d.entryList(QDir::Files | QDir::Hidden | QDir::System))
        ::unlink(QFile::encodeName(d.filePath(f)).constData());
}

bool IsRealFolder(const QString &path)
{
    struct stat st = {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsRowError(const EDBEngineError &e)
{
    switch (e.errorCode()) {
    case DbErr::keyViolation:
    case DbErr::requiredField:
    case DbErr::minValue:
    case DbErr::maxValue:
    case DbErr::badValue: return true;
    default: return false; // the store itself failed (a full disk): the copy cannot go on
    }
}

bool InGroup(const QStringList &group, const QString &tableName)
{
    const QString base = tableBaseName(tableName);
    for (const QString &t : group)
        if (tableBaseName(t).compare(base, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString DirWithSeparator(const QString &dir)
{
    if (dir.isEmpty() || dir.endsWith(QLatin1Char('/')))
        return dir;
    return dir + QLatin1Char('/');
}

bool ContainsAll(const QStringList &fields, const QStringList &wanted)
{
    for (const QString &w : wanted)
        if (!fields.contains(w, Qt::CaseInsensitive))
            return false;
    return true;
}

// The fields whose loss would make a row another row or no row: the key fields of the primary
// index and of the unique indexes that identify a row by themselves (one that holds the primary
// key is unique through that), the automatic number, and the required fields.
QSet<int> IdentityFields(const TTableAppender &table)
{
    QSet<int> out;
    const TTableDef def = table.def();
    for (int i = 0; i < def.fields.size(); ++i)
        if (def.fields[i].kind == FieldKind::AutoInc || def.fields[i].required)
            out << i;
    const TIndexDef *primary = def.primaryIndex();
    for (const TIndexDef &index : def.indexes) {
        if (!index.primary && !index.unique)
            continue;
        if (!index.primary && primary && ContainsAll(index.fields, primary->fields))
            continue;
        for (const QString &name : index.fields)
            for (int i = 0; i < def.fields.size(); ++i)
                if (def.fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
                    out << i;
    }
    return out;
}

// A failure to read the old table (a damaged file), as opposed to one writing the new.
struct ReadFailure {
    QString message;
};

template <typename F>
void Reading(F &&read)
{
    try {
        read();
    } catch (const EDBEngineError &e) {
        throw ReadFailure{e.message()};
    }
}

} // namespace

// What became of one table's rows.
struct TMakeTables::CopyCount {
    int copied = 0;
    int dropped = 0; // refused by the new table: a key that is already there
    int droppedBlank = 0; // a key or required field whose value did not convert
    QMap<QString, int> blanked; // field -> values that did not convert and were left empty
    QStringList unreadable; // row id ranges of a damaged table that could not be read
};

TMakeTables::TMakeTables() : m_existing(std::make_unique<TExistingTables>()), m_workDb(std::make_unique<TDatabase>())
{
    ShowMessage = [](const QString &text) { qWarning().noquote() << text; };
    LogLine = [](const QString &line) { qInfo().noquote() << line; };
    Now = [] { return QDateTime::currentDateTime(); };
    RenameFile = RenameReplacing;
    CurrentUser = [] { return ::geteuid(); };
    KeepBackups = [] {
        return PlatformConfig().ReadInteger(QString::fromLatin1(PlatformConfig::kFiles),
                                            QString::fromLatin1(PlatformConfig::kFilesKeepBackups),
                                            PlatformConfig::kDefaultKeepBackups);
    };
}

TMakeTables::~TMakeTables() { CloseAll(); }

void TMakeTables::SetDataDirectory(const QString &directory) { m_dataDir = DirWithSeparator(directory); }

void TMakeTables::Log(const QString &text)
{
    if (LogLine)
        LogLine(kStepPrefix + text);
}

void TMakeTables::SetStepLine(const QString &text)
{
    m_stepLine = text;
    Log(text);
    if (ProgressChanged)
        ProgressChanged();
}

void TMakeTables::SetRecordLine(const QString &text)
{
    m_recordLine = text;
    if (ProgressChanged)
        ProgressChanged();
}

void TMakeTables::Report(const QString &text)
{
    m_errorReported = true;
    // In the silent rebuild the log is the only place that tells what went wrong.
    Log(QString(text).replace(QLatin1Char('\r'), QLatin1Char(' ')));
    if (ShowMessages && ShowMessage)
        ShowMessage(text);
}

bool TMakeTables::RebuildDatabase()
{
    m_step = 0;
    m_errorReported = false;
    m_stepLine.clear();
    m_recordLine.clear();
    m_losses.clear();
    m_backupMade = false;
    m_running = true;
    m_workDir = m_dataDir + QStringLiteral("temp_db/");
    m_backupDir =
        m_dataDir + QStringLiteral("backup_") + Now().toString(QStringLiteral("yyyyMMdd-HHmmss")) + QLatin1Char('/');
    if (ProgressChanged)
        ProgressChanged();
    bool ok = false;
    try {
        ok = RunSteps();
    } catch (...) {
        CloseAll();
        RemoveOwnLeftovers(false);
        m_running = false;
        throw;
    }
    CloseAll();
    RemoveOwnLeftovers(ok);
    m_running = false;
    return ok;
}

bool TMakeTables::RunSteps()
{
    if (!CheckOwner() || !TestExclusiveOpen() || !CheckDirectories() || !BackUp())
        return false;
    SetStepLine(QStringLiteral("Deleting old index files")); // the store keeps its indexes inside its file
    PrepareWorkFolder();
    if (!CreateTables() || !RepairStat24u() || !Transfer())
        return false;
    ReportLosses();
    PruneBackups();
    SetStepLine(QStringLiteral("Database has been rebuilt"));
    return true;
}

void TMakeTables::CloseAll()
{
    try {
        m_existing->tblOud.close();
    } catch (...) {
        // Closing only lets go of the old file; the database below is closed either way.
    }
    m_existing->dbOud.close();
    m_workDb->close();
}

// A disk must not stay full because of a rebuild: one that fails takes its work files and its
// backup with it (the data directory still holds the old database then). One that succeeds
// leaves its backup and an empty work folder.
void TMakeTables::RemoveOwnLeftovers(bool succeeded)
{
    if (IsRealFolder(m_workDir.chopped(1)))
        RemoveFilesIn(m_workDir);
    if (!m_backupMade)
        return;
    if (succeeded)
        ::unlink(QFile::encodeName(m_backupDir + kUnfinished).constData());
    else
        RemoveTree(m_backupDir);
}

// Run by another user than the database's owner (root), the rebuild would leave a database and
// work files that the programs can no longer write.
bool TMakeTables::CheckOwner()
{
    const QString db = TDatabase::fileNameIn(m_dataDir);
    struct stat st = {};
    if (::lstat(QFile::encodeName(db).constData(), &st) != 0 &&
        ::lstat(QFile::encodeName(m_dataDir).constData(), &st) != 0)
        return true; // nothing there yet: whoever makes it owns it
    if (st.st_uid == CurrentUser())
        return true;
    Report(QStringLiteral("The database in %1 belongs to user %2; the rebuild runs as user %3 and is refused, "
                          "so that the programs can still write their files. Rebuild it as the database's owner.")
               .arg(QDir::toNativeSeparators(m_dataDir))
               .arg(st.st_uid)
               .arg(CurrentUser()));
    return false;
}

bool TMakeTables::LockDataDirectory()
{
    TDatabase &db = m_existing->dbOud;
    try {
        db.setDirectory(m_dataDir);
        db.open(true);
        return true;
    } catch (const EDBEngineError &e) {
        Log(e.message());
        Report(kNotOpened);
        return false;
    }
}

// Held from here to the end: while another program is connected, nothing is changed.
bool TMakeTables::TestExclusiveOpen()
{
    if (m_dataDir.isEmpty()) {
        Report(kNotOpened);
        return false;
    }
    if (!QFileInfo(m_dataDir).isDir())
        return true; // a new installation: locked as soon as the directory is made
    return LockDataDirectory();
}

bool TMakeTables::CheckDirectories()
{
    SetStepLine(QStringLiteral("checking directories"));
    QString why;
    if (!QFileInfo(m_dataDir).isDir() && !KuvFiles::MakeFolder(m_dataDir, &why)) {
        Report(why);
        return false;
    }
    if (!m_existing->dbOud.isOpen() && !LockDataDirectory())
        return false;
    RemoveUnfinishedBackups();
    // A folder of this second's name that an earlier, finished run made is that run's, and stays.
    const bool backupExisted = IsRealFolder(m_backupDir.chopped(1)) && !QFileInfo::exists(m_backupDir + kUnfinished);
    if (!KuvFiles::MakeFolder(m_backupDir, &why) && KuvFiles::IsLink(m_backupDir.chopped(1))) {
        Report(why);
        return false;
    }
    if (!backupExisted) {
        m_backupMade = true;
        const int fd = KuvFiles::Open(m_backupDir + kUnfinished, O_WRONLY | O_CREAT);
        if (fd >= 0)
            ::close(fd);
    }
    // Any other failure to make a folder shows in the step that needs it.
    if (!KuvFiles::MakeFolder(m_workDir, &why) && KuvFiles::IsLink(m_workDir.chopped(1))) {
        Report(why);
        return false;
    }
    return true;
}

QStringList TMakeTables::BackupFolders() const
{
    QStringList out;
    const QStringList names =
        QDir(m_dataDir).entryList({QStringLiteral("backup_*")}, QDir::Dirs | QDir::NoSymLinks, QDir::Name);
    for (const QString &n : names)
        if (kBackupName.match(n).hasMatch())
            out << n;
    return out;
}

void TMakeTables::RemoveUnfinishedBackups()
{
    for (const QString &n : BackupFolders()) {
        const QString dir = m_dataDir + n + QLatin1Char('/');
        if (QFileInfo::exists(dir + kUnfinished) && dir != m_backupDir) {
            Log(QStringLiteral("removing the backup of an unfinished rebuild: ") + n);
            RemoveTree(dir);
        }
    }
}

// Keeps the newest backups (by their names, which are their times).
void TMakeTables::PruneBackups()
{
    const int keep = std::max(1, KeepBackups());
    QStringList names = BackupFolders();
    for (qsizetype i = 0; i + keep < names.size(); ++i) {
        Log(QStringLiteral("removing old backup ") + names[i]);
        RemoveTree(m_dataDir + names[i]);
    }
}

bool TMakeTables::BackUp()
{
    SetStepLine(QStringLiteral("Backing up current database"));
    // Closing the file folds the journal into it, so the copy is the whole database; the lock
    // stays, so nobody writes in between.
    m_existing->dbOud.releaseFile();
    QStringList files;
    const QString dbName = QFileInfo(TDatabase::fileNameIn(m_dataDir)).fileName();
    for (const QString &suffix : {QString(), QStringLiteral("-wal")})
        if (QFileInfo::exists(m_dataDir + dbName + suffix))
            files << dbName + suffix;
    for (const QString &f : LogAndSettingsFiles(m_dataDir)) {
        if (KuvFiles::IsLink(m_dataDir + f))
            Log(KuvFiles::LinkRefused(m_dataDir + f) + QStringLiteral("; not backed up"));
        else
            files << f;
    }
    for (const QString &f : files) {
        QString why;
        if (!CopyReplacing(m_dataDir + f, m_backupDir + f, &why)) {
            Log(QStringLiteral("cannot copy ") + f + QStringLiteral(": ") + why);
            Report(QStringLiteral("Error while backing-up the current database"));
            return false;
        }
    }
    return true;
}

void TMakeTables::PrepareWorkFolder()
{
    SetStepLine(QStringLiteral("Creating database in temporary directory"));
    // Only the database is rebuilt here; the programs' logs and settings stay where they are, so
    // whatever other programs write to them meanwhile is kept.
    RemoveFilesIn(m_workDir);
}

bool TMakeTables::CreateTables()
{
    QString lastFile;
    try {
        m_step = 11;
        m_workDb->setDirectory(m_workDir);
        m_workDb->setCacheSize(WorkCacheKiB);
        m_workDb->open(true);
        for (const TTableDef &def : TKuvSchema::Definitions()) {
            m_step = 12;
            const QString fileName = TKuvSchema::FileName(def.name);
            m_step = 13;
            m_workDb->createTable(def);
            m_step = 15;
            if (!m_workDb->tableExists(def.name))
                continue;
            lastFile = fileName;
            SetStepLine(QStringLiteral("Processing table: ") + fileName);
            m_step = 17;
            CopyTable(def);
            m_step = 18;
        }
        // A new database (or one whose texts were never filled) gets the words of every text
        // number; texts an installation already has are kept.
        SeedTaal(*m_workDb);
        // Every program's login falls back to the anonymous operator; without the row each
        // fallback is a refused login.
        TTableOf<Tbl::Operator> operators(m_workDb.get());
        BuiltinRows::WriteAnonymousOperator(operators);
        // The system alarms' location exists from the first moment, so that no program that opens
        // the database before the engine's first start takes those alarms for orphans.
        TTableOf<Tbl::Lokatie> locations(m_workDb.get());
        BuiltinRows::WriteSystemLocation(locations);
        TTableOf<Tbl::dde> openInterface(m_workDb.get());
        BuiltinRows::WriteOpenInterfaceSettings(openInterface);
        // A new site can give its servicemen a pager from the first moment; a database that has
        // reporters keeps its own.
        TTableOf<Tbl::REPORTER> reporters(m_workDb.get());
        TTableOf<Tbl::REPVELD> reporterFields(m_workDb.get());
        BuiltinRows::WriteShippedReporters(reporters, reporterFields);
        return true;
    } catch (const std::exception &e) {
        m_workDb->rollback();
        m_existing->dbOud.rollback();
        SetStepLine(QStringLiteral("Error (%1)(%2)").arg(m_step).arg(lastFile));
        Log(QString::fromStdString(e.what()));
        Report(QStringLiteral("An error has occorred while rebuilding the database (%1)").arg(m_step));
        return false;
    }
}

bool TMakeTables::ClearedByOptions(const QString &tableName) const
{
    return (ClearLogs && InGroup(kLogTables, tableName)) ||
        (ClearActiveAlarms && InGroup(kActiveAlarmTables, tableName)) ||
        (ClearKuvLocal && InGroup(kKuvLocalTables, tableName));
}

void TMakeTables::CopyTable(const TTableDef &def)
{
    m_step = 20;
    TDatabase &oldDb = m_existing->dbOud;
    if (ClearedByOptions(def.name) || !oldDb.tableExists(def.name))
        return;
    const QString fileName = TKuvSchema::FileName(def.name);
    // The work database is held exclusively, and with it the new table.
    TTableAppender newTable(m_workDb.get(), def.name);
    TTableReader &oldTable = m_existing->tblOud;
    bool damaged = false;
    try {
        m_step = 21;
        newTable.open();
        m_step = 22;
        oldTable.close();
        oldTable.setTableName(oldDb.storedTableName(def.name));
        m_step = 23;
        try {
            oldTable.open();
        } catch (const EDBEngineError &e) {
            // Its first rows may lie in a damaged part of the file; what can be read is read.
            Log(fileName + QStringLiteral(": ") + e.message());
            oldTable.openAfterRowId(std::numeric_limits<qint64>::min());
            damaged = true;
        }
    } catch (const EDBEngineError &e) {
        m_step = 24;
        Log(QString::fromUtf8(e.what()));
        Report(QStringLiteral("table: ") + m_workDir + fileName + QStringLiteral(" cannot be opened"));
        try {
            oldTable.close();
        } catch (...) {
            // Its failure is reported above; closing only lets go of the old file.
        }
        return;
    }
    m_step = 25;
    bool hasAutoInc = false;
    for (const TFieldDef &f : newTable.def().fields)
        hasAutoInc = hasAutoInc || f.kind == FieldKind::AutoInc;
    m_step = 26;
    if (hasAutoInc) {
        // Copied rows keep their numbers; the store numbers later rows above the highest kept one.
        m_step = 27;
        newTable.setAutoIncWritable(true);
        CopyRecords(oldTable, newTable, def, damaged);
        m_step = 28;
        newTable.setAutoIncWritable(false);
    } else {
        m_step = 29;
        CopyRecords(oldTable, newTable, def, damaged);
    }
    m_step = 30;
    SetRecordLine(QString());
    m_step = 31;
    // Every row is posted by now; closing only lets go of the files.
    try {
        newTable.close();
    } catch (...) {
        // See above.
    }
    m_step = 32;
    try {
        oldTable.close();
    } catch (...) {
        // See above.
    }
}

// One old row into the new table. A value is taken as the old file holds it, so that a column
// declared with another kind than it holds (an integer in a date column) still comes through; only
// when that does not convert is the value as the old column's kind tried. A value that converts in
// neither way leaves its field empty and is counted; when that field is a key or required field
// the row is dropped instead, since it would become another row or none.
void TMakeTables::CopyRow(TTableReader &oldTable, TTableAppender &newTable, const QList<std::pair<int, int>> &feeds,
                          const QSet<int> &identity, CopyCount &count)
{
    newTable.append();
    QList<int> blanked;
    for (const auto &[to, from] : feeds) {
        const QVariant raw = oldTable.rawValue(from);
        if (!raw.isValid() || raw.isNull())
            continue;
        try {
            newTable.field(to).setValue(raw);
            continue;
        } catch (const EDBEngineError &) {
            // Not as stored: try it as the old column's kind below.
        }
        const QVariant typed = oldTable.field(from).value();
        try {
            if (typed.isValid()) {
                newTable.field(to).setValue(typed);
                continue;
            }
        } catch (const EDBEngineError &) {
            // Neither way: the field stays empty and is counted below.
        }
        blanked << to;
    }
    for (int f : blanked) {
        if (identity.contains(f)) {
            ++count.droppedBlank;
            ++count.blanked[newTable.fieldDef(f).name];
            return;
        }
    }
    try {
        newTable.post();
        ++count.copied;
        for (int f : blanked)
            ++count.blanked[newTable.fieldDef(f).name];
    } catch (const EDBEngineError &e) {
        if (!IsRowError(e))
            throw;
        ++count.dropped;
    }
}

void TMakeTables::CopyRecords(TTableReader &oldTable, TTableAppender &newTable, const TTableDef &def, bool damaged)
{
    const QString fileName = TKuvSchema::FileName(def.name);
    // Which old field feeds each new field, by name; a field the old table lacks stays empty.
    QList<std::pair<int, int>> feeds;
    for (int i = 0; i < newTable.fieldCount(); ++i) {
        const int from = oldTable.fieldIndex(newTable.fieldDef(i).name);
        if (from >= 0)
            feeds.append({i, from});
    }
    const QSet<int> identity = IdentityFields(newTable);
    TDatabase &oldDb = m_existing->dbOud;
    CopyCount count;
    int seen = 0;
    int inBatch = 0;
    auto copyFromHere = [&] {
        for (; !oldTable.eof(); Reading([&] { oldTable.next(); })) {
            if (seen++ % ProgressRows == 0)
                SetRecordLine(QStringLiteral("Appending record: %1").arg(count.copied));
            CopyRow(oldTable, newTable, feeds, identity, count);
            if (++inBatch >= BatchRows) {
                m_workDb->commit();
                m_workDb->beginTransaction();
                inBatch = 0;
            }
        }
    };
    // Batches: one sync per batch instead of one per row.
    oldDb.beginTransaction();
    m_workDb->beginTransaction();
    if (!damaged) {
        try {
            copyFromHere();
        } catch (const ReadFailure &failure) {
            Log(fileName + QStringLiteral(": ") + failure.message);
            damaged = true;
        }
    }
    if (damaged) {
        // Read again in the order the rows lie in the file, stepping over the parts that cannot be
        // read; the rows copied so far are copied again that way.
        newTable.close();
        m_workDb->dropTable(def.name);
        m_workDb->createTable(def);
        newTable.open();
        count = CopyCount();
        SalvageRecords(oldTable, copyFromHere, count);
    }
    m_workDb->commit();
    try {
        oldDb.commit(); // only read: a damaged file may have ended the transaction itself
    } catch (const EDBEngineError &) {
        oldDb.rollback();
    }
    LogCount(fileName, count);
    if (damaged) {
        const QString lost = count.unreadable.isEmpty()
            ? QStringLiteral("no records were lost")
            : QStringLiteral("the records with row ids %1 could not be read")
                  .arg(count.unreadable.join(QStringLiteral(", ")));
        Report(QStringLiteral("Table %1 is damaged: %2 records were copied and %3; the old table is kept in %4")
                   .arg(fileName)
                   .arg(count.copied)
                   .arg(lost, QDir::toNativeSeparators(m_backupDir)));
    }
}

// Reads from the first row on by row id; where the file cannot be read, looks for the first row id
// past the damage from which reading works again (doubling the step, then halving back), and goes
// on there. The row ids in between are noted as lost.
void TMakeTables::SalvageRecords(TTableReader &oldTable, const std::function<void()> &copyFromHere, CopyCount &count)
{
    constexpr qint64 kFirst = std::numeric_limits<qint64>::min();
    constexpr qint64 kLast = std::numeric_limits<qint64>::max();
    auto readsFrom = [&](qint64 after) {
        try {
            oldTable.openAfterRowId(after);
            return true;
        } catch (const EDBEngineError &) {
            return false;
        }
    };
    qint64 after = kFirst;
    bool opened = readsFrom(after);
    for (;;) {
        if (opened) {
            try {
                copyFromHere();
                return;
            } catch (const ReadFailure &) {
                after = std::max(after, oldTable.rowId());
            }
        }
        qint64 bad = after;
        qint64 good = kLast;
        for (qint64 step = 1; step > 0 && bad <= kLast - step; step *= 2) {
            if (readsFrom(bad + step)) {
                good = bad + step;
                break;
            }
            bad += step;
        }
        while (good - bad > 1) {
            const qint64 mid = bad + (good - bad) / 2;
            if (readsFrom(mid))
                good = mid;
            else
                bad = mid;
        }
        const bool rest = good != kLast && readsFrom(good);
        const qint64 firstLost = after == kFirst ? 1 : after + 1;
        if (!rest) {
            count.unreadable << QStringLiteral("from %1 on").arg(firstLost);
            return;
        }
        if (oldTable.eof()) {
            count.unreadable << QStringLiteral("from %1 on").arg(firstLost);
            return;
        }
        count.unreadable << QStringLiteral("%1 to %2").arg(firstLost).arg(oldTable.rowId() - 1);
        after = good;
        opened = true;
    }
}

void TMakeTables::LogCount(const QString &fileName, const CopyCount &count)
{
    Log(QStringLiteral("%1: %2 records copied, %3 dropped")
            .arg(fileName)
            .arg(count.copied)
            .arg(count.dropped + count.droppedBlank));
    if (count.droppedBlank > 0)
        Log(QStringLiteral("%1: %2 records dropped because a key or required field could not be converted")
                .arg(fileName)
                .arg(count.droppedBlank));
    for (auto it = count.blanked.begin(); it != count.blanked.end(); ++it)
        Log(QStringLiteral("%1: %2 values of field %3 could not be converted and were lost")
                .arg(fileName)
                .arg(it.value())
                .arg(it.key()));
    if (!count.blanked.isEmpty())
        m_losses << fileName;
}

void TMakeTables::ReportLosses()
{
    if (m_losses.isEmpty())
        return;
    Report(QStringLiteral("Values that could not be converted were lost in: %1 (the log names the fields; the old "
                          "tables are kept in %2)")
               .arg(m_losses.join(QStringLiteral(", ")), QDir::toNativeSeparators(m_backupDir)));
}

bool TMakeTables::RepairStat24u()
{
    try {
        TTableOf<Tbl::Alarm> alarm(m_workDb.get());
        alarm.setIndexFieldNames({Tbl::Alarm::Lokatiecode, Tbl::Alarm::Alarmcode});
        alarm.open();
        TTableOf<Tbl::Stat24u> check(m_workDb.get());
        check.setIndexFieldNames({Tbl::Stat24u::Lokatiecode, Tbl::Stat24u::AlarmCode});
        check.open();
        m_workDb->beginTransaction();
        check.first();
        while (!check.eof()) {
            const bool keep =
                alarm.findKey({check.value(Tbl::Stat24u::Lokatiecode), check.value(Tbl::Stat24u::AlarmCode)}) &&
                alarm.fieldByName(Tbl::Alarm::AlarmType).asInteger() == 3;
            if (keep)
                check.next();
            else
                check.deleteRecord(); // moves on to the following row
        }
        for (alarm.first(); !alarm.eof(); alarm.next()) {
            if (alarm.fieldByName(Tbl::Alarm::AlarmType).asInteger() != 3)
                continue;
            const QVariant lokatie = alarm.value(Tbl::Alarm::Lokatiecode);
            const QVariant code = alarm.value(Tbl::Alarm::Alarmcode);
            if (check.findKey({lokatie, code}))
                continue;
            check.insert();
            check.setValue(Tbl::Stat24u::Lokatiecode, lokatie);
            check.setValue(Tbl::Stat24u::AlarmCode, code);
            check.setValue(Tbl::Stat24u::Ok24uur, true);
            check.post();
        }
        m_workDb->commit();
        return true;
    } catch (const std::exception &e) {
        m_workDb->rollback();
        Log(QString::fromStdString(e.what()));
        Report(QStringLiteral("Error while repairing the 24-hour check; the database has not been changed"));
        return false;
    }
}

bool TMakeTables::Transfer()
{
    SetStepLine(QStringLiteral("Transferring result files to Data directory"));
    QString failure;
    if (ReplaceDatabase(failure))
        return true;
    Report(failure);
    return false;
}

// Only the database's own file is replaced; every other file of the data directory stays. One
// rename puts the new file over the old one, so at every moment one whole database is in place:
// when the rename fails, the old database simply stays. The new file takes the old one's owner
// and mode, so every program that could use the old database can use the new one.
bool TMakeTables::ReplaceDatabase(QString &failure)
{
    // Both closed, so each journal is folded into its file; the data directory stays locked.
    m_workDb->close();
    try {
        m_existing->tblOud.close();
    } catch (...) {
        // Closing only lets go of the old file; the database below is closed either way.
    }
    m_existing->dbOud.releaseFile();

    const QString dbName = QFileInfo(TDatabase::fileNameIn(m_dataDir)).fileName();
    const QString kept = QStringLiteral("Error while transferring the rebuilt database to the data directory; "
                                        "the old database has been kept");
    // A journal left beside either file would be read into the other database.
    for (const QString &dir : {m_workDir, m_dataDir}) {
        const QString journal = dir + dbName + QStringLiteral("-wal");
        if (QFileInfo(journal).size() > 0) {
            failure = kept + QStringLiteral(" (unwritten journal ") + journal + QLatin1Char(')');
            return false;
        }
        ::unlink(QFile::encodeName(journal).constData());
        ::unlink(QFile::encodeName(dir + dbName + QStringLiteral("-shm")).constData());
    }
    struct stat old = {};
    if (::lstat(QFile::encodeName(m_dataDir + dbName).constData(), &old) == 0) {
        const QByteArray fresh = QFile::encodeName(m_workDir + dbName);
        if ((old.st_uid != ::geteuid() || old.st_gid != ::getegid()) &&
            ::lchown(fresh.constData(), old.st_uid, old.st_gid) != 0) {
            failure = kept + QStringLiteral(" (cannot give the new file the old one's owner: ") + ErrnoText() +
                QLatin1Char(')');
            return false;
        }
        ::chmod(fresh.constData(), old.st_mode & 07777);
    }
    if (!RenameFile(m_workDir + dbName, m_dataDir + dbName)) {
        failure = kept;
        return false;
    }
    SyncDirectory(m_dataDir);
    return true;
}
