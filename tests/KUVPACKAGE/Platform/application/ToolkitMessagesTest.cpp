// The toolkit's lines that a headless program keeps off standard error, and every other line that
// still reaches it, as the toolkit's default handler writes it.
#include "application/ToolkitMessages.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <unistd.h>

namespace {

// What the code writes to standard error while it runs.
QByteArray StandardErrorOf(const std::function<void()> &code)
{
    std::fflush(stderr);
    char path[] = "/tmp/kuv-stderr-XXXXXX";
    const int file = ::mkstemp(path);
    ::unlink(path);
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(file, STDERR_FILENO);
    code();
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    QByteArray out;
    ::lseek(file, 0, SEEK_SET);
    char buf[4096];
    for (ssize_t n; (n = ::read(file, buf, sizeof buf)) > 0;)
        out.append(buf, int(n));
    ::close(file);
    return out;
}

class ToolkitMessages : public ::testing::Test {
protected:
    void SetUp() override
    {
        qSetMessagePattern(QStringLiteral("%{message}"));
        previous = qInstallMessageHandler(nullptr);
        InstallToolkitMessageFilter();
    }
    void TearDown() override
    {
        qInstallMessageHandler(previous);
        qSetMessagePattern(QString());
    }
    QtMessageHandler previous = nullptr;
};

TEST_F(ToolkitMessages, TheHeadlessNoiseStaysOffStandardErrorAndEverythingElseReachesIt)
{
    struct Case {
        const char *line;
        bool shown;
    } const cases[] = {
        {"PulseAudioService: pa_context_connect() failed", false},
        {"PulseAudioService: pa_context_new() failed", false},
        {"This plugin does not support propagateSizeHints()", false},
        {"This plugin does not support propagateSizeHints() nor more", true},
        {"QSqlDatabasePrivate::removeDatabase: connection is still in use", true},
        {"a line of the program's own", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        const QByteArray out = StandardErrorOf([&] { qWarning("%s", c.line); });
        EXPECT_EQ(out, c.shown ? QByteArray(c.line) + '\n' : QByteArray());
    }
    // A critical line is never noise, whatever it says.
    EXPECT_EQ(StandardErrorOf([] { qCritical("PulseAudioService: pa_context_connect() failed"); }),
              QByteArray("PulseAudioService: pa_context_connect() failed\n"));
}

// The sound layer asked for its devices with a sound server that is not there says nothing.
TEST_F(ToolkitMessages, ASoundServerThatIsNotThereIsNotSaid)
{
    qputenv("PULSE_SERVER", "unix:/nonexistent/kuv-test-pulse");
    const QByteArray out = StandardErrorOf([] { QMediaDevices::audioOutputs(); });
    qunsetenv("PULSE_SERVER");
    EXPECT_FALSE(out.contains("PulseAudioService")) << out.constData();
}

} // namespace
