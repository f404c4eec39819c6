#pragma once
// A CUPS scheduler of the test's own: cupsd in the foreground with a configuration in a temporary
// folder, listening on a free loopback port, with raw queues whose device is a file. Once started
// it is also the library's default scheduler in this process until it goes, so nothing of the
// machine's own printing setup is read or touched.
//
//   CupsScheduler cups;
//   cups.AddQueue("kuvraw");                  // raw, idle, prints into cups.OutputFile("kuvraw")
//   cups.AddQueue("held", false);              // stopped: its jobs stay waiting
//   cups.AddPdfQueue("kuvpdf");                // takes PDF, prints it as it is
//   ASSERT_TRUE(cups.Start()) << cups.Error();
//   TPrinterMap printers(cups.Server());

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class CupsScheduler {
public:
    CupsScheduler();
    ~CupsScheduler();
    CupsScheduler(const CupsScheduler &) = delete;
    CupsScheduler &operator=(const CupsScheduler &) = delete;

    // Whether the scheduler program is installed at all.
    static bool Available();

    // Before Start(): a raw queue printing into its output file; stopped, it keeps its jobs.
    void AddQueue(const QString &name, bool printing = true);
    // Before Start(): a queue that takes PDF documents and prints them unchanged into its output file.
    void AddPdfQueue(const QString &name);
    bool Start();
    void Stop();
    QString Error() const { return m_error; }

    QString Server() const; // "127.0.0.1:<port>"
    QString OutputFile(const QString &queue) const;
    // Waits (handling events) until the queue's output file holds at least this many bytes.
    QByteArray WaitForOutput(const QString &queue, int bytes, int timeoutMs = 20000) const;

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }
    bool writeConfiguration();

    QTemporaryDir m_dir;
    QProcess m_cupsd;
    quint16 m_port = 0;
    QStringList m_queues;
    QStringList m_stopped;
    QStringList m_pdf;
    QString m_error;
    bool m_madeDefault = false;
};
