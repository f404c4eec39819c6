#pragma once
// The gateway's program object and its main window made in-process in a private world: a database
// with the version table, COM1 and COM2 on pseudo-terminals, COM3 mapped to a device that does not
// exist, and one link client connected to the server.

#include "FreePort.h"
#include "KuvPoort.h"
#include "KuvProgram.h"
#include "PtyPair.h"
#include "SchemaTables.h"
#include "TempKuvEnvironment.h"
#include "frmRS232.h"
#include "frmport.h"
#include "widgets/Versie.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <gtest/gtest.h>

#include <memory>

class GatewayFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        env =
            std::make_unique<TempKuvEnvironment>(QStringLiteral("[ComPorts]\nCOM1=%1\nCOM2=%2\nCOM3=%3/nothing\n")
                                                     .arg(pty1.SlavePath(), pty2.SlavePath(), QStringLiteral("/dev")));
        {
            TDatabase db(env->DataDir());
            db.open();
            CreateSchemaTables(db, {Tbl::Version::Table});
        }
        port = FreePort();
        program = std::make_unique<TKuvPoort>(4711, 4712);
        program->endProgram = [this](int code) { endCodes.append(code); };
        program->terminateProcess = [this](int code) { terminateCodes.append(code); };
        const QString version = LoadPoortVersion();
        ASSERT_TRUE(program->Start({QStringLiteral("kuvpoort"), QStringLiteral("IP%1").arg(port)}, VersionText()));
        form = std::make_unique<TKuvPoortView>(*program, version);
        client.connectToHost(QHostAddress::LocalHost, port);
        ASSERT_TRUE(client.waitForConnected(5000));
        ASSERT_TRUE(KuvProgram::WaitUntil([&] { return program->findChildren<QTcpSocket *>().size() == 1; }));
    }

    void TearDown() override
    {
        client.abort();
        form.reset();
        program.reset();
    }

    // Sends bytes over the link and lets the gateway handle them.
    void Send(const QByteArray &bytes);
    // Everything the gateway has sent to the client until the condition holds (or time runs out).
    QByteArray ReceiveUntil(const std::function<bool(const QByteArray &)> &done, int timeoutMs = 10000);
    // Lets the queued events run and returns what the client received meanwhile.
    QByteArray ReceivedNow();

    QString LogText() const;
    QStringList LogLines() const;
    // Feeds a chunk to a port, as the serial component would.
    void Chunk(int n, const QByteArray &bytes);
    // The line cutter's tick on port n.
    bool Tick(int n);

    PtyPair pty1;
    PtyPair pty2;
    std::unique_ptr<TempKuvEnvironment> env;
    quint16 port = 0;
    std::unique_ptr<TKuvPoort> program;
    std::unique_ptr<TKuvPoortView> form;
    QTcpSocket client;
    QList<int> endCodes;
    QList<int> terminateCodes;
};
