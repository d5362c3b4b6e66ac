#pragma once

#include <sys/types.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <string>
#include <vector>

// A session bus of the test's own: a real dbus-daemon on a socket in a temporary folder, with no
// service files, so that nothing on this machine is started by a call to a name nobody owns.
class TestBus {
public:
    // Starts the daemon and names it in DBUS_SESSION_BUS_ADDRESS (before anything in the
    // process asks for the session bus). With noBus, the variable names a socket that is not
    // there instead, as on a desktop without a session bus.
    explicit TestBus(bool noBus);
    ~TestBus();
    TestBus(const TestBus&) = delete;
    TestBus& operator=(const TestBus&) = delete;

    QString Address() const { return m_address; }
    bool Running() const { return m_daemon > 0; }

private:
    std::string m_folder;
    QString m_address;
    pid_t m_daemon = -1;
};

// The desktop's notification service as the program meets it on the bus: it records every
// notification it is sent and can report that the user clicked one of its actions.
class NotificationService final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Received {
        uint id = 0;
        QString appName;
        uint replacesId = 0;
        QString appIcon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int expireTimeout = 0;
    };

    // Connects to the bus at address (once) and takes the service's name; false when it cannot.
    bool Start(const QString& address);
    // Gives the name up: the bus then has no notification service.
    void Stop();
    // As when the user clicks the action with this key on notification id.
    void InvokeAction(uint id, const QString& action);

    std::vector<Received> received;
    QStringList capabilities{QStringLiteral("actions"), QStringLiteral("body")};

public slots:
    uint Notify(const QString& appName, uint replacesId, const QString& appIcon,
                const QString& summary, const QString& body, const QStringList& actions,
                const QVariantMap& hints, int expireTimeout);
    QStringList GetCapabilities();
    QString GetServerInformation(QString& vendor, QString& version, QString& specVersion);
    void CloseNotification(uint id);

private:
    QDBusConnection m_bus{QString()};
    uint m_lastId = 0;
};
