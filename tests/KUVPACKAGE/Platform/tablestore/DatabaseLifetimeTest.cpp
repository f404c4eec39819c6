// A table may outlive the database it was bound to: the database detaches it when it goes.
#include "tablestore/TableStore.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(DatabaseLifetime, ADatabaseThatGoesDetachesItsTables)
{
    QTemporaryDir dir;
    auto db = std::make_unique<TDatabase>(dir.path());
    db->open();
    TTableDef def;
    def.name = QStringLiteral("Probe");
    def.fields = {{QStringLiteral("Nr"), FieldKind::Integer}};
    db->createTable(def);
    TTable open(db.get(), QStringLiteral("Probe"));
    open.open();
    TTable closed(db.get(), QStringLiteral("Probe"));
    TTable moved(db.get(), QStringLiteral("Probe"));
    TDatabase other(dir.path());
    moved.setDatabase(&other);
    db.reset();
    EXPECT_EQ(open.database(), nullptr);
    EXPECT_FALSE(open.active());
    EXPECT_EQ(closed.database(), nullptr);
    EXPECT_EQ(moved.database(), &other); // bound elsewhere by then
}

} // namespace
