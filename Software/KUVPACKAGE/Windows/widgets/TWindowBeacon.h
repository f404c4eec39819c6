#pragma once
// How a second copy of a program brings the running copy's window forward. A desktop may not let one
// program look up another's windows by title, so the window of the running copy announces itself:
// it listens on a local socket named after its title (titles compared without regard to case, as
// the window search of the other platform does), and RequestBringForward(title) connects there and
// asks. The window is restored when it is minimised, otherwise raised and activated.

#include <QObject>
#include <QPointer>
#include <QString>

class QLocalServer;
class QWidget;

class TWindowBeacon : public QObject {
    Q_OBJECT
public:
    enum class TitleOf {
        Window, // the window's own title
        Application, // the application's title (ApplicationTitle())
    };

    // Listens under the current title and follows every change of it.
    explicit TWindowBeacon(QWidget *window, TitleOf titleOf = TitleOf::Window, QObject *parent = nullptr);
    ~TWindowBeacon() override;

    QString ListeningTitle() const { return m_title; } // empty while not listening

    // Restores or raises the window as a request does.
    static void BringForward(QWidget *window);

signals:
    void activationRequested(); // after the window was brought forward

private:
    void Follow(const QString &title);
    void StopListening();
    void OnNewConnection();

    QPointer<QWidget> m_window;
    QLocalServer *m_server = nullptr;
    QString m_title;
};

// Asks the window listening under that title to come forward. True when such a window exists
// (it will act on the request in its own event loop).
bool RequestBringForward(const QString &title, int timeoutMs = 2000);

// The socket of a title, in KuvRuntimeFolder(); empty when that folder is unusable.
QString WindowBeaconSocket(const QString &title);
