#pragma once
// The engine's data module: every table the engine reads or writes is one of its views, each with
// its own index or filter, so that every machine has a cursor of its own. Creating it opens them
// all on the data directory and writes the built-in rows; its handlers log failed writes and send a
// new alarm status row on its way.

#include "tablestore/TableStore.h"

#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <memory>

class TKuvData : public QObject {
    Q_OBJECT
public:
    // dataDirectory: the directory of the alias as the main window found it.
    explicit TKuvData(const QString &dataDirectory, QObject *parent = nullptr);
    ~TKuvData() override;

    bool DatabaseNotOpened() const { return m_notOpened; }
    QString DataDirectory() const { return m_dataDir; }
    QString WavFolder() const { return m_wavFolder; }
    QString BaseFolder() const { return m_baseFolder; }
    TDatabase &Database() { return m_db; }

    // A view by its component name ("tbStatOpr3"); nullptr for an unknown name.
    TTable *View(const QString &name) const;
    QStringList ViewNames() const;

    // The views the rest of the engine uses by name.
    TTable *tbStatOpr, *tbStatOpr3, *tbStatOprDebug, *tblStatOprNummers, *tblStatOpr4, *tbStatOprMain;
    TTable *tbAlarm, *tblAlarmOpt, *tbRepAlarm, *tbCommAlarm, *tblAlarmOutput, *tblAlarm3, *tblAlarmOutput2,
        *tblAlarmOutput3, *tbalarmlookup, *tbCommAlarm2, *tblMailAlarm, *tbAlarmSearch;
    TTable *tbServKrs, *tbServgrp;
    TTable *tbServMan, *tbServManLookup, *tbRepServman, *tbCommServMan, *tblMailServMan;
    TTable *tbDnstKal, *tbDnstDag;
    TTable *tbLogBoek, *tblLogboek_Mail, *tbLogSearch;
    TTable *tbStatLok, *tblMeldStatLok, *tbInstel, *tblVersion;
    TTable *tblocatielookup, *tbRepLokatie, *tblMailLocatie, *tblLocInfo;
    TTable *tblStatAlarm1, *tblMeldBuf, *tblMeldBuf3, *tblMeldBuf2, *tblStatRust1, *tblStatRust2;
    TTable *tbMeldOperator, *tbOperatorLookup, *tblMailOperator, *tbRepRepVeld, *tbRepServOpr;
    TTable *tbCommStatComm, *tbCommStatComm2, *tblStatCommCancel, *tbComm24uur;
    TTable *tbCommOptie, *tblSpeechOptions, *tbCommDde, *tbCommTaal;
    TTable *tblOprMailLog, *tblMailLog, *tblMail, *tblReporter, *tblSpeechWords;
    TTable *tblOutputs, *tblSetOutput, *tblOutputOpt;

    // Saves and refreshes an output view; errors are ignored (the open interface server and the
    // call-out engine call these after switching outputs).
    void RefreshOutputs();
    void RefreshSetOutput();

    // The output switching of the call-out engine, by local interface and output address; set by
    // the engine once that machine exists.
    std::function<void(int localId, const QString &address)> switchOutputOn;

    // The after-post handler of tbStatOpr3: every new alarm status row moves to state 1, or to 2
    // with its call delay, and switches its local output.
    void tbStatOpr3AfterPost(TTable &table);

    // Derives the Wav and base folders from a data directory.
    static void DeriveFolders(const QString &dataDirectory, QString &wavFolder, QString &baseFolder);

    // Opens every view and writes the built-in rows; false (and the flag set) on failure.
    bool Open();

private:
    struct ViewDef;
    TTable *makeView(const ViewDef &def);
    void bindHandlers(TTable *t);
    void calcMeldStatLok(TTable &t);

    QString m_dataDir;
    QString m_wavFolder;
    QString m_baseFolder;
    bool m_notOpened = false;
    bool m_inStatOpr3AfterPost = false;
    TDatabase m_db;
    std::vector<std::unique_ptr<TTable>> m_views;  // in the order the module holds them
    std::map<QString, TTable *> m_byName;
};

// The engine's own database error class (the application's handler shows and logs it apart).
class EKuvDbError : public std::runtime_error {
public:
    explicit EKuvDbError(const QString &message) : std::runtime_error(message.toStdString()) {}
};
