/*
 * Builds page files out of others: one merges all pages of several sources in list order, the
 * other copies a page range of one source. Each reads its sources whole and writes the target
 * once, after every page is gathered.
 */
#include "qrqrp.h"

#include "QRPageFile.h"

namespace qrqrp {

int MergeQRPFiles(const QString &target, const QStringList *sources)
{
    int result = kMergeDone;
    if (target.isEmpty())
        result = kMergeNoTarget;
    if (!sources)
        result = kMergeNoList;
    else if (sources->isEmpty())
        result = kMergeEmptyList;
    if (result != kMergeDone)
        return result;

    TQRPageFile merged;
    for (qsizetype i = 0; i < sources->size(); ++i) {
        const std::optional<TQRPageFile> file = TQRPageFile::Read(sources->at(i));
        if (!file)
            return kMergeBadSource;
        // Title and page size come from the first source only; later sources add just their pages.
        if (i == 0) {
            merged.title = file->title;
            merged.pageSize = file->pageSize;
        }
        merged.pages.append(file->pages);
    }
    return merged.Write(target) ? kMergeDone : kMergeWriteFailed;
}

bool CopyQRPPages(const QString &source, const QString &target, int from, int to)
{
    const std::optional<TQRPageFile> file = TQRPageFile::Read(source);
    if (!file)
        return false;
    TQRPageFile copy;
    copy.title = file->title;
    copy.pageSize = file->pageSize;
    // Pages count from 1: from 3 to 5 copies list indices 2 to 4, while a range past the last page
    // copies nothing.
    for (int i = 1; i <= file->pages.size(); ++i)
        if (from == 0 || (from <= i && i <= to))
            copy.pages.append(file->pages.at(i - 1));
    return copy.Write(target);
}

} // namespace qrqrp
