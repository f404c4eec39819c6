/*
 * On construction it takes over Qt's process-wide message handler and points a static slot at
 * itself. Messages of its category go into a list guarded by a mutex, and every other message goes
 * on to the handler it replaced. The destructor puts that handler back.
 */
#pragma once
// Collects the Qt log lines of one category while it lives, so a test can check what was logged.
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QtGlobal>

class CapturedLog {
public:
    explicit CapturedLog(const char *category) : m_category(category)
    {
        // The slot is set before the handler is installed, because a message arriving right after
        // installation reads it.
        Current() = this;
        m_previous = qInstallMessageHandler(&CapturedLog::Handler);
    }
    ~CapturedLog()
    {
        qInstallMessageHandler(m_previous);
        Current() = nullptr;
    }

    QStringList Lines() const
    {
        QMutexLocker lock(&m_mutex);
        return m_lines;
    }
    int Count(const QString &part = QString()) const
    {
        int n = 0;
        // Lines() returns a copy taken under the lock, so the counting runs without holding the
        // mutex.
        for (const QString &l : Lines())
            n += l.contains(part) ? 1 : 0;
        return n;
    }

private:
    static CapturedLog *&Current()
    {
        static CapturedLog *current = nullptr;
        return current;
    }
    static void Handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        CapturedLog *self = Current();
        // The category is compared by its characters, not by pointer, and messages without a
        // category are never captured.
        if (self && context.category && qstrcmp(context.category, self->m_category) == 0) {
            QMutexLocker lock(&self->m_mutex);
            self->m_lines.append(message);
            return;
        }
        if (self && self->m_previous)
            self->m_previous(type, context, message);
    }

    const char *m_category;
    QtMessageHandler m_previous = nullptr;
    mutable QMutex m_mutex;
    QStringList m_lines;
};
