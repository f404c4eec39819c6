#pragma once
// What the field network machines share of the module table ND_Mod.DB: the work table (index
// "Dupline") whose every post brings the posted module's input rows up to date, a location code
// looked up among the rows, a module's input rows removed with it, and a store that refuses writes
// told to the host once when it fails and once when a write works again.

#include "KuvTables.h"
#include "NetworkHost.h"

#include <QString>

#include <functional>
#include <memory>

#include "TypedTables.h"

class TModuleMachine : public INetworkMachine {
public:
    ~TModuleMachine() override;

protected:
    explicit TModuleMachine(INetworkHost &host);

    // Runs one state. A store error leaves no row in edit (it would stand in the way of every
    // later move of the cursor) and a store that refuses writes is told to the host; the error
    // goes on to the caller, and the state runs again at the next step.
    void RunGuarded(const std::function<void()> &state);
    TTableOf<Tbl::ND_Mod> &Modules();
    void CancelModuleEdit();
    bool LocationCodeInUse(int code);
    void DeleteInputs(int address);
    void StoreFailed(const QString &store, const QString &error);
    void StoreWorks();
    // Posts the work table's row in edit. When the store refuses it, keep takes what the row was
    // to hold (the machine keeps it in memory), the edit is given up and the host told (false);
    // any other store error goes on to the caller.
    bool PostOrKeep(const std::function<void()> &keep);
    // The module table's after-post handler: the posted row into its input rows; also called for
    // a row read again unchanged, whose inputs keep their own clock.
    void PostModule();
    // The same for a module's values; errors are logged and a refusing store told to the host.
    void UpdateInputsOf(int address, int model, const QString &values, qint64 data);

    INetworkHost &m_host;
    std::unique_ptr<TTableOf<Tbl::ND_Mod>> m_modules; // the work table, index "Dupline"

private:
    std::unique_ptr<TTableOf<Tbl::ND_Mod>> m_codes; // the same rows by location code
    bool m_storeFailed = false; // a write failed and none has worked since
};
