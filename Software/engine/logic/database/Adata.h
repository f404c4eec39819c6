#pragma once
// The engine's data module: every table the engine reads or writes is one of its views, each with
// its own index or filter, so that every machine has a cursor of its own. Creating it opens them
// all on the data directory and writes the built-in rows; its handlers log failed writes and send a
// new alarm status row on its way.

#include "LocalOutputs.h"
#include "TypedTables.h"
#include "tablestore/TableStore.h"

#include <QObject>
#include <QString>

#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <type_traits>

class TKuvData : public QObject, public TLocalOutputs {
    Q_OBJECT
public:
    // dataDirectory: the directory of the alias as the main window found it.
    explicit TKuvData(const QString &dataDirectory, QObject *parent = nullptr);
    ~TKuvData() override;

    bool DatabaseNotOpened() const { return m_notOpened; }
    // After a failed Open: what the user is told about the table that could not be opened (empty
    // when no table was named); the window layer shows it.
    QString OpenErrorMessage() const { return m_openError; }
    QString DataDirectory() const { return m_dataDir; }
    QString WavFolder() const { return m_wavFolder; }
    QString BaseFolder() const { return m_baseFolder; }
    TDatabase &Database() { return m_db; }

    // The engine's one thread runs every machine, the device's replies and the open interface:
    // once they run, a step waits this long for another program's write, then fails with the
    // store's error and is run again at its machine's next tick.
    static constexpr int kStepBusyTimeoutMs = 200;
    // An alarm taken in (and the number it gets) is never refused for a write of another program:
    // it waits this long for the database, longer than any person's change takes to commit.
    static constexpr int kIntakeBusyTimeoutMs = 10000;

    // A view by its component name ("tbStatOpr3"); nullptr for an unknown name.
    TTable *View(const QString &name) const;
    QStringList ViewNames() const;

    // The views the rest of the engine uses by name, each typed by its table.
    TTableOf<Tbl::Statopr> *tbStatOpr = nullptr, *tbStatOpr3 = nullptr, *tbStatOprDebug = nullptr,
                           *tblStatOprNummers = nullptr, *tblStatOpr4 = nullptr, *tbStatOprMain = nullptr;
    TTableOf<Tbl::Alarm> *tbAlarm = nullptr, *tblAlarmOpt = nullptr, *tbRepAlarm = nullptr, *tbCommAlarm = nullptr,
                         *tblAlarmOutput = nullptr, *tblAlarm3 = nullptr, *tblAlarmOutput2 = nullptr,
                         *tblAlarmOutput3 = nullptr, *tbalarmlookup = nullptr, *tbCommAlarm2 = nullptr,
                         *tblMailAlarm = nullptr, *tbAlarmSearch = nullptr;
    TTableOf<Tbl::Servkrs> *tbServKrs = nullptr;
    TTableOf<Tbl::Servgrp> *tbServgrp = nullptr;
    TTableOf<Tbl::Servman> *tbServMan = nullptr, *tbServManLookup = nullptr, *tbRepServman = nullptr,
                           *tbCommServMan = nullptr, *tblMailServMan = nullptr;
    TTableOf<Tbl::DNSTKAL> *tbDnstKal = nullptr;
    TTableOf<Tbl::DNSTDAG> *tbDnstDag = nullptr;
    TTableOf<Tbl::Logboek> *tbLogBoek = nullptr, *tblLogboek_Mail = nullptr, *tbLogSearch = nullptr;
    TTableOf<Tbl::Statlok> *tbStatLok = nullptr;
    TTableOf<Tbl::Statlok, Tbl::Calc::Statlok> *tblMeldStatLok = nullptr;
    TTableOf<Tbl::Instel> *tbInstel = nullptr;
    TTableOf<Tbl::Version> *tblVersion = nullptr;
    TTableOf<Tbl::Lokatie> *tblocatielookup = nullptr, *tbRepLokatie = nullptr, *tblMailLocatie = nullptr,
                           *tblLocInfo = nullptr;
    TTableOf<Tbl::statalrm> *tblStatAlarm1 = nullptr;
    TTableOf<Tbl::Meld_Buf> *tblMeldBuf = nullptr, *tblMeldBuf3 = nullptr, *tblMeldBuf2 = nullptr;
    TTableOf<Tbl::StatRust> *tblStatRust1 = nullptr, *tblStatRust2 = nullptr;
    TTableOf<Tbl::Operator> *tbMeldOperator = nullptr, *tbOperatorLookup = nullptr, *tblMailOperator = nullptr;
    TTableOf<Tbl::REPVELD> *tbRepRepVeld = nullptr;
    TTableOf<Tbl::Servopr> *tbRepServOpr = nullptr;
    TTableOf<Tbl::Statcomm> *tbCommStatComm = nullptr, *tbCommStatComm2 = nullptr, *tblStatCommCancel = nullptr;
    TTableOf<Tbl::Stat24u> *tbComm24uur = nullptr;
    TTableOf<Tbl::Optie> *tbCommOptie = nullptr, *tblSpeechOptions = nullptr;
    TTableOf<Tbl::dde> *tbCommDde = nullptr;
    TTableOf<Tbl::Taal> *tbCommTaal = nullptr;
    TTableOf<Tbl::MailLog> *tblOprMailLog = nullptr, *tblMailLog = nullptr;
    TTableOf<Tbl::mail> *tblMail = nullptr;
    TTableOf<Tbl::REPORTER> *tblReporter = nullptr;
    TTableOf<Tbl::Speech> *tblSpeechWords = nullptr;
    TTableOf<Tbl::Outputs> *tblOutputs = nullptr, *tblSetOutput = nullptr, *tblOutputOpt = nullptr;

    // Saves and refreshes an output view; errors are ignored (the open interface server and the
    // call-out engine call these after switching outputs).
    void RefreshOutputs();
    void RefreshSetOutput();

    // The hold counters of the local interfaces' outputs: a new alarm status row with a local alarm
    // raises them, the alarm processing lowers them when the alarm's hold ends.
    void OutputActivate(int localId, const QString &address) override;
    void OutputRelease(int localId, const QString &address) override;

    // The after-post handler of tbStatOpr3: every new alarm status row moves to state 1, or to 2
    // with its call delay, and switches its local output.
    void tbStatOpr3AfterPost(TTableOf<Tbl::Statopr> &table);

    // Derives the Wav and base folders from a data directory.
    static void DeriveFolders(const QString &dataDirectory, QString &wavFolder, QString &baseFolder);

    // Opens every view and writes the built-in rows; false (and the flag set) on failure.
    bool Open();

private:
    // Makes the view, names it, sets its order and filter and, with handlers, its error events.
    template <class Table, class... Calc>
    void makeView(TTableOf<Table, Calc...> *TKuvData::*member, const char *name,
                  std::initializer_list<TTableField<std::type_identity_t<Table>>> indexFields,
                  const std::optional<TFilterOf<std::type_identity_t<Table>>> &filter = {}, bool handlers = true);
    void bindHandlers(TTable *t);
    void calcMeldStatLok();

    QString m_dataDir;
    QString m_wavFolder;
    QString m_baseFolder;
    bool m_notOpened = false;
    QString m_openError;
    TDatabase m_db;
    std::vector<std::unique_ptr<TTable>> m_views; // in the order the module holds them
    std::map<QString, TTable *> m_byName;
};

// The engine's own database error class (the application's handler shows and logs it apart).
class EKuvDbError : public std::runtime_error {
public:
    explicit EKuvDbError(const QString &message) : std::runtime_error(message.toStdString()) { }
};
