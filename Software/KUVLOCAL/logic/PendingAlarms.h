#pragma once
// The alarm lines that the engine has not yet answered. A line to the engine may be written and
// still never reach it (an engine that hangs, ends or is restarted reads nothing more), so an
// alarm line ("[KUV RCVALARM ...") counts as delivered only once the engine has taken it ("OK..."
// or "NAK"); one it could not take ("ERROR", its alarm buffer full) stays first in line. Until
// then it is kept here, in the order the lines were made, and in a small file beside the data
// ("kuvlocal.pending", made for the owner only as every data file), so that a restart of the
// program sends them again as well. The file is replaced as a whole at every change (written
// beside it, then renamed over it), so a kill leaves the old list or the new one, never half of
// one. While the file cannot be written the lines live in memory, and the next change writes it.

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class TPendingAlarms {
public:
    static inline const QString kFileName = QStringLiteral("kuvlocal.pending");

    // A line that is kept until answered.
    static bool IsAlarmLine(const QString &line);

    // The file beside the data; empty: the list lives in memory only.
    void SetFile(const QString &path) { m_path = path; }
    QString File() const { return m_path; }
    // The lines a previous run left unanswered, in order; they become this run's pending lines
    // (not yet written). Empty when there is no file.
    QStringList Load();

    // A new line made; returns its number.
    quint64 Add(const QString &line);
    // The oldest pending line, which goes to the engine before any later one: false when none.
    bool Head(quint64 &number, QString &line) const;
    // The line was written to the engine: the first pending line of that text not yet written.
    // Returns its number, 0 when the line is not pending.
    quint64 Written(const QString &line);
    // The engine took the line of this number: it is no longer pending.
    void Answered(quint64 number);
    // The engine could not take the line of this number ("ERROR"): it stays pending, in its place,
    // and counts as not written.
    void Refused(quint64 number);
    // The link went down: the lines written and not answered, in order; they count as not
    // written again (they go back to the head of the send queue).
    QStringList Unanswered();

    QStringList Lines() const;
    int Count() const { return int(m_lines.size()); }

    // A write of the file failed (the reason; once until one works again), or worked again.
    std::function<void(const QString &error)> OnWriteError;
    std::function<void()> OnWriteWorks;

private:
    struct TLine {
        quint64 number;
        QString line;
        bool written;
    };
    void Save();

    QList<TLine> m_lines;
    quint64 m_next = 1;
    QString m_path;
    bool m_failing = false;
};
