/*
 * Starts a private dbus-daemon in a temporary folder and points DBUS_SESSION_BUS_ADDRESS at it, or
 * at a socket that is never created. NotificationService then joins that bus and exports its
 * public slots at kPath under the notifications name. Notify calls from the program are recorded
 * in received with rising ids, and InvokeAction and CloseNotification send signals back over the
 * same connection. Build TestBus first and pass its Address() to Start; Stop and Start may then
 * alternate.
 */
#include "notification_service.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace {

const QString kName = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
// Qt keys the connection by this name, so the one connection made by the first Start is kept for
// the object's life.
const QString kConnectionName = QStringLiteral("test-notification-service");

// A session bus that anyone on it may use, and that starts no services.
std::string BusConfig(const std::string& folder) {
    // The socket appears at folder/bus, the path the destructor removes along with bus.conf.
    return "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig>\n"
           "  <type>session</type>\n"
           "  <listen>unix:path=" +
           folder +
           "/bus</listen>\n"
           "  <policy context=\"default\">\n"
           "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
           "    <allow eavesdrop=\"true\"/>\n"
           "    <allow own=\"*\"/>\n"
           "  </policy>\n"
           "</busconfig>\n";
}

}  // namespace

TestBus::TestBus(bool noBus) {
    // mkdtemp fills in the XXXXXX in place; on failure m_folder stays empty, so the destructor
    // removes nothing and Address() stays empty.
    char pattern[] = "/tmp/melodrift-bus-XXXXXX";
    if (!mkdtemp(pattern)) {
        std::perror("mkdtemp");
        return;
    }
    m_folder = pattern;
    if (noBus) {
        // No daemon is started here, so m_daemon stays -1 and Running() is false.
        m_address = QString::fromStdString("unix:path=" + m_folder + "/no-bus");
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toUtf8());
        return;
    }
    const std::string config = m_folder + "/bus.conf";
    std::ofstream(config) << BusConfig(m_folder);

    // The daemon prints its address once it listens. It goes with the test, even one that
    // crashes, so none is ever left running.
    int pipeEnds[2];
    // Without a pipe there is nowhere to read the address from, so no daemon is started and the
    // address stays empty.
    if (pipe(pipeEnds) != 0) return;
    const std::string configArgument = "--config-file=" + config;
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The daemon's stdout becomes the pipe's write end, which is where --print-address=1 sends
        // the address.
        dup2(pipeEnds[1], STDOUT_FILENO);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        execlp("dbus-daemon", "dbus-daemon", configArgument.c_str(), "--nofork",
               "--print-address=1", static_cast<char*>(nullptr));
        _exit(127);
    }
    // The parent must drop its own write end, or fgets would wait forever if the child died
    // without printing.
    close(pipeEnds[1]);
    if (pid < 0) {
        std::perror("fork");
        close(pipeEnds[0]);
        return;
    }
    m_daemon = pid;
    FILE* printed = fdopen(pipeEnds[0], "r");
    char line[1024] = {};
    // fgets takes only the first line, the address, with its newline, which trimmed() then
    // removes.
    if (!printed || !std::fgets(line, sizeof line, printed)) {
        std::fprintf(stderr, "dbus-daemon printed no address\n");
    } else {
        m_address = QString::fromUtf8(line).trimmed();
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toUtf8());
    }
    // fclose also closes pipeEnds[0], since the stream owns that descriptor.
    if (printed) std::fclose(printed);
}

TestBus::~TestBus() {
    if (m_daemon > 0) {
        kill(m_daemon, SIGTERM);
        // Reaping the daemon leaves no zombie and ends its use of the socket before the files go.
        waitpid(m_daemon, nullptr, 0);
    }
    if (!m_folder.empty()) {
        std::remove((m_folder + "/bus").c_str());
        std::remove((m_folder + "/bus.conf").c_str());
        // rmdir only succeeds once the folder is empty, so the socket and config are removed
        // first.
        rmdir(m_folder.c_str());
    }
}

bool NotificationService::Start(const QString& address) {
    // Once connected, a second Start only takes the name again, so Start after Stop keeps the
    // registered object.
    if (!m_bus.isConnected()) {
        m_bus = QDBusConnection::connectToBus(address, kConnectionName);
        if (!m_bus.registerObject(kPath, this, QDBusConnection::ExportAllSlots)) return false;
    }
    // Fails when another connection on the bus already owns the name.
    return m_bus.registerService(kName);
}

void NotificationService::Stop() {
    // Only the name is released; the connection and the exported object stay.
    m_bus.unregisterService(kName);
}

void NotificationService::InvokeAction(uint id, const QString& action) {
    QDBusMessage signal = QDBusMessage::createSignal(kPath, kName, QStringLiteral("ActionInvoked"));
    signal << id << action;
    m_bus.send(signal);
}

uint NotificationService::Notify(const QString& appName, uint replacesId, const QString& appIcon,
                                 const QString& summary, const QString& body,
                                 const QStringList& actions, const QVariantMap& hints,
                                 int expireTimeout) {
    // The pre-increment makes ids start at 1: the first call returns 1, the next 2. A non-zero
    // replacesId is only recorded and still gets a new id.
    received.push_back(
        {++m_lastId, appName, replacesId, appIcon, summary, body, actions, hints, expireTimeout});
    return m_lastId;
}

QStringList NotificationService::GetCapabilities() {
    // Tests may change capabilities before the program asks.
    return capabilities;
}

// QtDBus sends the non-const reference arguments as extra reply values after the returned name.
QString NotificationService::GetServerInformation(QString& vendor, QString& version,
                                                  QString& specVersion) {
    vendor = QStringLiteral("Melodrift tests");
    version = QStringLiteral("1");
    specVersion = QStringLiteral("1.2");
    return QStringLiteral("test-notification-service");
}

void NotificationService::CloseNotification(uint id) {
    QDBusMessage signal =
        QDBusMessage::createSignal(kPath, kName, QStringLiteral("NotificationClosed"));
    // The id is not checked against received, and the recorded notification is not removed.
    signal << id << 3u;
    m_bus.send(signal);
}
