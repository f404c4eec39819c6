#pragma once
// TVersionInfo reads the version fields of a program file and can show them in linked controls.
//
// A program's version fields are a block that the build embeds in the executable (see
// cmake/version_block.cpp.in): a marker, then "key=value" pairs each ended by a NUL, the whole
// ended by an empty pair. "Translation" holds the language and code page pairs (eight hex digits
// each, "040904e4"); the other pairs form the string table of the first pair, so they answer to
// "\StringFileInfo\040904e4\<key>" as a version resource does.

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <stdexcept>

class EVersionInfoError : public std::runtime_error {
public:
    explicit EVersionInfoError(const QString &message);
    QString Message() const;
};

class TVersionInfo : public QObject {
    Q_OBJECT

public:
    // The keys, in the order in which linked controls are updated.
    enum TVersionKey {
        vkCompanyName,
        vkFileDescription,
        vkFileVersion,
        vkInternalName,
        vkLegalCopyRight,
        vkOriginalFileName,
        vkProductName,
        vkProductVersion,
    };
    static constexpr int KeyCount = 8;
    static QString KeyName(TVersionKey key);

    struct TTranslation {
        quint16 language = 0;
        quint16 codePage = 0;
    };

    // With an owner, the running program's version fields are loaded (errors ignored).
    explicit TVersionInfo(QObject *owner = nullptr);

    // Forgets the previous fields and loads those of the file (empty: the running program).
    // A file without version fields leaves every value empty. A file that cannot be read, or
    // whose fields are cut off, raises EVersionInfoError
    // ("Cannot retrieve Version Information for <file>").
    void LoadVersionInfo(const QString &fileName = QString());

    // The value of the key (matched without regard to case) in the first translation's string
    // table; empty when nothing is loaded or the key is missing.
    QString GetVersionValue(const QString &key) const;
    QString GetVersionValue(TVersionKey key) const { return GetVersionValue(KeyName(key)); }

    QByteArray VersionBlock() const { return block_; } // empty when none is loaded
    QList<TTranslation> Translations() const { return translations_; }

    // Linked controls: each shows its key's value in its "text" property. Setting a link updates
    // every linked control; a control that is destroyed drops out of its link by itself.
    void SetCtl(TVersionKey key, QWidget *control);
    QWidget *Ctl(TVersionKey key) const { return links_[key]; }

    void SetCtlCompanyName(QWidget *c) { SetCtl(vkCompanyName, c); }
    void SetCtlFileDescription(QWidget *c) { SetCtl(vkFileDescription, c); }
    void SetCtlFileVersion(QWidget *c) { SetCtl(vkFileVersion, c); }
    void SetCtlInternalName(QWidget *c) { SetCtl(vkInternalName, c); }
    void SetCtlLegalCopyRight(QWidget *c) { SetCtl(vkLegalCopyRight, c); }
    void SetCtlOriginalFileName(QWidget *c) { SetCtl(vkOriginalFileName, c); }
    void SetCtlProductName(QWidget *c) { SetCtl(vkProductName, c); }
    void SetCtlProductVersion(QWidget *c) { SetCtl(vkProductVersion, c); }
    QWidget *CtlCompanyName() const { return Ctl(vkCompanyName); }
    QWidget *CtlFileDescription() const { return Ctl(vkFileDescription); }
    QWidget *CtlFileVersion() const { return Ctl(vkFileVersion); }
    QWidget *CtlInternalName() const { return Ctl(vkInternalName); }
    QWidget *CtlLegalCopyRight() const { return Ctl(vkLegalCopyRight); }
    QWidget *CtlOriginalFileName() const { return Ctl(vkOriginalFileName); }
    QWidget *CtlProductName() const { return Ctl(vkProductName); }
    QWidget *CtlProductVersion() const { return Ctl(vkProductVersion); }

    // The bytes that open a version block.
    static QByteArray BlockMarker();

private:
    void Clear();
    void UpdateLinks();
    static QList<TTranslation> ParseTranslations(const QString &value);
    static QString SubBlock(const TTranslation &translation, const QString &key);

    QByteArray block_;
    QList<TTranslation> translations_;
    QMap<QString, QString> values_; // lower-cased sub-block path -> value
    QPointer<QWidget> links_[KeyCount];
};
