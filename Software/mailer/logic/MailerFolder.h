#pragma once
// The mailer's folder and the folders beside it (the exchange folder of the responses), as the
// mailer reaches them: every step below the folder's parent is opened through the descriptor of
// the step before it and never through a symbolic link, so a link planted in the folder, in place
// of the folder or of a folder on the way cannot lead a read or a write elsewhere. Only plain files
// with no second name are read, and a file is written under a name of its own and put in place
// only where no file stands, or where one of the mailer's own stands that it may replace.
//
// A place is the list of names below the folder's parent, the folder's own name first for a file
// in the folder.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

class TMailerFolder {
public:
    enum class TRead { Done, Missing, Refused };

    explicit TMailerFolder(const QString &folder);

    // The place of a path relative to the folder as a command names it ("..\KUV\A1.INI",
    // ".\A1.TXT"); empty when it is absolute or leads out of the folder's parent.
    QStringList Place(const QString &relative) const;
    QStringList InFolder(const QString &name) const { return {m_name, name}; }
    // True for a place below the folder itself (not merely beside it).
    bool Inside(const QStringList &place) const;
    QString Path(const QStringList &place) const;

    // Whether the folder itself can be used; why not in error.
    bool Usable(QString &error) const;
    // A plain file's bytes. Missing: no such file (or none this user may read); Refused: a link, not
    // a plain file or a file with a second name, with the reason in error.
    TRead Read(const QStringList &place, QByteArray &bytes, QString &error) const;
    // Puts the bytes in place as a new file. An existing file is replaced only when it is a plain
    // file of this user with no second name whose bytes mayReplace accepts; false with the reason.
    bool Create(const QStringList &place, const QByteArray &bytes,
                const std::function<bool(const QByteArray &)> &mayReplace, QString &error) const;
    // Adds the bytes at the end of a file of this user, made when missing. When it holds more than
    // rotateAbove bytes it first becomes place + ".old" (replacing an older one of this user).
    bool Append(const QStringList &place, const QByteArray &bytes, qint64 rotateAbove) const;
    // Removes the name (a link itself, never what it points to); true when it is gone.
    bool Remove(const QStringList &place) const;

private:
    int OpenFolderOf(const QStringList &place, QString &error, bool &refused) const;
    TRead ReadAt(int folderFd, const QStringList &place, QByteArray &bytes, QString &error) const;
    bool MayReplace(int folderFd, const QStringList &place,
                    const std::function<bool(const QByteArray &)> &accept) const;

    QString m_parent;
    QString m_name;
};
