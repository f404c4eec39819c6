/*
 * Gives each test its own temporary directory with an open database holding Items, a table with
 * one field of every kind and four indexes. SetUp builds it all before each test, and add and the
 * walk helpers work on that Items table through db.
 */
#pragma once
// A temporary database directory with one table of every field kind.
#include "tablestore/TableStore.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

inline TTableDef itemsDef()
{
    TTableDef d;
    d.name = QStringLiteral("Items");
    // Each field entry holds a name, a kind, a size (10 for Name, 120 for Note), and a flag.
    d.fields = {
        {QStringLiteral("ID"), FieldKind::AutoInc, 0, false},
        {QStringLiteral("Code"), FieldKind::SmallInt, 0, false},
        {QStringLiteral("Sub"), FieldKind::SmallInt, 0, false},
        {QStringLiteral("Name"), FieldKind::String, 10, false},
        {QStringLiteral("Flag"), FieldKind::Boolean, 0, false},
        {QStringLiteral("Day"), FieldKind::Date, 0, false},
        {QStringLiteral("At"), FieldKind::Time, 0, false},
        {QStringLiteral("Stamp"), FieldKind::DateTime, 0, false},
        {QStringLiteral("Amount"), FieldKind::Float, 0, false},
        {QStringLiteral("Note"), FieldKind::Memo, 120, false},
        {QStringLiteral("Big"), FieldKind::Integer, 0, false},
        {QStringLiteral("1eVeld"), FieldKind::SmallInt, 0, false},
    };
    // ItemsIndex1 has its first two flags set, CodeSub only its second, NameIdx its third and Desc
    // its fourth.
    TIndexDef pk{QStringLiteral("ItemsIndex1"), {QStringLiteral("ID")}, true, true, false, false};
    TIndexDef codeSub{
        QStringLiteral("CodeSub"), {QStringLiteral("Code"), QStringLiteral("Sub")}, false, true, false, false};
    TIndexDef name{QStringLiteral("NameIdx"), {QStringLiteral("Name")}, false, false, true, false};
    TIndexDef desc{QStringLiteral("Desc"), {QStringLiteral("Day"), QStringLiteral("At")}, false, false, false, true};
    d.indexes = {pk, codeSub, name, desc};
    return d;
}

class StoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        db = std::make_unique<TDatabase>(dir.path());
        db->open();
        db->createTable(itemsDef());
    }

    // Appends a row; returns its automatic number.
    int add(const QVariantMap &values, TTable *t = nullptr)
    {
        TTable own(db.get(), QStringLiteral("Items"));
        TTable &tbl = t ? *t : own;
        if (!tbl.active())
            tbl.open();
        tbl.append();
        for (auto it = values.begin(); it != values.end(); ++it)
            tbl.fieldByName(it.key()).setValue(it.value());
        tbl.post();
        return tbl.fieldByName(QStringLiteral("ID")).asInteger();
    }

public:
    // Moves to the first row, so the table's previous position is lost.
    static QList<int> walkForward(TTable &t)
    {
        QList<int> ids;
        t.first();
        while (!t.eof()) {
            ids << t.fieldByName(QStringLiteral("ID")).asInteger();
            t.next();
        }
        return ids;
    }

    static QList<int> walkBackward(TTable &t)
    {
        QList<int> ids;
        t.last();
        while (!t.bof()) {
            ids << t.fieldByName(QStringLiteral("ID")).asInteger();
            t.prior();
        }
        return ids;
    }

protected:
    // Declared before db, so db is destroyed first and the database is done with before the
    // directory is removed.
    QTemporaryDir dir;
    std::unique_ptr<TDatabase> db;
};
