/*
 * Opens a connection of its own on the directory's database and takes the write lock at once with
 * BEGIN IMMEDIATE; Release() or the destructor rolls it back.
 */
#include "HeldWriteLock.h"

#include "tablestore/TableStore.h"

#include <QFile>

#include <sqlite3.h>

HeldWriteLock::HeldWriteLock(const QString &directory)
{
    const QByteArray file = QFile::encodeName(TDatabase::fileNameIn(directory));
    // When the open fails, m_held stays false and Held() reports it.
    if (sqlite3_open_v2(file.constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        return;
    m_held = sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
}

HeldWriteLock::~HeldWriteLock()
{
    Release();
    sqlite3_close(m_db);
}

void HeldWriteLock::Release()
{
    if (m_held)
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    m_held = false;
}
