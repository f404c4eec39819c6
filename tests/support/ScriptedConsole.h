#pragma once
// The console's side of its DDE link with the engine, scripted: its own server conversation, which
// takes the engine's answers, and its client conversation to the engine. On "Exit" it disconnects,
// as the console does. Used by the link's tests against the link in-process and by the benchmarks
// against the running engine (then with the engine's runtime folder in XDG_RUNTIME_DIR).

#include "KuvmeldDdeLink.h"
#include "TimerDriver.h"
#include "dde/TDdeClientConv.h"
#include "dde/TDdeServerConv.h"
#include "dde/TDdeServerItem.h"

#include <QObject>
#include <QStringList>

#include <gtest/gtest.h>

class ScriptedConsole {
public:
    ScriptedConsole()
        : server(TKuvmeldDdeLink::kConsoleService, TKuvmeldDdeLink::kConsoleTopic),
          item(&server, TKuvmeldDdeLink::kConsoleItem)
    {
        client.SetConnectMode(TDataMode::ddeManual);
        QObject::connect(&server, &TDdeServerConv::ExecuteMacro, &server, [this](const QStringList &m) {
            received << m.value(0);
            if (m.value(0) == QLatin1String("Exit") && client.Linked())
                client.ExecuteMacro(QStringLiteral("DisConnect"), true);
        });
        QObject::connect(&server, &TDdeServerConv::Open, &server, [this] { ++engineOpened; });
        QObject::connect(&server, &TDdeServerConv::Close, &server, [this] { ++engineClosed; });
    }

    bool Link()
    {
        client.SetLink(QStringLiteral("kuvmeld"), QStringLiteral("KuvmeldServConv"));
        return client.OpenLink();
    }
    // The console sends without waiting; a waited empty macro after it makes sure the engine has
    // handled it, and the engine's answers (sent before its acknowledgement) have come in.
    void Send(const QString &macro)
    {
        ASSERT_TRUE(client.ExecuteMacro(macro, false)) << macro.toStdString();
        ASSERT_TRUE(client.ExecuteMacro(QString(), true));
        DrainEvents(); // reads what the other socket holds
        DrainEvents(); // and hands it to the handlers
    }

    TDdeServerConv server;
    TDdeServerItem item;
    TDdeClientConv client;
    QStringList received;
    int engineOpened = 0;
    int engineClosed = 0;
};
