#pragma once
// The program around the NuDam machine, as the machine sees it: every line, log entry, monitor
// line and status text is kept for the test to look at, and the settings are plain members.
#include "NetworkHost.h"

#include <QMap>
#include <QRegularExpression>
#include <QStringList>

class TFakeNetworkHost : public INetworkHost {
public:
    explicit TFakeNetworkHost(TDatabase *db) : db(db) { }

    void SendLine(const QString &line) override { lines << line; }
    void Log(const QString &text) override { log << text; }
    void LogPlain(const QString &text) override { log << text; }
    void Monitor(const QString &text) override { monitor << text; }
    void ShowDebug(const QString &text) override { debug << text; }
    void SetStatusPanel(int panel, const QString &text) override { panels[panel] = text; }
    QString WatchdogLine() const override { return QStringLiteral("[KUV WD 09]"); }
    void RequestOutputSync() override
    {
        syncRunning = true;
        lines << QStringLiteral("[KUV SYNCDB 0]");
    }
    bool OutputSyncRunning() const override { return syncRunning; }
    int ComPortIndex() const override { return comPortIndex; }
    int SteadyCounter() const override { return steadyCounter; }
    int SampleInterval() const override { return sampleInterval; }
    QString MaxSearchText() const override { return maxSearch; }
    bool RemoveFailingModules() const override { return removeFailing; }
    QString DefaultDelayText() const override { return defaultDelay; }
    QString DefaultRepeatText() const override { return defaultRepeat; }
    bool GeneralRecover() const override { return generalRecover; }
    int RecoverDelaySeconds() const override { return recoverDelay; }
    bool EditSettings() const override { return editSettings; }
    bool SearchRequested() const override { return searchRequested; }
    void EndSearch() override { searchRequested = false; }
    void SetSearchEnabled(bool enabled) override { searchEnabled = enabled; }
    void RefreshModuleViews() override { ++refreshes; }
    void ReportAddressClash(int address, const QString &text) override
    {
        clashes << address;
        log << text;
    }
    TDatabase *Database() const override { return db; }
    QString LogPath() const override { return {}; }
    void RotateLogIfLarge() override { ++rotations; }
    void WakeNetwork() override { ++wakes; }
    void StoreFailed(const QString &store, const QString &error) override
    {
        storeEvents << store + ": failed " + error;
    }
    void StoreWorks(const QString &store) override { storeEvents << store + ": works"; }
    void NetworkCannotStart(const QString &text) override { cannotStart << text; }

    // The lines sent that begin with the text.
    QStringList Sent(const QString &prefix) const
    {
        return lines.filter(QRegularExpression('^' + QRegularExpression::escape(prefix)));
    }

    TDatabase *db;
    QStringList lines, log, monitor, debug;
    QStringList storeEvents; // as the machine reported its writes
    QStringList cannotStart; // what the machine said of a network that cannot start
    QMap<int, QString> panels;
    QList<int> clashes;
    int comPortIndex = 0;
    int steadyCounter = 3;
    int sampleInterval = 15;
    QString maxSearch = QStringLiteral("20");
    bool removeFailing = false;
    QString defaultDelay = QStringLiteral("2");
    QString defaultRepeat = QStringLiteral("0");
    bool generalRecover = false;
    int recoverDelay = 2;
    bool editSettings = false;
    bool searchRequested = false;
    bool searchEnabled = true;
    int refreshes = 0;
    int rotations = 0;
    int wakes = 0;
    bool syncRunning = false; // the engine's "OK" to a sync request clears it
};
