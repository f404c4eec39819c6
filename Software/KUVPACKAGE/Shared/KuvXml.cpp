/*
 * Reads a definitions file into locations with their alarms, and writes such a file back. Reading
 * is one forward pass of QXmlStreamReader over bytes already held in memory. TDefinitionsReader
 * counts the element depth: depth 1 must be the root, depth 2 is a location and depth 3 is an
 * alarm of the location last taken. The first fault ends the read with a TKuvXmlRead that carries
 * the error, the place and the message. Write builds the text with Element and Escape, so that
 * every character it keeps fits in Latin-1.
 */
#include "KuvXml.h"

#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

#include <optional>

namespace {

const QString kCode = QStringLiteral("Code");
const QString kName = QStringLiteral("Name");

QString PlaceText(const TKuvXmlPlace &at) { return QStringLiteral("line %1, column %2").arg(at.line).arg(at.column); }

// The definitions of a failed read stay empty. The place is added to the message only when a line
// is known; the file checks in ReadFile pass no place, so their message stands alone.
TKuvXmlRead Failed(TKuvXmlError error, const QString &message, const TKuvXmlPlace &at = {})
{
    TKuvXmlRead read;
    read.error = error;
    read.at = at;
    read.message = at.line > 0 ? QStringLiteral("%1 (%2)").arg(message, PlaceText(at)) : message;
    return read;
}

// What the reader is in: the element at each depth is a location (depth 2) or an alarm (depth 3)
// only while its parent was taken.
class TDefinitionsReader {
public:
    // The reader works on its own copy of the limits. Run is meant to be called once, because the
    // stream and the collected definitions are used up by it.
    TDefinitionsReader(const QByteArray &bytes, const TKuvXmlLimits &limits) : m_xml(bytes), m_limits(limits) { }

    TKuvXmlRead Run()
    {
        while (!m_xml.atEnd()) {
            switch (m_xml.readNext()) {
            // A document type declaration is refused as soon as the reader meets it, before any
            // entity in it can be used.
            case QXmlStreamReader::DTD:
                return Failed(TKuvXmlError::DocumentType,
                              QStringLiteral("The file declares a document type, which a definitions file never has"),
                              Here());
            // A comment or processing instruction before the root counts as a wrong root. The XML
            // declaration is reported as StartDocument, not as a processing instruction, so it
            // passes.
            case QXmlStreamReader::Comment:
            case QXmlStreamReader::ProcessingInstruction:
                if (!m_rootSeen)
                    return WrongRoot();
                break;
            case QXmlStreamReader::StartElement:
                if (auto failed = StartElement())
                    return *failed;
                break;
            case QXmlStreamReader::EndElement:
                // Closing a location clears the taken index, so no later depth-3 element can be
                // filed under it.
                if (m_depth == 2)
                    m_location = -1;
                --m_depth;
                break;
            default: break;
            }
        }
        // A stream error also makes atEnd true, so malformed or truncated input leaves the loop
        // and is reported here with the place where reading stopped.
        if (m_xml.hasError())
            return Failed(TKuvXmlError::NotWellFormed,
                          QStringLiteral("The file is not well-formed XML: ") + m_xml.errorString(), Here());
        // On success the error stays None and the message stays empty.
        TKuvXmlRead read;
        read.definitions = std::move(m_definitions);
        return read;
    }

private:
    // After a StartElement this is the end of the start tag, which is the place stored with each
    // location and alarm.
    TKuvXmlPlace Here() const { return {m_xml.lineNumber(), m_xml.columnNumber()}; }

    TKuvXmlRead WrongRoot() const
    {
        return Failed(TKuvXmlError::WrongRoot, QStringLiteral("The file's root element is not ") + TKuvXml::kRoot,
                      Here());
    }

    std::optional<TKuvXmlRead> StartElement()
    {
        // The depth is raised before the check, so with kMaxDepth 32 the first element at depth 33
        // fails the file. Elements below depth 3 are not used but still count toward this limit.
        ++m_depth;
        if (m_depth > TKuvXml::kMaxDepth)
            return Failed(TKuvXmlError::TooDeep,
                          QStringLiteral("The file nests elements deeper than %1 levels").arg(TKuvXml::kMaxDepth),
                          Here());
        if (m_depth == 1) {
            m_rootSeen = true;
            // Only the first element can be at depth 1; the stream reader itself rejects a second
            // root as not well-formed.
            if (m_xml.qualifiedName() != TKuvXml::kRoot)
                return WrongRoot();
            return std::nullopt;
        }
        if (m_depth == 2) {
            // Each new location first drops the previous one. If this location is passed over, its
            // alarms are passed over too.
            m_location = -1;
            int code = 0;
            QString name;
            if (auto failed = Take(code, name))
                return failed;
            // With the default limits, codes 1 to 9999 are taken. Code 0, a negative code or code
            // 10000 skips the element without failing.
            if (!name.isNull() && code >= 1 && code <= m_limits.maxLocation) {
                m_definitions.locations.push_back({code, name, Here(), {}});
                // The index is taken after push_back, so it points at the location just added.
                m_location = int(m_definitions.locations.size()) - 1;
            }
            return std::nullopt;
        }
        // Depth-3 elements under a skipped location are not read at all, so a bad code there
        // cannot fail the file.
        if (m_depth == 3 && m_location >= 0) {
            int code = 0;
            QString name;
            if (auto failed = Take(code, name))
                return failed;
            // The alarm's code is checked against its own limit, which is 999 by default.
            if (!name.isNull() && code >= 1 && code <= m_limits.maxAlarm)
                m_definitions.locations[size_t(m_location)].alarms.push_back({code, name, Here()});
        }
        return std::nullopt;
    }

    // The element's code and name when it has both attributes (name stays null otherwise); a code
    // that is no whole number fails the file.
    std::optional<TKuvXmlRead> Take(int &code, QString &name) const
    {
        // Either attribute missing returns with name still null. The element is then skipped, even
        // when its Code is not a number.
        const QXmlStreamAttributes attributes = m_xml.attributes();
        if (!attributes.hasAttribute(kCode) || !attributes.hasAttribute(kName))
            return std::nullopt;
        const QString codeText = attributes.value(kCode).toString();
        // When both attributes are present, a code that cannot be parsed fails the whole read,
        // even if the element would have been skipped for its range.
        if (!TKuvXml::ParseCode(codeText, code))
            return Failed(TKuvXmlError::BadCode,
                          QStringLiteral("\"%1\" is not a valid code of element %2")
                              .arg(codeText, m_xml.qualifiedName().toString()),
                          Here());
        name = attributes.value(kName).toString();
        // An empty Name attribute may come back as a null string. It is replaced by an empty,
        // non-null string, so Name="" still counts as present.
        if (name.isNull())
            name = QLatin1String("");
        return std::nullopt;
    }

    QXmlStreamReader m_xml;
    TKuvXmlLimits m_limits;
    TKuvXmlDefinitions m_definitions;
    int m_depth = 0;
    int m_location = -1; // index of the location element now open, -1 when none is taken
    bool m_rootSeen = false;
};

// Appends text as attribute content. A surrogate pair becomes one code point, and a lone surrogate
// is dropped. The four markup characters become entities, and characters that XML 1.0 cannot hold
// are dropped. Each code point that is a tab or line end, in U+007F to U+009F, or above U+00FF is
// written as a decimal reference. For example, "é" is written as itself, but "€" becomes "&#8364;"
// and a tab becomes "&#9;".
void Escape(QString &out, const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            ++i;
        } else if (QChar::isSurrogate(c)) {
            continue; // half a character: XML cannot hold it
        }
        switch (c) {
        case U'&': out += QLatin1String("&amp;"); continue;
        case U'<': out += QLatin1String("&lt;"); continue;
        case U'>': out += QLatin1String("&gt;"); continue;
        case U'"': out += QLatin1String("&quot;"); continue;
        default: break;
        }
        // Tab and line ends as references survive the reader's normalisation of attribute values;
        // other control characters and non-characters XML 1.0 cannot hold at all.
        const bool lineControl = c == U'\t' || c == U'\n' || c == U'\r';
        if ((c < 0x20 && !lineControl) || c == 0xFFFE || c == 0xFFFF)
            continue;
        // Above Latin-1, and the C1 range that readers often take as another code page.
        if (lineControl || (c >= 0x7F && c <= 0x9F) || c > 0xFF)
            out += QStringLiteral("&#%1;").arg(quint32(c));
        else
            out += QChar(char16_t(c));
    }
}

// Writes one start tag with Code in decimal and the escaped Name, self-closed when empty is set.
void Element(QString &out, const char *indent, const char *tag, int code, const QString &name, bool empty)
{
    out += QLatin1String(indent);
    out += QLatin1Char('<') + QLatin1String(tag) + QLatin1String(" Code=\"") + QString::number(code) +
        QLatin1String("\" Name=\"");
    Escape(out, name);
    out += empty ? QLatin1String("\"/>\n") : QLatin1String("\">\n");
}

} // namespace

bool TKuvXml::ParseCode(const QString &text, int &code)
{
    // Surrounding whitespace is trimmed, one sign is optional and at least one ASCII digit must
    // follow. A lone sign or an empty text fails.
    const QString t = text.trimmed();
    qsizetype i = 0;
    if (i < t.size() && (t.at(i) == u'+' || t.at(i) == u'-'))
        ++i;
    if (i == t.size())
        return false;
    for (qsizetype j = i; j < t.size(); ++j)
        if (t.at(j) < u'0' || t.at(j) > u'9')
            return false;
    bool ok = false;
    // The digit check has already passed, so toInt fails only on a value outside the int range,
    // such as "99999999999". On any failure code is left as it was. For example, " +12 " gives 12
    // and "-5" gives -5, which the reader then skips as out of range.
    const int value = t.toInt(&ok);
    if (ok)
        code = value;
    return ok;
}

TKuvXmlRead TKuvXml::ReadFile(const QString &fileName, const TKuvXmlLimits &limits)
{
    // A missing path or a directory is NotFound, and none of these checks carries a place.
    const QFileInfo info(fileName);
    if (!info.exists() || info.isDir())
        return Failed(TKuvXmlError::NotFound, QStringLiteral("File not found: ") + fileName);
    const QString tooLarge = QStringLiteral("The file is larger than %1 MB").arg(kMaxBytes / (1024 * 1024));
    // The size check comes before the file is opened, so a file that is too large is refused
    // without reading any of it.
    if (info.size() > kMaxBytes)
        return Failed(TKuvXmlError::TooLarge, tooLarge);
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return Failed(TKuvXmlError::Unreadable, QStringLiteral("The file cannot be read: ") + file.errorString());
    // A file that grows while it is read (or a device) is cut off here rather than read without end.
    const QByteArray bytes = file.read(kMaxBytes + 1);
    if (bytes.size() > kMaxBytes)
        return Failed(TKuvXmlError::TooLarge, tooLarge);
    return Read(bytes, limits);
}

TKuvXmlRead TKuvXml::Read(const QByteArray &bytes, const TKuvXmlLimits &limits)
{
    // The same limit applies to bytes passed in directly, as in ReadFile.
    if (bytes.size() > kMaxBytes)
        return Failed(TKuvXmlError::TooLarge,
                      QStringLiteral("The file is larger than %1 MB").arg(kMaxBytes / (1024 * 1024)));
    TDefinitionsReader reader(bytes, limits);
    return reader.Run();
}

QByteArray TKuvXml::Write(const TKuvXmlDefinitions &definitions)
{
    // The declared encoding matches the final toLatin1. Escape leaves only characters up to U+00FF
    // in the text, and the tags and codes are ASCII.
    QString out = QStringLiteral("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<") + kRoot + QStringLiteral(">\n");
    for (const TKuvXmlLocation &l : definitions.locations) {
        // A location without alarms is self-closed and gets no end tag.
        Element(out, "  ", "Location", l.code, l.name, l.alarms.empty());
        if (l.alarms.empty())
            continue;
        for (const TKuvXmlAlarm &a : l.alarms)
            Element(out, "    ", "Alarm", a.code, a.name, true);
        out += QLatin1String("  </Location>\n");
    }
    out += QStringLiteral("</") + kRoot + QStringLiteral(">\n");
    return out.toLatin1();
}
