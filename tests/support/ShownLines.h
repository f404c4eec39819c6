#pragma once
// Subscribes to the engine's diagnostic lines while it lives, as the engine window's list does, so
// a test sees what the engine showed ("hh:nn:ss - message").
#include "logging.h"

#include <QString>
#include <QStringList>

class ShownLines {
public:
    ShownLines() : m_id(AddDiagnosticSink([this](const QString &line) { m_lines << line; })) { }
    ~ShownLines() { RemoveDiagnosticSink(m_id); }
    ShownLines(const ShownLines &) = delete;
    ShownLines &operator=(const ShownLines &) = delete;

    QStringList Lines() const { return m_lines; }
    void Clear() { m_lines.clear(); }
    // True when a line shows exactly this message.
    bool Shown(const QString &message) const
    {
        for (const QString &l : m_lines)
            if (l.endsWith(QStringLiteral(" - ") + message))
                return true;
        return false;
    }
    int Count(const QString &part) const { return int(m_lines.filter(part).size()); }

private:
    QStringList m_lines;
    int m_id;
};
