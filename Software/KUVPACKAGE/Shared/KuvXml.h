#pragma once
// The definitions file of locations and alarms, as the console exports it and the console and the
// field interface import it: XML 1.0 in ISO-8859-1 with the root "KuvDefinitions", below it one
// element per location (attributes "Code" and "Name"), below each location one element per alarm
// (the same attributes). Elements are read by their place and attributes only; an element without
// both attributes, or with a code outside the range, is passed over with everything below it.
//
// The file may come from anywhere, so the reader trusts nothing in it: a document type declaration
// (the only way to external files or to entities that expand without end) is refused, as are files
// larger than kMaxBytes and elements nested deeper than kMaxDepth. The whole file is read before
// anything is done with it, so a fault anywhere in it stops the import before any change, and is
// told with the line and column where it lies.

#include <QByteArray>
#include <QString>

#include <vector>

// Where an element stands in the file (the end of its start tag); 0 when unknown.
struct TKuvXmlPlace {
    qint64 line = 0;
    qint64 column = 0;
    bool operator==(const TKuvXmlPlace &) const = default;
};

struct TKuvXmlAlarm {
    int code = 0;
    QString name;
    TKuvXmlPlace at;
};

struct TKuvXmlLocation {
    int code = 0;
    QString name;
    TKuvXmlPlace at;
    std::vector<TKuvXmlAlarm> alarms;
};

struct TKuvXmlDefinitions {
    std::vector<TKuvXmlLocation> locations;
};

// The codes an import takes: locations from 1 to maxLocation, alarms from 1 to maxAlarm.
struct TKuvXmlLimits {
    int maxLocation = 9999;
    int maxAlarm = 999;
};

enum class TKuvXmlError {
    None,
    NotFound, // the file does not exist
    Unreadable, // it cannot be opened
    TooLarge, // more than kMaxBytes
    NotWellFormed, // not XML, or not whole
    WrongRoot, // the first node is not the element "KuvDefinitions"
    DocumentType, // it declares a document type (external files, entities)
    TooDeep, // elements nested deeper than kMaxDepth
    BadCode, // a "Code" that is not a whole number
};

struct TKuvXmlRead {
    TKuvXmlError error = TKuvXmlError::None;
    QString message; // English, with the place; empty when read
    TKuvXmlPlace at;
    TKuvXmlDefinitions definitions;
    bool Ok() const { return error == TKuvXmlError::None; }
};

class TKuvXml {
public:
    static constexpr qint64 kMaxBytes = 64LL * 1024 * 1024;
    static constexpr int kMaxDepth = 32;
    static inline const QString kRoot = QStringLiteral("KuvDefinitions");

    static TKuvXmlRead ReadFile(const QString &fileName, const TKuvXmlLimits &limits = {});
    static TKuvXmlRead Read(const QByteArray &bytes, const TKuvXmlLimits &limits = {});

    // The file's bytes: the declaration with encoding "ISO-8859-1", the root, a "Location" element
    // per location and an "Alarm" element per alarm, in the order given. Characters outside
    // Latin-1 are written as character references, so every name comes back as it was.
    static QByteArray Write(const TKuvXmlDefinitions &definitions);

    // A code as a whole number: optional blanks around an optional sign and decimal digits.
    static bool ParseCode(const QString &text, int &code);
};
