#pragma once
// Printers for report tests: each job is recorded (printer, copies set, the pages as their bytes)
// instead of printed. A printer may make copies itself or not, as a real driver may.

#include "report/QRPrintDevice.h"

#include <QByteArray>
#include <QDataStream>
#include <QList>
#include <QStringList>

#include <memory>
#include <vector>

// A page as bytes: two pages with the same bytes draw the same.
inline QByteArray PageBytes(const TQRPage &page)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << page;
    return bytes;
}

struct TRecordedJob {
    QString printer;
    int copies = 1;
    QList<QByteArray> pages;
};

class TRecordingPrinterList : public TQRPrinterList {
public:
    TRecordingPrinterList(QStringList names, int defaultIndex, bool makesCopies = false)
        : m_names(std::move(names)), m_default(defaultIndex), m_makesCopies(makesCopies)
    { }

    QStringList Names() const override { return m_names; }
    int DefaultIndex() const override { return m_default; }
    std::unique_ptr<TQRPrintDevice> Open(int index) override;

    std::vector<TRecordedJob> jobs;
    QList<QPair<QString, int>> copiesSet; // every SetCopies, in order
    int opened = 0;
    bool refuse = false; // every job refused, as by a printer that is off line

private:
    QStringList m_names;
    int m_default;
    bool m_makesCopies;
};

class TRecordingDevice : public TQRPrintDevice {
public:
    TRecordingDevice(TRecordingPrinterList &list, QString name, bool makesCopies)
        : m_list(list), m_name(std::move(name)), m_makesCopies(makesCopies)
    { }
    QString Name() const override { return m_name; }
    void SetCopies(int copies) override
    {
        m_copies = copies;
        m_list.copiesSet.append({m_name, copies});
    }
    int Copies() const override { return m_makesCopies ? m_copies : 1; }
    bool PrintJob(const QList<TQRPage> &pages, QSize, const QString &) override
    {
        if (m_list.refuse)
            return false;
        TRecordedJob job;
        job.printer = m_name;
        job.copies = Copies();
        for (const TQRPage &p : pages)
            job.pages.append(PageBytes(p));
        m_list.jobs.push_back(job);
        return true;
    }

private:
    TRecordingPrinterList &m_list;
    QString m_name;
    bool m_makesCopies;
    int m_copies = 1;
};

inline std::unique_ptr<TQRPrintDevice> TRecordingPrinterList::Open(int index)
{
    ++opened;
    if (index < 0 || index >= m_names.size())
        return nullptr;
    return std::make_unique<TRecordingDevice>(*this, m_names.at(index), m_makesCopies);
}
