#pragma once
// The console's data module: every table the console's forms use, as views with their own cursors,
// on the database of the alias "KUV" (or "KUV_DEMO"). It owns the console's log "KUVBEDIEN.LOG",
// knows the "Wav", "Img" and "Xml" folders, and holds the filters, lookups and calculated fields the
// views rely on. Forms receive it from the program block; nothing reaches it as a global.

#include "tablestore/TableStore.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <map>
#include <memory>
#include <vector>

class TLog;
class TTaal;
class TTextFile;

// Who is logged in at the console: read by the operator event log, set by the login.
struct TConsoleOperator {
    int number = 0;
    QString name = QStringLiteral("--");
    quint32 rights = 0;
};

class TdmKuv : public QObject {
    Q_OBJECT
public:
    // args: the program's arguments (args[0] the program). Creation is dmKuvCreate: on any failure
    // to reach the database CouldNotOpen() is true and the views stay closed.
    explicit TdmKuv(const QStringList &args, QObject *parent = nullptr);
    ~TdmKuv() override;

    bool CouldNotOpen() const { return m_couldNotOpen; }
    // Why the database could not be opened (for the console's log; the operator sees the fixed text).
    QString OpenError() const { return m_openError; }

    // "KUV_DEMO" when the first or second argument is DEMO (any case), else "KUV".
    static QString AliasName(const QStringList &args);
    QString Alias() const { return m_alias; }

    // The sibling folders of a data folder: beside its first path component "data" (matched without
    // regard to case, the path kept in its own case), else in the program folder of [Paths].
    struct TFolders {
        QString wav, img, xml;
    };
    static TFolders DeriveFolders(const QString &dataFolder);

    QString DataFolder() const { return m_dataFolder; }
    QString WavFolder() const { return m_folders.wav; }
    QString ImgFolder() const { return m_folders.img; }
    QString XmlFolder() const { return m_folders.xml; }
    TDatabase &Database() { return m_db; }
    TTaal &Taal() { return *m_taal; }
    TLog &Log() { return *m_logbook; }
    TConsoleOperator &Operator() { return m_operator; }

    // "KUVBEDIEN.LOG": one line per message; file errors are swallowed.
    void WriteConsoleLog(const QString &message);
    static QString ConsoleLogLine(const QString &message, const QDateTime &when);
    QString ConsoleLogFile() const;

    // A view by its component name ("tblOperator"); nullptr for an unknown name.
    TTable *View(const QString &name) const;
    QStringList ViewNames() const;

    // Posts reach the disk at once in the table store (no save call needed); the switch is kept for
    // the forms that turn it off around a batch of their own.
    bool SaveAfterPost = true;
    // Off while the service groups form is open: the groups and servicemen views then take only the
    // new rows that form makes itself.
    bool GroupInsertAllowed = true;
    bool ServmanInsertAllowed = true;

    // Filter settings and the record filters that read them.
    void SetAlarmFilter(const QString &field, const QVariant &value);
    void SetServkrsFilter(const QString &field, const QVariant &value);
    void SetLogBoekFilter(const QString &field, const QVariant &from, const QVariant &till);
    void SetLogBoekFilter2(const QString &field, const QVariant &from, const QVariant &till);
    void SetLogboekFilter3(const QString &field, const QVariant &value);
    void SetLogboekFilter4(const QString &field, const QVariant &value);
    bool tblServkrsFilterRecord(TTable &t);
    bool tblAlarmFilterRecord(TTable &t);
    bool tblLogboekFilterRecord(TTable &t);

    // Whether the logbook viewer shows the interface texts in TextMelding (on by default).
    bool ShowInterfaceTexts = true;

    // The number a new serviceman gets: the first gap in the numbers, else one past the last.
    static int NextServicemanNumber(TTable &servman);
    // A day-schedule time field set from text: "24:00:00" is the last moment of the day; false (field
    // unchanged) for a text that is no time.
    static bool SetTimeFieldText(TTable &t, const QString &field, const QString &text);

    // The views, by their component names.
    TTable *tblDnstdag = nullptr, *tblDnstkal = nullptr, *tblLogboek = nullptr, *tblLokatie = nullptr,
           *tblOperator = nullptr, *tblServgrp = nullptr, *tblServkrs = nullptr, *tblServman = nullptr,
           *tblOptie = nullptr, *tblRepVeld = nullptr, *tblReporter = nullptr, *tblServOpr = nullptr,
           *tblStat24U = nullptr, *tblMelders = nullptr, *tblVersion = nullptr, *tblND_Mod = nullptr,
           *tblMail = nullptr, *tblOutputs = nullptr, *tblLocal = nullptr, *tblAlarm = nullptr, *tblTaal = nullptr,
           *tblStatAlrm1 = nullptr, *tblKopieAlarm = nullptr, *tblAlarmZoek = nullptr, *tblAlarmMap = nullptr,
           *tblKopieLokatie = nullptr, *tblLokatieDisable = nullptr, *tblServGroepMan = nullptr,
           *tblDienstKalDag = nullptr, *tblDnstDagLookUp = nullptr, *tblLogBoekRep = nullptr, *tblNudam = nullptr,
           *tblMaps = nullptr, *tbServOpr1 = nullptr, *tblSpeechOptions = nullptr, *tblSpeechWords = nullptr,
           *tblAlarmDisable = nullptr, *tblStatComDisable = nullptr, *tblStatOprDisable = nullptr, *tblInstel = nullptr,
           *tblLog = nullptr, *tblAlarmLog = nullptr, *tblDagindelingNaam = nullptr, *tblServicemanNaam = nullptr,
           *tblServiceGroepNaam = nullptr;

private:
    struct TViewDef;
    struct TRange {
        QString field;
        QVariant from, till;
    };
    struct TValueFilter {
        QString field;
        QVariant value;
    };

    void Create(const QStringList &args);
    void MakeViews();
    void AddLookups();
    void AddInsertHandlers();
    void OpenStartTables();
    void tblLogboekCalcFields(TTable &t, TTable &alarms, bool viewerSetting);
    void tblStatAlrm1CalcFields(TTable &t);
    QString LookupText(TTable &lookup, const QVariantList &key, const QString &field);
    bool InRange(TTable &t, const TRange &range);

    QString m_alias;
    QString m_dataFolder;
    TFolders m_folders;
    bool m_couldNotOpen = false;
    QString m_openError;
    TDatabase m_db;
    std::unique_ptr<TTaal> m_taal;
    std::unique_ptr<TLog> m_logbook;
    std::unique_ptr<TTextFile> m_log;
    TConsoleOperator m_operator;
    std::vector<std::unique_ptr<TTable>> m_views;
    std::map<QString, TTable *> m_byName; // lower-case name
    // Lookup cursors of the calculated fields, apart from the views the forms move.
    std::unique_ptr<TTable> m_lkServman, m_lkLokatie, m_lkOperator, m_lkServgrp, m_lkAlarmSys, m_lkAlarmCode;

    TValueFilter m_alarmFilter, m_servkrsFilter, m_logAlarmFilter, m_logLocationFilter;
    TRange m_logRange1, m_logRange2;
    int m_lastLogAlarm = 0;
};
