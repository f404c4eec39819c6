/*
 * Reads /proc/<pid>/stat and turns its user and system clock ticks into seconds.
 */
#include "ProcessCpu.h"

#include <QFile>
#include <QStringList>

#include <unistd.h>

double ProcessCpuSeconds(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QString stat = QString::fromLatin1(f.readAll());
    // Fields are counted from after the command's closing parenthesis, because the command name
    // may hold spaces.
    const QStringList fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    const double ticks = fields.value(11).toDouble() + fields.value(12).toDouble(); // utime + stime
    return ticks / double(sysconf(_SC_CLK_TCK));
}
