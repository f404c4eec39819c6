#pragma once
// TTextFile: the log-file writer of every program. Text is written as Windows-1252 bytes and
// flushed at once; a file that is not kept open is opened and closed around every write, so
// other programs may read (and copy) it between writes.
//
// Input/output errors are reported, never thrown: Write, WriteLine and Clear return false and
// LastError() tells why. A failed write changes none of the line flags, so a caller that keeps
// its unwritten lines can simply write them again later.

#include <QFile>
#include <QObject>
#include <QString>

class TTextFile : public QObject {
    Q_OBJECT

public:
    explicit TTextFile(QObject *owner = nullptr);
    ~TTextFile() override;

    // Takes effect at the next open.
    QString FileName() const { return fileName_; }
    void SetFileName(const QString &name) { fileName_ = name; }

    // Setting true opens the file, appending when it exists and creating it otherwise; nothing
    // happens when the name is empty or the file is open already. Returns false when the file
    // could not be opened. Setting false closes it.
    bool FileOpen() const { return file_.isOpen(); }
    bool SetFileOpen(bool open);

    // Each new line begins with the time (long time format) and ";".
    bool TimeStamp() const { return timeStamp_; }
    void SetTimeStamp(bool on) { timeStamp_ = on; }

    // A text written after one that left a bare CR first gets the missing LF.
    bool AutoLineFeed() const { return autoLineFeed_; }
    void SetAutoLineFeed(bool on) { autoLineFeed_ = on; }

    // Writes the text as it stands, line ends included: a caller that builds whole lines escapes
    // their text itself (CleanLogMessage).
    bool Write(const QString &text);
    // One line: the text with its control characters escaped (EscapeLogText), then CR LF.
    bool WriteLine(const QString &text);
    bool Clear(); // empties the file
    // Bytes on disk; 0 when the file does not exist. A kept-open file that is no longer the one
    // under its name is closed here, so the next write opens the name again.
    qint64 GetSize();

    QString LastError() const { return lastError_; }

private:
    bool Open();
    void Close();
    bool WriteBytes(const QByteArray &bytes);
    static QString Stamp();

    QString fileName_;
    QFile file_;
    bool timeStamp_ = false;
    bool autoLineFeed_ = false;
    bool atLineStart_ = true;
    bool crPending_ = false;
    QString lastError_;
};
