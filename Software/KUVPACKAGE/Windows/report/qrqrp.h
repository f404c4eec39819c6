#pragma once
// Routines on page files, so that a page range and several copies can be printed on any printer:
// the range is copied into a page file of its own, and the copies merged into one file.

#include <QString>
#include <QStringList>

namespace qrqrp {

constexpr int kMergeDone = 0;
constexpr int kMergeNoTarget = -1;
constexpr int kMergeNoList = -2;
constexpr int kMergeEmptyList = -3;
// A source that is no readable page file; nothing is written, rather than a file missing its pages.
constexpr int kMergeBadSource = -4;
// The target cannot be written; nothing is left of it.
constexpr int kMergeWriteFailed = -5;

// Writes `target` holding every page of the sources in list order, its header carrying the total
// page count. `sources` nullptr: no list. When several of the first three results apply, the last
// of them is returned. Nothing is written unless the result is kMergeDone.
int MergeQRPFiles(const QString &target, const QStringList *sources);

// Writes `target` with the pages i of `source` with from <= i <= to, or all pages when from is 0,
// the header carrying the new count. False only when the source is no readable page file or the
// target cannot be written (then nothing is written).
bool CopyQRPPages(const QString &source, const QString &target, int from, int to);

} // namespace qrqrp
