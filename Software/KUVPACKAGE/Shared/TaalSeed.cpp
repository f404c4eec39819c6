#include "TaalSeed.h"

#include "KuvTables.h"
#include "tablestore/TableStore.h"

#include <QFile>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>

#include <stdexcept>

// The resource lives in a static library: its registration has to be pulled in by hand, and the
// macro only works outside a namespace.
static void initTaalResource() { Q_INIT_RESOURCE(Taal); }

namespace {

constexpr int kMaxTextNumber = 32767; // TextNummer is a 16-bit field

[[noreturn]] void badLine(int lineNumber, const char *what)
{
    throw std::runtime_error(
        QStringLiteral("Taal.tsv line %1: %2").arg(lineNumber).arg(QString::fromLatin1(what)).toStdString());
}

QString withoutTrailingBlanks(QString text)
{
    while (text.endsWith(QLatin1Char(' ')))
        text.chop(1);
    return text;
}

TaalText parseLine(const QString &line, int lineNumber)
{
    const QStringList parts = line.split(QLatin1Char('\t'));
    if (parts.size() != 3)
        badLine(lineNumber, "expected a number, a Dutch and an English text separated by tabs");
    bool ok = false;
    const int number = parts[0].trimmed().toInt(&ok);
    if (!ok || number < 1 || number > kMaxTextNumber)
        badLine(lineNumber, "the text number is not a number from 1 to 32767");
    TaalText t{number, withoutTrailingBlanks(parts[1]), withoutTrailingBlanks(parts[2])};
    if (t.dutch.trimmed().isEmpty() || t.english.trimmed().isEmpty())
        badLine(lineNumber, "a text is empty");
    return t;
}

// Keeps the caller's transaction when there is one; otherwise makes the seed all or nothing.
class SeedTransaction {
public:
    explicit SeedTransaction(TDatabase *db)
    {
        if (db && db->hasConnection()) {
            m_conn = db->connection();
            m_own = m_conn.transaction();
        }
    }
    ~SeedTransaction()
    {
        if (m_own)
            m_conn.rollback();
    }
    SeedTransaction(const SeedTransaction &) = delete;
    SeedTransaction &operator=(const SeedTransaction &) = delete;

    void commit()
    {
        if (!m_own)
            return;
        m_own = false;
        if (!m_conn.commit())
            throw EDBEngineError(DbErr::sqlError, m_conn.lastError().text(), Tbl::Taal::Table.FileName());
    }

private:
    QSqlDatabase m_conn;
    bool m_own = false;
};

void insertText(TTableOf<Tbl::Taal> &taal, const TaalText &t)
{
    taal.insert();
    try {
        taal.fieldByName(Tbl::Taal::TextNummer).setValue(t.number);
        taal.fieldByName(Tbl::Taal::Dutch).setValue(t.dutch);
        taal.fieldByName(Tbl::Taal::English).setValue(t.english);
        taal.fieldByName(Tbl::Taal::Lengte).setValue(int(t.dutch.size()));
        taal.fieldByName(Tbl::Taal::Type).setValue(0);
        taal.post();
    } catch (...) {
        taal.cancel();
        throw;
    }
}

bool insertUnlessTaken(TTableOf<Tbl::Taal> &taal, const TaalText &t)
{
    try {
        insertText(taal, t);
        return true;
    } catch (const EDBEngineError &e) {
        if (e.errorCode() != DbErr::keyViolation)
            throw;
        // A site that gave a text of its own these words keeps it: this number then shows as
        // "not found" there, and the other new texts still arrive.
        return false;
    }
}

} // namespace

QList<TaalText> ParseTaalTexts(const QByteArray &utf8)
{
    QList<TaalText> texts;
    QSet<int> seen;
    const QStringList lines = QString::fromUtf8(utf8).split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        TaalText t = parseLine(line, i + 1);
        if (seen.contains(t.number))
            badLine(i + 1, "the text number is given twice");
        seen.insert(t.number);
        texts << t;
    }
    return texts;
}

const QList<TaalText> &TaalTexts()
{
    static const QList<TaalText> texts = [] {
        initTaalResource();
        QFile f(QStringLiteral(":/taal/Taal.tsv"));
        if (!f.open(QIODevice::ReadOnly))
            throw std::runtime_error("the language texts are missing from the program");
        return ParseTaalTexts(f.readAll());
    }();
    return texts;
}

int SeedTaal(TTableOf<Tbl::Taal> &taal) { return SeedTaal(taal, TaalTexts()); }

int SeedTaal(TTableOf<Tbl::Taal> &taal, const QList<TaalText> &texts)
{
    const bool wasOpen = taal.active();
    if (!wasOpen)
        taal.open();
    int written = 0;
    try {
        QSet<int> present;
        for (taal.first(); !taal.eof(); taal.next())
            present.insert(taal.fieldByName(Tbl::Taal::TextNummer).asInteger());
        SeedTransaction transaction(taal.database());
        for (const TaalText &t : texts) {
            if (present.contains(t.number))
                continue;
            if (present.isEmpty())
                insertText(taal, t); // a new table: a refused row is a fault of the data file
            else if (!insertUnlessTaken(taal, t))
                continue;
            ++written;
        }
        transaction.commit();
        if (written > 0)
            taal.refresh();
    } catch (...) {
        // The rows are rolled back by now; the cursor must not stay on one of them.
        try {
            if (wasOpen)
                taal.refresh();
            else
                taal.close();
        } catch (...) {
            // The seed's own error is the one to report.
        }
        throw;
    }
    if (!wasOpen)
        taal.close();
    return written;
}

int SeedTaal(TDatabase &db)
{
    TTableOf<Tbl::Taal> taal(&db);
    return SeedTaal(taal);
}
