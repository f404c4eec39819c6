/*
 * Finds the program's version block by scanning every byte of a file for BlockMarker, using a
 * memory map when the file can be mapped and a full read otherwise. It then parses the NUL-ended
 * "key=value" pairs up to the empty pair and keeps three things: the raw block, the translations,
 * and a map from lower-cased sub-block path to value. Last, it pushes the values into the linked
 * controls. Clear runs at the start of every load, so a load that throws or finds no marker leaves
 * all values empty. SetCtl and the end of each load both refresh the links.
 */
#include "VersInfo.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>

#include <string_view>

namespace {

// Indexed by TVersionKey, so the entries must stay in the enum's order and number KeyCount.
const char *const kKeyNames[TVersionInfo::KeyCount] = {
    "CompanyName",    "FileDescription",  "FileVersion", "InternalName",
    "LegalCopyRight", "OriginalFileName", "ProductName", "ProductVersion",
};

QString CannotRetrieve(const QString &fileName)
{
    return QStringLiteral("Cannot retrieve Version Information for ") + fileName;
}

} // namespace

// The message is carried as a std::string converted from UTF-8 and is turned back by Message.
EVersionInfoError::EVersionInfoError(const QString &message) : std::runtime_error(message.toStdString()) { }

QString EVersionInfoError::Message() const { return QString::fromStdString(what()); }

// No range check is made: key must lie in 0..KeyCount-1.
QString TVersionInfo::KeyName(TVersionKey key) { return QLatin1String(kKeyNames[key]); }

QByteArray TVersionInfo::BlockMarker()
{
    // Put together at run time: written out as one literal, the marker would stand in every
    // program that reads version blocks and be found there in place of the real block.
    QByteArray marker("KUV-VERSION-BLOCK");
    // The result is SOH, the text, SOH and a NUL. Because of that trailing NUL, the first pair
    // starts right after the marker's last byte.
    marker.prepend('\x01');
    marker.append('\x01');
    marker.append('\0');
    return marker;
}

TVersionInfo::TVersionInfo(QObject *owner) : QObject(owner)
{
    // Without an owner nothing is loaded, so LoadVersionText has to call LoadVersionInfo itself.
    if (!owner)
        return;
    try {
        LoadVersionInfo();
    } catch (const EVersionInfoError &) {
        // A program without readable version fields still starts; its values read empty.
    }
}

void TVersionInfo::Clear()
{
    block_.clear();
    translations_.clear();
    values_.clear();
}

void TVersionInfo::LoadVersionInfo(const QString &fileName)
{
    // Clearing first keeps values from an earlier file from surviving a failed or blockless load.
    Clear();
    const QString name = fileName.isEmpty() ? QCoreApplication::applicationFilePath() : fileName;
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        throw EVersionInfoError(CannotRetrieve(name));
    QByteArray contents;
    // bytes views either the mapping or contents, and both stay alive until the function returns.
    // An empty file leaves bytes empty, so the marker search fails and the load returns without
    // error.
    std::string_view bytes;
    if (file.size() > 0) {
        if (const uchar *mapped = file.map(0, file.size())) {
            bytes = std::string_view(reinterpret_cast<const char *>(mapped), size_t(file.size()));
        } else {
            contents = file.readAll();
            if (file.error() != QFileDevice::NoError)
                throw EVersionInfoError(CannotRetrieve(name));
            bytes = std::string_view(contents.constData(), size_t(contents.size()));
        }
    }

    const QByteArray marker = BlockMarker();
    // Only the first occurrence of the marker counts.
    const size_t start = bytes.find(std::string_view(marker.constData(), size_t(marker.size())));
    if (start == std::string_view::npos)
        return;

    // Pairs until the empty one; running into the end of the file first means a cut-off block.
    QList<QPair<QString, QString>> pairs;
    size_t pos = start + size_t(marker.size());
    for (;;) {
        const size_t end = bytes.find('\0', pos);
        // With no NUL left, the block is cut off. Nothing has been stored yet, so the values stay
        // empty after the throw.
        if (end == std::string_view::npos)
            throw EVersionInfoError(CannotRetrieve(name));
        if (end == pos)
            break;
        const QString pair = QString::fromUtf8(bytes.data() + pos, qsizetype(end - pos));
        const qsizetype eq = pair.indexOf(QLatin1Char('='));
        pairs.append(eq < 0 ? qMakePair(pair, QString()) : qMakePair(pair.left(eq), pair.mid(eq + 1)));
        pos = end + 1;
    }
    // pos points at the empty pair's NUL, and +1 takes it in. Example: marker at 100 and pos 150
    // copy the 51 bytes 100..150.
    block_ = QByteArray(bytes.data() + start, qsizetype(pos + 1 - start));

    for (const auto &pair : pairs) {
        if (pair.first.compare(QLatin1String("Translation"), Qt::CaseInsensitive) == 0)
            translations_ += ParseTranslations(pair.second);
    }
    // Values are stored only under the first translation's path. A block with no usable
    // "Translation" pair therefore answers empty for every key.
    if (!translations_.isEmpty()) {
        for (const auto &pair : pairs) {
            if (pair.first.compare(QLatin1String("Translation"), Qt::CaseInsensitive) != 0)
                values_.insert(SubBlock(translations_.first(), pair.first).toLower(), pair.second);
        }
    }
    UpdateLinks();
}

QList<TVersionInfo::TTranslation> TVersionInfo::ParseTranslations(const QString &value)
{
    QList<TTranslation> result;
    // Entries may be separated by any run of whitespace, commas or semicolons.
    const QStringList parts = value.split(QRegularExpression(QStringLiteral("[\\s,;]+")), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        bool okLanguage = false;
        bool okCodePage = false;
        // Only eight-character entries count: four hex digits of language, then four of code page.
        // "040904e4" gives 0x0409 and 0x04e4. Entries that fail to parse are skipped.
        if (part.size() != 8)
            continue;
        const uint language = part.left(4).toUInt(&okLanguage, 16);
        const uint codePage = part.mid(4).toUInt(&okCodePage, 16);
        if (okLanguage && okCodePage)
            result.append({quint16(language), quint16(codePage)});
    }
    return result;
}

QString TVersionInfo::SubBlock(const TTranslation &translation, const QString &key)
{
    // Both numbers are padded to four lower-case hex digits. Language 0x409 with code page 0x4e4
    // and key "FileVersion" gives "\StringFileInfo\040904e4\FileVersion".
    return QStringLiteral("\\StringFileInfo\\%1%2\\%3")
        .arg(translation.language, 4, 16, QLatin1Char('0'))
        .arg(translation.codePage, 4, 16, QLatin1Char('0'))
        .arg(key);
}

QString TVersionInfo::GetVersionValue(const QString &key) const
{
    if (block_.isEmpty() || translations_.isEmpty())
        return QString();
    return values_.value(SubBlock(translations_.first(), key).toLower());
}

void TVersionInfo::SetCtl(TVersionKey key, QWidget *control)
{
    // links_ holds QPointers, so a destroyed control reads as null and UpdateLinks skips it.
    links_[key] = control;
    UpdateLinks();
}

void TVersionInfo::UpdateLinks()
{
    for (int k = 0; k < KeyCount; ++k) {
        QWidget *control = links_[k];
        // Controls without a "text" property are left alone. A key with no value sets the text to
        // empty, so old text is wiped.
        if (!control || control->metaObject()->indexOfProperty("text") < 0)
            continue;
        control->setProperty("text", GetVersionValue(TVersionKey(k)));
    }
}
