#include "ExportFile.h"

#include "text/Win1252.h"

#include <cerrno>
#include <cstring>

#include <unistd.h>

TExportFile::TExportFile(const QString &fileName) : m_file(fileName) { }

bool TExportFile::Open()
{
    m_written = 0;
    if (m_file.open(QIODevice::WriteOnly))
        return true;
    m_error = m_file.errorString();
    return false;
}

void TExportFile::WriteLine(const QString &line) { Write(ToWin1252(line) + QByteArrayLiteral("\r\n")); }

void TExportFile::Write(const QByteArray &bytes)
{
    // A failed write is kept by the file and reported at Commit.
    if (m_file.write(bytes) == bytes.size())
        m_written += bytes.size();
}

QString TExportFile::NotWhole()
{
    if (m_file.error() != QFileDevice::NoError || !m_file.flush())
        return m_file.errorString();
    if (::fsync(m_file.handle()) != 0) {
        const int error = errno;
        return QStringLiteral("%1: %2").arg(m_file.fileName(), QString::fromLocal8Bit(std::strerror(error)));
    }
    if (m_file.size() != m_written)
        return QStringLiteral("%1: the file written is not complete").arg(m_file.fileName());
    return QString();
}

bool TExportFile::Commit()
{
    // Flushed and synced while it is still the temporary file: a disk that is full, or fails at the
    // last moment, shows here (some file systems tell only at the sync), before the file takes the
    // name of the one the operator may want to keep.
    m_error = NotWhole();
    if (!m_error.isEmpty()) {
        m_file.cancelWriting();
        m_file.commit(); // discards the temporary file
        return false;
    }
    if (m_file.commit())
        return true;
    m_error = m_file.errorString();
    return false;
}

QString TExportFile::Quoted(const QString &text)
{
    QString q = text;
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

QString TExportFile::QuotedWhenNeeded(const QString &text)
{
    for (const QChar c : text)
        if (c == QLatin1Char(';') || c == QLatin1Char('"') || c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            return Quoted(text);
    return text;
}
