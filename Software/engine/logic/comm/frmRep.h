#pragma once
// The reporter composer: what the line-interface device needs to reach a serviceman and what it
// is to tell him, as one text of comma-separated items "screen/value". The reporter's field rows
// say which items come in which order and of which kind, the serviceman's screen data fill most of
// them, and the alarm fills the message item (screen 99). Beside it the composer makes the spoken
// text of the call.
//
// The text goes to the device inside a command line, so nothing that comes from outside (an
// alarm's text from the open interface or a mail, names and descriptions) may add items, end the
// line or put another command in it: such text is cleaned before it goes into a quoted value, and
// every composition is cut at its limit with its quotes balanced.
//
// All callers run on the main thread, so compositions never overlap; the texts of the last
// composition are read by the caller right after its call.

#include <QString>

class TKuvData;

class TReporter {
public:
    // The composed text keeps at most this many characters (the device's reporter buffer).
    static constexpr int kMaxText = 499;
    static constexpr int kMessageScreen = 99;
    static constexpr int kRestoreText = 522;
    static constexpr int kInternal = 1;
    static constexpr int kNumericReporter = 1;
    static constexpr int kMaxLeadingDigits = 16;

    // Kinds of reporter field (VeldType).
    enum FieldKind { kBareField = 1, kPrefixedField = 2, kQuotedField = 3, kFixedField = 4 };

    explicit TReporter(TKuvData &data);

    // messageMode 1 adds the message item of screen 99; restore not 0 marks a restore message;
    // slot above 0 programs that device slot.
    QString ComposeReporterString(int location, int alarmCode, int serviceman, int alarmNumber, int messageMode,
                                  const QString &messageText, int restore, int slot, const QString &prefix);
    QString ComposedText() const { return m_text; }
    QString SpokenText() const { return m_spoken; }

    // The leading characters of text that are in set, up to the first that is not.
    static QString CopyWhileInSet(const QString &text, const QString &set);
    // Text from outside made fit for a quoted value of a device line: no quotes, commas or
    // control characters, and no "CH " (the device's status key) in it.
    static QString CleanText(const QString &text);
    // A device line cut to at most max characters; a quoted value that the cut opens is closed.
    static QString CutLine(const QString &line, int max);

    static QString TwoDigits(int n);
    static QString FourDigits(int n);

private:
    QString item(int screen, int kind, const QString &fixed, int serviceman, int alarmNumber, int messageMode,
                 const QString &messageText, int restore, int slot, const QString &prefix, int location, int alarmCode);
    QString screenData(int serviceman, int screen);
    QString numericMessage(int serviceman, int alarmNumber, const QString &messageText, int restore, int location,
                           int alarmCode);
    QString textMessage(int serviceman, int alarmNumber, const QString &messageText, int restore, int location,
                        int alarmCode);

    TKuvData &m_data;
    QString m_text;
    QString m_spoken;
    // The serviceman the composition is for.
    int m_reporterId = 0;
    int m_terugBellen = 0;
    int m_internNummer = 0;
};
