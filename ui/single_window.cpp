#include "ui/single_window.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

#ifdef __linux__
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {

// A start's message: its links, one a line, then a NUL, which no argument can hold. The window
// answers with one byte once it has them.
constexpr char kEnd = '\0';
constexpr char kTaken = '+';
// More than any list of links a command line can carry.
constexpr qint64 kMostBytes = 4 << 20;
// How long a later start waits for the window: one that is still starting needs a moment
// before it listens.
constexpr int kAnswerMs = 20000;

bool FromThisUser([[maybe_unused]] const QLocalSocket& socket) {
#ifdef __linux__
    ucred peer{};
    socklen_t size = sizeof peer;
    return getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
           peer.uid == getuid();
#else
    return true;  // the socket's folder and permissions already keep others out
#endif
}

}  // namespace

SingleWindow::SingleWindow(const QString& settingsFile) {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) return;
    const QByteArray key =
        QCryptographicHash::hash(settingsFile.toUtf8(), QCryptographicHash::Sha256).toHex();
    const QString base = folder + "/Melodrift-" + QString::fromLatin1(key.left(16));
    m_socketName = base + ".socket";
    m_lock = std::make_unique<QLockFile>(base + ".lock");
    // Held as long as the window is open; only a lock whose process is gone is stale.
    m_lock->setStaleLockTime(0);
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, &SingleWindow::OnConnection);
}

SingleWindow::~SingleWindow() = default;

SingleWindow::Start SingleWindow::Claim(const QStringList& links) {
    if (!m_lock) return Start::Own;
    const QDeadlineTimer deadline(kAnswerMs);
    do {
        if (m_lock->tryLock(0)) {
            Listen();
            return Start::Own;
        }
        if (m_lock->error() != QLockFile::LockFailedError) {
            m_problem = "cannot take the lock of the window in " + m_socketName;
            m_lock.reset();
            return Start::Own;
        }
        if (HandOn(links)) return Start::HandedOn;
        // The window's process is still starting (it listens right after it takes the lock), or
        // is ending: its lock is then free to take.
        QThread::msleep(50);
    } while (!deadline.hasExpired());
    return Start::NoAnswer;
}

void SingleWindow::Listen() {
    // A socket file left by a process that ended without removing it would refuse the name.
    QLocalServer::removeServer(m_socketName);
    if (!m_server.listen(m_socketName))
        m_problem = "later starts cannot reach this window: " + m_server.errorString();
}

bool SingleWindow::HandOn(const QStringList& links) {
    QLocalSocket socket;
    socket.connectToServer(m_socketName);
    if (!socket.waitForConnected(1000)) return false;
    socket.write(links.join('\n').toUtf8() + kEnd);
    if (!socket.waitForBytesWritten(kAnswerMs)) return false;
    while (socket.bytesAvailable() == 0)
        if (!socket.waitForReadyRead(kAnswerMs)) return false;
    return socket.read(1) == QByteArray(1, kTaken);
}

void SingleWindow::OnConnection() {
    while (QLocalSocket* socket = m_server.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!FromThisUser(*socket)) {
            socket->abort();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // The message is whole once its end has come; until then it stays in the socket.
            const QByteArray waiting = socket->peek(socket->bytesAvailable());
            const qsizetype end = waiting.indexOf(kEnd);
            if (end < 0) {
                if (waiting.size() > kMostBytes) socket->abort();
                return;
            }
            socket->read(end + 1);
            socket->write(QByteArray(1, kTaken));
            socket->disconnectFromServer();
            emit LinksArrived(QString::fromUtf8(waiting.left(end)));
        });
    }
}
