#pragma once
// A private world for one test: a temporary folder with its own platform configuration file
// (KUV_CONFIG), alias directories for "KUV" and "KUV_DEMO" (KUV_ALIAS_KUV, KUV_ALIAS_KUV_DEMO, each a
// ".../data" folder with its parent free for "meld.act", "Wav" and the like), a runtime folder for
// named objects and local sockets (XDG_RUNTIME_DIR) and a home folder (HOME), so nothing a test does
// reaches the user's real files or another test's objects. Everything is put back when it goes.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QTemporaryDir>

class TempKuvEnvironment {
public:
    // configText: the platform configuration's initial contents (written as it is).
    explicit TempKuvEnvironment(const QString &configText = QString());
    ~TempKuvEnvironment();
    TempKuvEnvironment(const TempKuvEnvironment &) = delete;
    TempKuvEnvironment &operator=(const TempKuvEnvironment &) = delete;

    QString Root() const { return m_dir.path(); }
    QString ConfigFile() const; // <root>/config/kuv.ini
    QString DataDir() const; // <root>/kuv/data        (alias KUV)
    QString DemoDataDir() const; // <root>/kuv-demo/data   (alias KUV_DEMO)
    QString RuntimeDir() const; // <root>/runtime         (XDG_RUNTIME_DIR)
    QString HomeDir() const; // <root>/home            (HOME)

    // Sets or removes a further variable; it is restored afterwards too.
    void Set(const char *name, const QString &value);
    void Unset(const char *name);

private:
    void Remember(const char *name);

    QTemporaryDir m_dir;
    QList<QPair<QByteArray, QPair<bool, QByteArray>>> m_saved; // name, (was set, old value)
};
