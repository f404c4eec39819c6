#pragma once
// Makes a file or folder unwritable while it lives, for root too (the immutable attribute, as the
// tests run as root in the build containers, where permissions alone stop nothing). Active() is
// false where the file system has no such attribute; a test then skips.
#include <QProcess>
#include <QString>

class ReadOnlyPath {
public:
    explicit ReadOnlyPath(const QString &path) : m_path(path)
    {
        m_active = QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), m_path}) == 0;
    }
    ~ReadOnlyPath()
    {
        if (m_active)
            QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), m_path});
    }
    ReadOnlyPath(const ReadOnlyPath &) = delete;
    ReadOnlyPath &operator=(const ReadOnlyPath &) = delete;

    bool Active() const { return m_active; }

private:
    QString m_path;
    bool m_active = false;
};
