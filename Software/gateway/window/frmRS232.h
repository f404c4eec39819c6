#pragma once
// TRS232View: the window of one open COM port (a TRS232Port of the program object): the port's log
// lines, the last TRS232Port::ShownLines of them, kept up to date as the port adds them.

#include "RS232Port.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class QListWidget;

class TRS232View : public QWidget {
    Q_OBJECT
public:
    explicit TRS232View(TRS232Port &port, QWidget *parent = nullptr);
    ~TRS232View() override;

    int PortNumber() const { return m_portNumber; }
    // The port this window shows; nullptr once it has gone.
    TRS232Port *Port() const { return m_port.data(); }

    QListWidget *Memo1 = nullptr;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void LineShown(const QString &line);

    QPointer<TRS232Port> m_port;
    int m_portNumber;
};
