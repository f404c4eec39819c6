/*
 * Registers a no-argument SQL function on the database's connection, plus a temporary trigger that
 * calls it before the chosen write on rows matching the condition; the destructor drops both.
 * Strike is that function: it finds its InjectedFault through the user data, counts the hit, and
 * for PauseUntilKilled first reports to the parent and blocks.
 */
#include "InjectedFault.h"

#include "TestChild.h"
#include "tablestore/TableStore.h"

#include <sqlite3.h>

namespace {
constexpr const char *kFunction = "kuv_injected_fault";
constexpr const char *kTrigger = "kuv_injected_fault";
} // namespace

InjectedFault::InjectedFault(TDatabase &db, const QString &table, const QString &operation, const QString &when,
                             Kind kind)
    : m_db(db), m_kind(kind)
{
    sqlite3 *h = db.handle();
    // The object itself is the function's user data, so it has to live as long as the trigger can
    // fire.
    if (sqlite3_create_function_v2(h, kFunction, 0, SQLITE_UTF8, this, &InjectedFault::Strike, nullptr, nullptr,
                                   nullptr) != SQLITE_OK)
        return;
    const QString stored = db.storedTableName(table);
    const QByteArray sql =
        QStringLiteral("CREATE TEMP TRIGGER %1 BEFORE %2 ON main.%3 WHEN %4 BEGIN SELECT %5(); END")
            .arg(QLatin1String(kTrigger), operation, TDatabase::quoteIdent(stored), when, QLatin1String(kFunction))
            .toUtf8();
    // With an empty stored name no trigger is created and Armed() stays false.
    m_armed = !stored.isEmpty() && sqlite3_exec(h, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

InjectedFault::~InjectedFault()
{
    if (!m_db.hasConnection())
        return;
    sqlite3 *h = m_db.handle();
    sqlite3_exec(h, (QByteArray("DROP TRIGGER IF EXISTS temp.") + kTrigger).constData(), nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(h, kFunction, 0, SQLITE_UTF8, nullptr, nullptr, nullptr, nullptr, nullptr);
}

void InjectedFault::Strike(sqlite3_context *context, int /*argc*/, sqlite3_value ** /*argv*/)
{
    auto *self = static_cast<InjectedFault *>(sqlite3_user_data(context));
    ++self->m_hits;
    if (self->m_kind == Kind::PauseUntilKilled) {
        SendChildLine(QStringLiteral("PAUSED"));
        // The parent kills this process now; should it go away instead, the write fails.
        while (!ReadParentLine().isEmpty()) {
        }
    }
    // The error ends the statement that fired the trigger, so the write fails with this message.
    sqlite3_result_error(context, "injected fault", -1);
}
