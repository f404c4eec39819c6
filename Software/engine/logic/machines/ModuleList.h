#pragma once
// The list of running machines and the stop flag that every machine reads. The engine owns one;
// machines get a pointer to it to look (they never own it). Line n (from 1) belongs to module n and
// shows its name or its current state text; a blank line is a free or stopped module. The count
// is a counter, not a free-line allocator: the next module takes the line after the count.

#include <QObject>
#include <QStringList>

class TModuleList : public QObject {
    Q_OBJECT
public:
    explicit TModuleList(QObject *parent = nullptr) : QObject(parent) { }

    // Returns the module's number.
    int RegisterModule(const QString &name);
    // Blanks line n (n > 0); the count goes down by 1 whatever n is.
    void UnregisterModule(int n);
    // Puts the text into line n; nothing for a line that does not exist.
    void SetModuleStatus(int n, const QString &text);
    void Clear();
    int Count() const { return m_count; }
    QStringList Lines() const { return m_lines; }
    // True while any line shows something.
    bool AnyRunning() const;

    // Set once the engine stops; every machine ends when it sees it and is idle.
    bool Stopping() const { return m_stopping; }
    void SetStopping(bool on) { m_stopping = on; }

signals:
    void lineChanged(int n, const QString &text);
    void cleared();

private:
    QStringList m_lines;
    int m_count = 0;
    bool m_stopping = false;
};
