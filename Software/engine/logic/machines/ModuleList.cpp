/*
 * Keeps the module lines as a list indexed from 1 that grows to the count, and emits lineChanged
 * for every change so a view can mirror it.
 */
#include "ModuleList.h"

#include "logging.h"

int TModuleList::RegisterModule(const QString &name)
{
    ++m_count;
    while (m_lines.size() < m_count)
        m_lines.append(QString());
    m_lines[m_count - 1] = name;
    emit lineChanged(m_count, name);
    LogDebug(QStringLiteral("Reg module(") + QString::number(m_count) + QStringLiteral(") ") + name);
    return m_count;
}

void TModuleList::UnregisterModule(int n)
{
    if (n > 0 && n <= m_lines.size()) {
        m_lines[n - 1].clear();
        emit lineChanged(n, QString());
        LogDebug(QStringLiteral("Unreg module ") + QString::number(n));
    }
    if (m_count > 0)
        --m_count;
}

void TModuleList::SetModuleStatus(int n, const QString &text)
{
    if (n > 0 && n <= m_lines.size()) {
        m_lines[n - 1] = text;
        emit lineChanged(n, text);
    }
}

void TModuleList::Clear()
{
    m_count = 0;
    m_lines.clear();
    emit cleared();
}

bool TModuleList::AnyRunning() const
{
    for (const QString &line : m_lines)
        if (!line.trimmed().isEmpty())
            return true;
    return false;
}
