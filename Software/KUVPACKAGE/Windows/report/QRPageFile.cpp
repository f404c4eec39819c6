#include "QRPageFile.h"

#include <QDataStream>
#include <QFile>
#include <QSaveFile>

namespace {

const QByteArray kMagic = QByteArrayLiteral("KUVQRP");
// 1 held each page as a recorded picture; 2 holds the page's own runs and lines.
constexpr qint32 kFormat = 2;
// More pages than any list report makes; a header above it is a damaged file, not a reason to
// reserve memory.
constexpr qint32 kMaxPages = 100000;

// Reads the header; the stream stands at the first page afterwards.
bool ReadHeader(QDataStream &in, qint32 &count, QSize &size, QString &title)
{
    QByteArray magic(kMagic.size(), '\0');
    if (in.readRawData(magic.data(), int(magic.size())) != magic.size() || magic != kMagic)
        return false;
    qint32 format = 0;
    in >> format >> count >> size >> title;
    return in.status() == QDataStream::Ok && format == kFormat && count >= 0 && count <= kMaxPages;
}

} // namespace

std::optional<TQRPageFile> TQRPageFile::Read(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QDataStream in(&file);
    in.setVersion(QDataStream::Qt_6_0);
    TQRPageFile result;
    qint32 count = 0;
    if (!ReadHeader(in, count, result.pageSize, result.title))
        return std::nullopt;
    for (qint32 i = 0; i < count; ++i) {
        TQRPage page;
        in >> page;
        if (in.status() != QDataStream::Ok)
            return std::nullopt;
        result.pages.append(page);
    }
    return result;
}

bool TQRPageFile::Write(const QString &fileName) const
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QDataStream out(&file);
    out.setVersion(QDataStream::Qt_6_0);
    out.writeRawData(kMagic.constData(), int(kMagic.size()));
    out << kFormat << qint32(pages.size()) << pageSize << title;
    for (const TQRPage &page : pages)
        out << page;
    return out.status() == QDataStream::Ok && file.commit();
}

int TQRPageFile::HeaderPageCount(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    QDataStream in(&file);
    in.setVersion(QDataStream::Qt_6_0);
    qint32 count = 0;
    QSize size;
    QString title;
    return ReadHeader(in, count, size, title) ? int(count) : -1;
}
