#pragma once
// KuvLocal's log "KUVLOCAL.LOG" in the data directory: "<date><time><message>" lines in the
// system's short date and long time formats, a few lines without them, and two rotations: at every
// write past 10,485,760 bytes the old copy "OLDLOCAL.LOG" in the data directory, and the NuDam
// machine's own look now and then with the old copy "kuvlocal.old" in the program folder, or in
// the data directory when the program folder cannot be written. File errors never stop the program.

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class TTextFile;

class TLocalLog : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kMaxSize = 10485760;
    static inline const QString kFileName = QStringLiteral("KUVLOCAL.LOG");
    static inline const QString kOldCopy = QStringLiteral("OLDLOCAL.LOG");
    static inline const QString kMachineOldCopy = QStringLiteral("kuvlocal.old");

    explicit TLocalLog(QObject *parent = nullptr);
    ~TLocalLog() override;

    void SetDataDirectory(const QString &dir);
    void SetProgramFolder(const QString &dir) { m_programFolder = dir; }
    QString FileName() const;

    // "<date><time><message>", after the rotation to OLDLOCAL.LOG.
    void WriteLog(const QString &message);
    // The text as it stands, with CR LF.
    void WritePlain(const QString &text);
    // The machine's rotation: "kuvlocal.old" in the program folder, else in the data directory.
    // Returns the path of the old copy, empty when nothing was rotated.
    QString RotateIfLarge();

    // Each line as written (the window's list and standard error may follow it).
    std::function<void(const QString &line)> OnLine;
    // A line that could not be written (the reason), and the first line written after that.
    std::function<void(const QString &error)> OnWriteError;
    std::function<void()> OnWriteWorks;

private:
    bool CopyOver(const QString &target);
    void Append(const QString &line);

    std::unique_ptr<TTextFile> m_file;
    bool m_failing = false;
    QString m_dataDir;
    QString m_programFolder;
};
