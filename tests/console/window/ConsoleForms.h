#pragma once
// What the console's form tests share: a site, its data module and the main window on it, with
// operators put in by the console's own account code.

#include "ConsoleSite.h"
#include "KUV_DM.h"
#include "OperatorAccounts.h"
#include "ScriptedDialogs.h"
#include "menufrm.h"

#include <memory>

class ConsoleForms {
public:
    ConsoleForms() = default;

    // Opens the data module and the main window (after the test has filled the site).
    void Open()
    {
        dm = std::make_unique<TdmKuv>(QStringList{QStringLiteral("kuv")});
        menu = std::make_unique<TfrmMenu>(*dm);
    }
    int AddOperator(const QString &name, const QString &password, quint32 rights)
    {
        return OperatorAccounts::CreateOperator(site.Db(), name, password, rights);
    }
    // "--", "Beheer" (every right, number 2) and "Wacht" (the status list only, number 3).
    void AddUsualOperators()
    {
        AddOperator(QStringLiteral("--"), QString(), 0);
        AddOperator(QStringLiteral("Beheer"), QStringLiteral("Geheim1"), OperatorRights::kAll);
        AddOperator(QStringLiteral("Wacht"), QStringLiteral("nacht"), OperatorRights::kToonStat);
    }
    QVariant OperatorField(const QString &name, TTableField<Tbl::Operator> field)
    {
        site.Db().checkForChanges(); // the console's writes show, as after a turn of the event loop
        TTableOf<Tbl::Operator> t(&site.Db());
        t.open();
        LocateOptions o;
        o.caseInsensitive = true;
        return t.locate(Tbl::Operator::Naam, {name}, o) ? t.value(field) : QVariant();
    }

    ConsoleSite site;
    ScriptedDialogs dialogs;
    std::unique_ptr<TdmKuv> dm;
    std::unique_ptr<TfrmMenu> menu;
};
