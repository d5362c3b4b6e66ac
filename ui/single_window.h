#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

// One window per settings file, so that two windows never save over each other's settings: the
// first start holds a lock file and listens on a local socket, both in the user's runtime
// folder; a later start hands its links to it over that socket and ends. A lock left by a
// process that is gone is taken over, and so is its socket.
class SingleWindow final : public QObject {
    Q_OBJECT

public:
    // settingsFile names the window's settings; each file has its own window.
    explicit SingleWindow(const QString& settingsFile);
    ~SingleWindow() override;

    enum class Start {
        Own,       // this process holds the window
        HandedOn,  // the window of another process took the links
        NoAnswer,  // another process holds the window but did not take the links
    };
    // Takes the window or hands the links to the process that holds it. Without a runtime
    // folder (or a lock there) there is nothing to share, and the window is this process's.
    Start Claim(const QStringList& links);
    // No more links once the window is gone: later starts wait for this process to end and
    // then open a window of their own.
    void StopListening() { m_server.close(); }

    // Where the socket is: the runtime folder's "Melodrift-<hash of the settings file>".
    QString SocketName() const { return m_socketName; }
    // Why the window could not listen for later starts; empty when it listens or need not.
    QString Problem() const { return m_problem; }

signals:
    // A later start's links, one a line (none: it only wants the window to be seen).
    void LinksArrived(const QString& text);

private:
    void Listen();
    bool HandOn(const QStringList& links);
    void OnConnection();

    QString m_socketName;
    QString m_problem;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer m_server;
};
