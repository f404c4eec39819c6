#pragma once
// A piece of a test that must run in a process of its own (to hold a lock and be killed, to end
// itself, to be a second copy of a program). The test program is started again with KUV_TEST_CHILD
// set to a role's name; main() then runs that role instead of the tests.
//
// In a test file:
//     KUV_TEST_CHILD_ROLE(HoldObject) { TNamedObject o(args.value(0)); SignalChildReady(); return
//     RunChildUntilKilled(); }
// In a test:
//     TestChild child("HoldObject", {"name"});
//     ASSERT_TRUE(child.Start());
//     ... child.Kill();

#include <QProcess>
#include <QString>
#include <QStringList>

using TestChildRole = int (*)(const QStringList &args);

struct TestChildRoleRegistration {
    TestChildRoleRegistration(const char *name, TestChildRole role);
};

#define KUV_TEST_CHILD_ROLE(name)                                                                                      \
    static int KuvTestChildRole_##name(const QStringList &args);                                                       \
    static const TestChildRoleRegistration kuvTestChildRoleRegistration_##name(#name, &KuvTestChildRole_##name);       \
    static int KuvTestChildRole_##name([[maybe_unused]] const QStringList &args)

// For main(): when this process was started as a child, runs its role and returns its exit code;
// otherwise returns -1.
int RunTestChildRoleIfAsked(int argc, char **argv);

// Child side: tells the parent that the role is set up ("READY" on standard output).
void SignalChildReady();
// Child side: prints a line on standard output for the parent (TestChild::WaitForLine).
void SendChildLine(const QString &line);
// Child side: runs the event loop until the process is killed.
int RunChildUntilKilled();
// Child side: waits for a line from the parent (TestChild::Tell); empty when the parent has gone.
QString ReadParentLine();

class TestChild {
public:
    explicit TestChild(const QString &role, const QStringList &args = {});
    ~TestChild(); // kills the child when it still runs
    TestChild(const TestChild &) = delete;
    TestChild &operator=(const TestChild &) = delete;

    // Starts the child and waits until it reports ready (or ends, or the time runs out).
    bool Start(int timeoutMs = 20000);
    // Starts the child without waiting for it to report ready.
    bool StartOnly();
    bool WaitForLine(const QString &line, int timeoutMs = 20000);
    void Tell(const QString &line); // a line on the child's standard input
    qint64 Pid() const;
    void Kill(); // SIGKILL, then waits for the end
    int WaitForExit(int timeoutMs = 20000); // the exit code; -1 when it did not end normally
    QString Output() const { return m_output; } // everything read from its standard output so far

private:
    QProcess m_process;
    QString m_role;
    QStringList m_args;
    QString m_output;
    qsizetype m_consumed = 0;
};
