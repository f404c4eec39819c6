/*
 * Shared base of the network machines for ND_Mod.DB. It holds lazily made tables, runs a state
 * under a guard, posts with a fallback when the store refuses, and updates input rows after each
 * post. Modules() installs the afterPost handler, so every successful post of the work table goes
 * through PostModule and UpdateInputsOf. m_storeFailed pairs StoreFailed with StoreWorks, so the
 * host hears of a failure once and of the recovery once.
 */
#include "ModuleMachine.h"

#include "NdModRow.h"
#include "tablestore/TableStore.h"

#include <exception>

TModuleMachine::TModuleMachine(INetworkHost &host) : m_host(host) { }

TModuleMachine::~TModuleMachine() = default;

void TModuleMachine::RunGuarded(const std::function<void()> &state)
{
    // Only EDBEngineError is caught here; any other exception passes on with the row possibly
    // still in edit.
    try {
        state();
    } catch (const EDBEngineError &e) {
        CancelModuleEdit();
        // An error without a table name is reported against ND_Mod's file.
        if (IsStoreFailure(e))
            StoreFailed(e.tableName().isEmpty() ? Tbl::ND_Mod::Table.FileName() : e.tableName(), e.message());
        throw;
    }
}

TTableOf<Tbl::ND_Mod> &TModuleMachine::Modules()
{
    // Made once with its index and handler, but opened again whenever it has been closed.
    if (!m_modules) {
        m_modules = std::make_unique<TTableOf<Tbl::ND_Mod>>(m_host.Database());
        m_modules->setIndexName(Tbl::ND_Mod::Indexes::Dupline);
        m_modules->afterPost = [this](auto &) { PostModule(); };
    }
    if (!m_modules->active())
        m_modules->open();
    return *m_modules;
}

void TModuleMachine::CancelModuleEdit()
{
    // A table never made, closed or browsing is left alone.
    if (m_modules && m_modules->active() && m_modules->state() != DataSetState::Browse)
        m_modules->cancel();
}

bool TModuleMachine::LocationCodeInUse(int code)
{
    // A cursor of its own, so the lookup never moves the work table's row and searches the table's
    // default key.
    if (!m_codes)
        m_codes = std::make_unique<TTableOf<Tbl::ND_Mod>>(m_host.Database());
    if (!m_codes->active())
        m_codes->open();
    return m_codes->hasKey({code});
}

void TModuleMachine::DeleteInputs(int address)
{
    TTableOf<Tbl::ND_Input> inputs(m_host.Database());
    inputs.setIndexFieldNames({Tbl::ND_Input::Address, Tbl::ND_Input::Input});
    inputs.open();
    // Each pass finds the first remaining row of the address, the first field of the index, until
    // none is left.
    while (inputs.findKey({address}))
        inputs.deleteRecord();
}

void TModuleMachine::StoreFailed(const QString &store, const QString &error)
{
    m_storeFailed = true;
    m_host.StoreFailed(store, error);
}

void TModuleMachine::StoreWorks()
{
    // Without an earlier failure nothing is said, so a working store is not reported on every
    // post.
    if (!m_storeFailed)
        return;
    m_storeFailed = false;
    m_host.StoreWorks(Tbl::ND_Mod::Table.FileName());
}

bool TModuleMachine::PostOrKeep(const std::function<void()> &keep)
{
    auto &t = Modules();
    try {
        t.post();
    } catch (const EDBEngineError &e) {
        if (!IsStoreFailure(e))
            throw;
        // keep and Read run while the row is still in edit; after cancel the fields would hold the
        // stored values again.
        keep();
        // The inputs follow the row as it would have been stored: their changes are evaluated and
        // reported while the store refuses them.
        const TNdModRow m = TNdModRow::Read(t);
        t.cancel();
        StoreFailed(Tbl::ND_Mod::Table, e.message());
        // A missing Model or Data counts as 0.
        UpdateInputsOf(m.address, m.model.value_or(0), m.values, m.data.value_or(0));
        return false;
    }
    // The afterPost handler has already updated the inputs during post().
    StoreWorks();
    return true;
}

void TModuleMachine::PostModule()
{
    auto &t = *m_modules;
    const TNdModRow m = TNdModRow::Read(t);
    UpdateInputsOf(m.address, m.model.value_or(0), m.values, m.data.value_or(0));
}

void TModuleMachine::UpdateInputsOf(int address, int model, const QString &values, qint64 data)
{
    try {
        UpdateModuleInputs(address, model, values, data);
    } catch (const std::exception &e) {
        // The log gets a fixed text; a store failure among the errors is also reported, against
        // ND_Input.
        m_host.Log(QStringLiteral("problem writing inputvalues"));
        qDebug("problem writing inputvalues: %s", e.what()); // the cause, for a developer's eyes
        if (const auto *store = dynamic_cast<const EDBEngineError *>(&e); store && IsStoreFailure(*store))
            StoreFailed(Tbl::ND_Input::Table.FileName(), store->message());
    }
}
