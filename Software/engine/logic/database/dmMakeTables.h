#pragma once
// The rebuild of the shared database after the schema (KuvSchema): it recreates every table in a work folder, copies
// the old rows into them field by field, repairs the 24-hour check table, keeps a backup and puts the new database in
// place of the old one. Nothing is lost without being said: a value that does not convert is counted and logged, a
// damaged table gives what can still be read, and the files of the data directory other than the database are left
// alone. No symbolic link in the place of one of its folders or files is followed.

#include "tablestore/TableDef.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <sys/types.h>

#include <functional>
#include <memory>

class TDatabase;
class TExistingTables;
class TTableAppender;
class TTableReader;

class TMakeTables {
public:
    TMakeTables();
    ~TMakeTables();
    TMakeTables(const TMakeTables &) = delete;
    TMakeTables &operator=(const TMakeTables &) = delete;

    // The directory whose database is rebuilt; kept with a trailing separator.
    void SetDataDirectory(const QString &directory);
    QString DataDirectory() const { return m_dataDir; }
    // The folders of the last run (set when it starts).
    QString WorkDirectory() const { return m_workDir; }
    QString BackupDirectory() const { return m_backupDir; }

    // Groups of tables whose rows are not copied. All off unless the operator sets them.
    bool ClearLogs = false;
    bool ClearActiveAlarms = false;
    bool ClearKuvLocal = false;
    // Off in the silent rebuild: errors are then only flagged and logged.
    bool ShowMessages = true;

    bool Running() const { return m_running; }
    bool ErrorReported() const { return m_errorReported; }
    int StepNumber() const { return m_step; }
    QString StepLine() const { return m_stepLine; }
    QString RecordLine() const { return m_recordLine; }

    // The whole rebuild of the data directory with the options above; true when it ran to its end.
    // The database is held exclusively from the first test to the end, so no other program
    // connects in between; when another program is connected nothing is changed.
    bool RebuildDatabase();

    // Wired by the engine to its message box and its diagnostic log; by default both go to the
    // process log, so nothing here ever waits for an operator.
    std::function<void(const QString &text)> ShowMessage;
    std::function<void(const QString &line)> LogLine; // receives "Rebuild DB: " + text
    // Called whenever the step line or the record line changes.
    std::function<void()> ProgressChanged;
    // Local time, for the backup folder's name.
    std::function<QDateTime()> Now;
    // Renames a file, replacing the target at once; false on failure. Puts the new database in place.
    std::function<bool(const QString &from, const QString &to)> RenameFile;
    // The user the rebuild runs as; it refuses a database that belongs to another user.
    std::function<uid_t()> CurrentUser;
    // How many backup folders are kept (the newest); by default the platform configuration's.
    std::function<int()> KeepBackups;

    // Removes the oldest backup folders of the data directory beyond the KeepBackups newest; a
    // successful rebuild does this itself.
    void PruneBackups();

    TExistingTables &ExistingTables() { return *m_existing; }

    // Every this many rows the record line is renewed and the work is committed.
    static constexpr int ProgressRows = 1000;
    static constexpr int BatchRows = 20000;
    // The indexes of a big logbook are kept in memory while it is copied.
    static constexpr int WorkCacheKiB = 32768;

private:
    struct CopyCount;

    bool RunSteps();
    bool CheckOwner();
    bool LockDataDirectory();
    bool TestExclusiveOpen();
    bool CheckDirectories();
    QStringList BackupFolders() const;
    void RemoveUnfinishedBackups();
    bool BackUp();
    void PrepareWorkFolder();
    bool CreateTables();
    void CopyTable(const TTableDef &def);
    void CopyRecords(TTableReader &oldTable, TTableAppender &newTable, const TTableDef &def, bool damaged);
    void CopyRow(TTableReader &oldTable, TTableAppender &newTable, const QList<std::pair<int, int>> &feeds,
                 const QSet<int> &identity, CopyCount &count);
    void SalvageRecords(TTableReader &oldTable, const std::function<void()> &copyFromHere, CopyCount &count);
    void LogCount(const QString &fileName, const CopyCount &count);
    void ReportLosses();
    bool ClearedByOptions(const QString &tableName) const;
    bool RepairStat24u();
    bool Transfer();
    bool ReplaceDatabase(QString &failure);
    void RemoveOwnLeftovers(bool succeeded);
    void CloseAll();

    void SetStepLine(const QString &text);
    void SetRecordLine(const QString &text);
    void Report(const QString &text);
    void Log(const QString &text);

    std::unique_ptr<TExistingTables> m_existing;
    std::unique_ptr<TDatabase> m_workDb;
    QString m_dataDir;
    QString m_workDir;
    QString m_backupDir;
    bool m_running = false;
    bool m_errorReported = false;
    int m_step = 0;
    QString m_stepLine;
    QString m_recordLine;
    QStringList m_losses; // tables that lost values in this run
    bool m_backupMade = false; // the backup folder is this run's own
};
