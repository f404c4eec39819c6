#include "ExportFile.h"

#include "text/Win1252.h"

#include <QFile>
#include <QFileInfo>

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

void TExportFile::WriteLine(const QString &line)
{
    const QByteArray bytes = ToWin1252(line) + QByteArrayLiteral("\r\n");
    // A failed write is kept by the file and reported at Commit.
    if (m_file.write(bytes) == bytes.size())
        m_written += bytes.size();
}

bool TExportFile::Commit()
{
    const QString name = m_file.fileName();
    if (m_file.error() != QFileDevice::NoError) {
        m_error = m_file.errorString();
        m_file.cancelWriting();
        m_file.commit(); // discards the temporary file
        return false;
    }
    if (!m_file.commit()) {
        m_error = m_file.errorString();
        return false;
    }
    // On the disk and as long as written; otherwise it goes, as a half file must.
    QFile check(name);
    const bool synced = check.open(QIODevice::ReadOnly) && ::fsync(check.handle()) == 0;
    check.close();
    if (!synced || QFileInfo(name).size() != m_written) {
        m_error = QStringLiteral("%1: the file written is not complete").arg(name);
        QFile::remove(name);
        return false;
    }
    return true;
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
