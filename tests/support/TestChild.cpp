/*
 * Lets a test program act as a helper process for itself. Role functions register by name in a
 * static map before main runs, and RunTestChildRoleIfAsked picks one by the KUV_TEST_CHILD
 * variable and runs it on the command-line arguments. On the parent side, TestChild starts the
 * same executable again with that variable set and talks to it in lines: Tell writes to the
 * child's standard input, and WaitForLine scans its standard output, which the child writes with
 * SendChildLine and reads with ReadParentLine.
 */
#include "TestChild.h"

#include "tablestore/TableStore.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMap>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

namespace {

QMap<QString, TestChildRole> &Roles()
{
    // A function-local static, so registrations made by static objects in other files find the map
    // already constructed, whatever the order of initialisation.
    static QMap<QString, TestChildRole> roles;
    return roles;
}

constexpr char kRoleVariable[] = "KUV_TEST_CHILD";

} // namespace

TestChildRoleRegistration::TestChildRoleRegistration(const char *name, TestChildRole role)
{
    Roles().insert(QString::fromLatin1(name), role);
}

int RunTestChildRoleIfAsked(int argc, char **argv)
{
    const QString name = qEnvironmentVariable(kRoleVariable);
    if (name.isEmpty())
        return -1;
    qunsetenv(kRoleVariable); // whatever the role starts is no child of a test
    const TestChildRole role = Roles().value(name);
    // An unregistered name looks up a null function; the child then exits with 99 instead of
    // running the tests.
    if (!role) {
        std::fprintf(stderr, "unknown test child role %s\n", qPrintable(name));
        return 99;
    }
    QStringList args;
    // argv[0] is skipped, so args.value(0) is the first argument TestChild passed.
    for (int i = 1; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));
    return role(args);
}

void SendChildLine(const QString &line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    // Flushed at once, because stdout to a pipe is buffered and the parent might not otherwise see
    // the line until the child exits.
    std::fflush(stdout);
}

void SignalChildReady() { SendChildLine(QStringLiteral("READY")); }

QString ReadParentLine()
{
    std::string line;
    // At end of input, getline leaves the string empty, so a parent that closed the pipe or exited
    // yields an empty line.
    std::getline(std::cin, line);
    return QString::fromStdString(line);
}

// Another program connected to a database (args: the directory), as long as the parent wants:
// it ends when the parent tells it to, or when it is killed.
KUV_TEST_CHILD_ROLE(HoldDatabase)
{
    TDatabase db(args.value(0));
    db.open();
    TTable t(&db, QStringLiteral("Alarm"));
    // The table is opened only when it exists, so the role also works on a database without an
    // Alarm table.
    if (db.tableExists(QStringLiteral("Alarm")))
        t.open();
    SignalChildReady();
    // The connection stays open while the child blocks here, waiting for any line from the parent.
    ReadParentLine();
    return 0;
}

int RunChildUntilKilled() { return QCoreApplication::exec(); }

TestChild::TestChild(const QString &role, const QStringList &args) : m_role(role), m_args(args) { }

TestChild::~TestChild()
{
    if (m_process.state() != QProcess::NotRunning)
        Kill();
}

bool TestChild::StartOnly()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The child inherits the parent's environment plus the role name, and its standard error goes
    // to the parent's, so its messages appear in the test output.
    env.insert(QString::fromLatin1(kRoleVariable), m_role);
    m_process.setProcessEnvironment(env);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.setReadChannel(QProcess::StandardOutput);
    m_process.setProgram(QCoreApplication::applicationFilePath());
    m_process.setArguments(m_args);
    m_process.start();
    return m_process.waitForStarted(20000);
}

bool TestChild::Start(int timeoutMs) { return StartOnly() && WaitForLine(QStringLiteral("READY"), timeoutMs); }

void TestChild::Tell(const QString &line)
{
    m_process.write((line + QLatin1Char('\n')).toLocal8Bit());
    m_process.waitForBytesWritten(5000);
}

bool TestChild::WaitForLine(const QString &line, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        m_output += QString::fromLocal8Bit(m_process.readAllStandardOutput());
        const QString fresh = m_output.mid(m_consumed);
        const QStringList lines = fresh.split(QLatin1Char('\n'));
        qsizetype offset = 0;
        // The last part of the split is an unfinished line, or empty after a final newline, and is
        // skipped. For example, with fresh "a\nREADY\nx" and line "READY", offset reaches 2 and
        // then 8, so m_consumed moves past READY and the next call starts at "x" without matching
        // earlier lines again.
        for (qsizetype i = 0; i + 1 < lines.size(); ++i) { // complete lines only
            offset += lines[i].size() + 1;
            if (lines[i] == line) {
                m_consumed += offset;
                return true;
            }
        }
        // Buffered output is checked before giving up, so a line written just before the child
        // exited is still found.
        if (m_process.state() == QProcess::NotRunning || deadline.hasExpired())
            return false;
        // Waits at most the remaining time, and at least 1 ms.
        m_process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
    }
}

qint64 TestChild::Pid() const { return m_process.processId(); }

void TestChild::Kill()
{
    m_process.kill();
    m_process.waitForFinished(20000);
}

int TestChild::WaitForExit(int timeoutMs)
{
    // A timeout while the child still runs gives -1. A child that had already ended falls through,
    // since waitForFinished returns false in that case too.
    if (!m_process.waitForFinished(timeoutMs) && m_process.state() != QProcess::NotRunning)
        return -1;
    // Collects output written before the exit, so Output() includes it.
    m_output += QString::fromLocal8Bit(m_process.readAllStandardOutput());
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}
