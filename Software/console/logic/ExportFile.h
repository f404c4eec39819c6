#pragma once
// A file the console exports (the logbook, its archive, the settings, the locations and alarms):
// written beside the chosen name and put in its place only once it is whole and on the disk, so
// that a failed or broken-off write, or a disk that fills up, never leaves an empty or half file
// under the name the operator chose (an older file of that name stays as it was). Lines end in
// CR LF; text is written as Windows-1252 bytes.

#include <QSaveFile>
#include <QString>

class TExportFile {
public:
    explicit TExportFile(const QString &fileName);

    // false (with Error() set) when the file cannot be made.
    bool Open();
    void WriteLine(const QString &line);
    // Bytes made elsewhere (a definitions file), as they are.
    void Write(const QByteArray &bytes);
    // Puts the file in place once every byte is on the disk; false (with Error() set) when any
    // write failed or the file is not as long as written. The name then holds what it held before
    // (an older file of that name stays as it was, and no file is made when there was none).
    bool Commit();
    QString Error() const { return m_error; }

    // Each text as a field of a ';'-separated line: in double quotes with its quotes doubled, so a
    // ';', a quote or a line break inside it never shifts a column.
    static QString Quoted(const QString &text);
    // The same, but only when the text holds such a character; other texts stay as they are.
    static QString QuotedWhenNeeded(const QString &text);

private:
    // Why the temporary file is not whole on the disk; empty when it is.
    QString NotWhole();

    QSaveFile m_file;
    qint64 m_written = 0;
    QString m_error;
};
