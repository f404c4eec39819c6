#pragma once
// A named object that lives exactly as long as some process holds it open, like the named kernel
// objects the programs use to find each other ("Kuvmeld", "MeldBestaat", ...).
//
// Each name is a file in KuvRuntimeFolder(); holding the object is holding an OFD lock on it. The
// kernel drops the lock when the last descriptor of the holder goes, also on kill -9, so no stale
// object ever survives its process. The descriptor is close-on-exec: a program started by a holder
// does not hold the object too. Names keep their case ("Kuvmeld" and "KUVMELD" are two objects).

#include <QString>

class TNamedObject {
public:
    TNamedObject() = default;
    explicit TNamedObject(const QString &name) { Open(name); }
    ~TNamedObject() { Close(); }
    TNamedObject(const TNamedObject &) = delete;
    TNamedObject &operator=(const TNamedObject &) = delete;

    // Opens the object, creating it when no process holds it. False when the runtime folder or the
    // object's file cannot be used. AlreadyExisted() then tells whether another holder was there.
    bool Open(const QString &name);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }
    bool AlreadyExisted() const { return m_alreadyExisted; }
    QString Name() const { return m_name; }

    // Whether any holder (this process included) has the object open. Takes nothing.
    static bool Exists(const QString &name);
    static QString FileFor(const QString &name); // empty when the runtime folder is unusable

private:
    int m_fd = -1;
    bool m_alreadyExisted = false;
    QString m_name;
};
