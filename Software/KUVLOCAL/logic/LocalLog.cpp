#include "LocalLog.h"

#include "KuvClock.h"
#include "TxtFile.h"
#include "sysutils/SysUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

TLocalLog::TLocalLog(QObject *parent) : QObject(parent), m_file(std::make_unique<TTextFile>())
{
    m_file->SetTimeStamp(false);
    m_file->SetAutoLineFeed(false);
}

TLocalLog::~TLocalLog() = default;

void TLocalLog::SetDataDirectory(const QString &dir)
{
    m_dataDir = dir;
    m_file->SetFileOpen(false);
    m_file->SetFileName(QDir(dir).filePath(kFileName));
}

QString TLocalLog::FileName() const { return m_file->FileName(); }

bool TLocalLog::CopyOver(const QString &target)
{
    if (target.isEmpty())
        return false;
    const QString temp = target + QStringLiteral(".new");
    QFile::remove(temp);
    if (!QFile::copy(FileName(), temp))
        return false;
    QFile::remove(target);
    return QFile::rename(temp, target);
}

void TLocalLog::WriteLog(const QString &message)
{
    if (m_file->GetSize() > kMaxSize && CopyOver(QDir(m_dataDir).filePath(kOldCopy)))
        m_file->Clear();
    const QDateTime now = Now();
    Append(QLatin1Char('<') + DateToStr(now.date()) + QStringLiteral("><") + TimeToStr(now.time()) +
           QStringLiteral("><") + message + QLatin1Char('>'));
}

void TLocalLog::WritePlain(const QString &text) { Append(text); }

void TLocalLog::Append(const QString &line)
{
    // A log that cannot be written must not stop the field network: the line is dropped, and the
    // program hears of it once, and once more when the log takes lines again.
    const bool written = m_file->WriteLine(line);
    if (!written && !m_failing) {
        m_failing = true;
        if (OnWriteError)
            OnWriteError(m_file->LastError());
    } else if (written && m_failing) {
        m_failing = false;
        if (OnWriteWorks)
            OnWriteWorks();
    }
    if (OnLine)
        OnLine(line);
}

QString TLocalLog::RotateIfLarge()
{
    if (m_file->GetSize() <= kMaxSize)
        return QString();
    // The program folder of an installed program is often not ours to write: the old copy then
    // goes beside the log, so the log is still kept small.
    QString target;
    const QFileInfo folder(m_programFolder);
    if (!m_programFolder.isEmpty() && folder.isDir() && folder.isWritable() &&
        CopyOver(QDir(m_programFolder).filePath(kMachineOldCopy)))
        target = QDir(m_programFolder).filePath(kMachineOldCopy);
    else if (CopyOver(QDir(m_dataDir).filePath(kMachineOldCopy)))
        target = QDir(m_dataDir).filePath(kMachineOldCopy);
    if (target.isEmpty())
        return QString();
    m_file->Clear();
    return target;
}
