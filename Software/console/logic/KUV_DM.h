#pragma once
// The console's data module: every table the console's forms use, as views with their own cursors,
// on the database of the alias "KUV" (or "KUV_DEMO"). It owns the console's log "KUVBEDIEN.LOG",
// knows the "Wav", "Img" and "Xml" folders, and holds the filters, lookups and calculated fields the
// views rely on. Forms receive it from the program block; nothing reaches it as a global.

#include "ConsoleViews.h"
#include "KuvTables.h"
#include "TypedTables.h"
#include "tablestore/TableStore.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>
#include <map>
#include <memory>
#include <optional>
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
    // A filter on no field (std::nullopt) lets every row through.
    void SetAlarmFilter(std::optional<TTableField<Tbl::Alarm>> field, const QVariant &value);
    void SetServkrsFilter(std::optional<TTableField<Tbl::Servkrs>> field, const QVariant &value);
    void SetLogBoekFilter(std::optional<TTableField<Tbl::Logboek>> field, const QVariant &from, const QVariant &till);
    void SetLogBoekFilter2(std::optional<TTableField<Tbl::Logboek>> field, const QVariant &from, const QVariant &till);
    void SetLogboekFilter3(std::optional<TTableField<Tbl::Logboek>> field, const QVariant &value);
    void SetLogboekFilter4(std::optional<TTableField<Tbl::Alarm>> field, const QVariant &value);
    bool tblServkrsFilterRecord(TServkrsView &t);
    bool tblAlarmFilterRecord(TAlarmView &t);
    bool tblLogboekFilterRecord(TLogboekView &t);

    // Whether the logbook viewer shows the interface texts in TextMelding (on by default).
    bool ShowInterfaceTexts = true;
    // The six column widths of the logbook viewer closed last (0 until it was closed once).
    std::array<int, 6> LogboekColumnWidths{};

    // The number a new serviceman gets: the first gap in the numbers, else one past the last.
    static int NextServicemanNumber(TTableOf<Tbl::Servman> &servman);
    // A day-schedule time field set from text: "24:00:00" is the last moment of the day; false (field
    // unchanged) for a text that is no time.
    static bool SetTimeFieldText(TTableOf<Tbl::DNSTDAG> &t, TTableField<Tbl::DNSTDAG> field, const QString &text);

    // The views, by their component names; each is typed by its table, so a field of another table
    // read from it stops the build.
    TTableOf<Tbl::DNSTDAG> *tblDnstdag = nullptr, *tblDnstDagLookUp = nullptr, *tblDagindelingNaam = nullptr;
    TTableOf<Tbl::DNSTKAL> *tblDnstkal = nullptr, *tblDienstKalDag = nullptr;
    TLogboekView *tblLogboek = nullptr, *tblLogBoekRep = nullptr;
    TTableOf<Tbl::Logboek> *tblLog = nullptr;
    TTableOf<Tbl::Lokatie> *tblLokatie = nullptr, *tblKopieLokatie = nullptr, *tblLokatieDisable = nullptr;
    TTableOf<Tbl::Operator> *tblOperator = nullptr;
    TTableOf<Tbl::Servgrp> *tblServgrp = nullptr, *tblServiceGroepNaam = nullptr;
    TServkrsView *tblServkrs = nullptr;
    TTableOf<Tbl::Servkrs> *tblServGroepMan = nullptr;
    TTableOf<Tbl::Servman> *tblServman = nullptr, *tblServicemanNaam = nullptr;
    TTableOf<Tbl::Optie> *tblOptie = nullptr, *tblSpeechOptions = nullptr;
    TTableOf<Tbl::REPVELD> *tblRepVeld = nullptr;
    TTableOf<Tbl::REPORTER> *tblReporter = nullptr;
    TTableOf<Tbl::Servopr> *tblServOpr = nullptr, *tbServOpr1 = nullptr;
    TTableOf<Tbl::Stat24u> *tblStat24U = nullptr;
    TTableOf<Tbl::MELDERS> *tblMelders = nullptr;
    TTableOf<Tbl::Version> *tblVersion = nullptr;
    TTableOf<Tbl::ND_Mod> *tblND_Mod = nullptr, *tblNudam = nullptr;
    TTableOf<Tbl::mail> *tblMail = nullptr;
    TTableOf<Tbl::Outputs> *tblOutputs = nullptr;
    TTableOf<Tbl::Local> *tblLocal = nullptr;
    TAlarmView *tblAlarm = nullptr;
    TTableOf<Tbl::Alarm> *tblKopieAlarm = nullptr, *tblAlarmZoek = nullptr, *tblAlarmMap = nullptr,
                         *tblAlarmDisable = nullptr, *tblAlarmLog = nullptr;
    TTableOf<Tbl::Taal> *tblTaal = nullptr;
    TStatAlrmView *tblStatAlrm1 = nullptr;
    TTableOf<Tbl::maps> *tblMaps = nullptr;
    TTableOf<Tbl::Speech> *tblSpeechWords = nullptr;
    TTableOf<Tbl::Statcomm> *tblStatComDisable = nullptr;
    TTableOf<Tbl::Statopr> *tblStatOprDisable = nullptr;
    TTableOf<Tbl::Instel> *tblInstel = nullptr;

private:
    template <class Field>
    struct TRange {
        std::optional<Field> field;
        QVariant from, till;
    };
    template <class Field>
    struct TValueFilter {
        std::optional<Field> field;
        QVariant value;
    };
    using TLogField = TTableField<Tbl::Logboek>;

    template <class TView>
    void AddView(TView *&member, const char *name, typename TView::Fields index = {});

    void Create(const QStringList &args);
    void MakeViews();
    void AddLookups();
    void AddInsertHandlers();
    void OpenStartTables();
    void tblLogboekCalcFields(TLogboekView &t, bool viewerSetting);
    void tblStatAlrm1CalcFields(TStatAlrmView &t);
    template <class Table>
    static QString LookupText(TTableOf<Table> &lookup, const QVariantList &key, TTableField<Table> field);
    static bool InRange(TLogboekView &t, const TRange<TLogField> &range);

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
    std::unique_ptr<TTableOf<Tbl::Servman>> m_lkServman;
    std::unique_ptr<TTableOf<Tbl::Lokatie>> m_lkLokatie;
    std::unique_ptr<TTableOf<Tbl::Operator>> m_lkOperator;
    std::unique_ptr<TTableOf<Tbl::Servgrp>> m_lkServgrp;
    std::unique_ptr<TTableOf<Tbl::Alarm>> m_lkAlarmSys, m_lkAlarmCode;

    TValueFilter<TTableField<Tbl::Alarm>> m_alarmFilter, m_logLocationFilter;
    TValueFilter<TTableField<Tbl::Servkrs>> m_servkrsFilter;
    TValueFilter<TLogField> m_logAlarmFilter;
    TRange<TLogField> m_logRange1, m_logRange2;
    int m_lastLogAlarm = 0;
};
