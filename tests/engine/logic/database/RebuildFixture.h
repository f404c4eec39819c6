#pragma once
// A data directory with an old database built to order, a rebuild whose messages, log lines and
// clock are captured, and readers for what the rebuild left behind.
#include "KuvSchema.h"
#include "TaalSeed.h"
#include "dmMakeTables.h"
#include "tablestore/TableStore.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

inline const QString kNotOpenedText =
    QStringLiteral("The database could not be opened\rplease close all applications before rebuilding the database");

// A row for a table of the schema with a value in every field (automatic numbers left to the store).
inline QVariantMap sampleRow(const TTableDef &def)
{
    QVariantMap row;
    for (const TFieldDef &f : def.fields) {
        switch (f.kind) {
        case FieldKind::AutoInc: break;
        case FieldKind::SmallInt:
        case FieldKind::Integer: row[f.name] = 1; break;
        case FieldKind::String: row[f.name] = QStringLiteral("a"); break;
        case FieldKind::Memo: row[f.name] = QStringLiteral("memo"); break;
        case FieldKind::Boolean: row[f.name] = true; break;
        case FieldKind::Date: row[f.name] = QDate(2024, 1, 2); break;
        case FieldKind::Time: row[f.name] = QTime(10, 11, 12); break;
        case FieldKind::DateTime: row[f.name] = QDateTime(QDate(2024, 1, 2), QTime(10, 11, 12), Qt::UTC); break;
        case FieldKind::Float: row[f.name] = 1.5; break;
        }
    }
    if (def.name == QLatin1String("Alarm"))
        row[QStringLiteral("AlarmType")] = 3; // so the 24-hour check row (1, 1) is kept
    return row;
}

// The rows a rebuild adds beside a table's sample row, as in every database: the system location,
// and the texts of every number the sample's language table lacks.
inline int builtInBesideSample(const TTableDef &def)
{
    if (def.name == QLatin1String("Lokatie"))
        return 1;
    if (def.name != QLatin1String("Taal"))
        return 0;
    const int sampleNumber = sampleRow(def).value(QStringLiteral("TextNummer")).toInt();
    return int(std::count_if(TaalTexts().begin(), TaalTexts().end(),
                             [&](const TaalText &t) { return t.number != sampleNumber; }));
}

// A definition with fewer fields, other kinds, and only the primary index (no unique index).
inline TTableDef olderDef(const QString &table, const QStringList &keep, const QMap<QString, FieldKind> &retype = {})
{
    const TTableDef &now = TKuvSchema::Def(table);
    TTableDef old;
    old.name = now.name;
    for (const QString &name : keep) {
        TFieldDef f = *now.field(name);
        if (retype.contains(name)) {
            f.kind = retype[name];
            f.size = f.kind == FieldKind::String ? 10 : 0;
        }
        old.fields << f;
    }
    if (const TIndexDef *pk = now.primaryIndex())
        old.indexes << *pk;
    return old;
}

class RebuildTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        data = tmp.path() + QStringLiteral("/data/");
        QDir().mkpath(data);
        wire(mt);
    }

    void wire(TMakeTables &m)
    {
        m.SetDataDirectory(data);
        m.ShowMessage = [this](const QString &t) { messages << t; };
        m.LogLine = [this](const QString &l) { log << l; };
        m.Now = [this] { return now; };
    }

    void createTable(const TTableDef &def, const QString &dir = {})
    {
        TDatabase db(dir.isEmpty() ? data : dir);
        db.open();
        db.createTable(def);
    }

    void createSchema()
    {
        TDatabase db(data);
        db.open();
        for (const TTableDef &d : TKuvSchema::Definitions())
            db.createTable(d);
    }

    void addRows(const QString &table, const QList<QVariantMap> &rows)
    {
        TDatabase db(data);
        db.open();
        TTable t(&db, table);
        t.setAutoIncWritable(true);
        t.open();
        db.beginTransaction(); // one sync for all
        for (const QVariantMap &r : rows) {
            t.append();
            for (auto it = r.begin(); it != r.end(); ++it)
                t.fieldByName(it.key()).setValue(it.value());
            t.post();
        }
        db.commit();
    }

    // Every table of the schema with one full row.
    void fillSchema()
    {
        createSchema();
        for (const TTableDef &d : TKuvSchema::Definitions())
            addRows(d.name, {sampleRow(d)});
    }

    // The rows of a table of a database directory, in key order, as name -> value.
    QList<QVariantMap> rows(const QString &table, const QString &dir = {})
    {
        TDatabase db(dir.isEmpty() ? data : dir);
        db.open();
        TTable t(&db, table);
        t.open();
        QList<QVariantMap> out;
        for (t.first(); !t.eof(); t.next()) {
            QVariantMap r;
            for (int i = 0; i < t.fieldCount(); ++i)
                r[t.fieldDef(i).name] = t.field(i).value();
            out << r;
        }
        return out;
    }

    int count(const QString &table, const QString &dir = {})
    {
        TDatabase db(dir.isEmpty() ? data : dir);
        db.open();
        TTable t(&db, table);
        t.open();
        return t.recordCount();
    }

    // Every file below a directory with a digest of its contents.
    static QMap<QString, QByteArray> snapshot(const QString &dir)
    {
        QMap<QString, QByteArray> out;
        QDirIterator it(dir, QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile f(path);
            QByteArray digest = "dir";
            if (it.fileInfo().isFile() && f.open(QIODevice::ReadOnly))
                digest = QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1);
            out[QDir(dir).relativeFilePath(path)] = digest;
        }
        return out;
    }

    static void writeFile(const QString &path, const QByteArray &content)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }

    static QByteArray readFile(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    QStringList backupFolders() const { return QDir(data).entryList({QStringLiteral("backup_*")}, QDir::Dirs); }

    QTemporaryDir tmp;
    QString data;
    QDateTime now{QDate(2024, 3, 5), QTime(17, 8, 9)};
    TMakeTables mt;
    QStringList messages;
    QStringList log;
};
