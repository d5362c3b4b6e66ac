#pragma once

#include <QDBusConnection>
#include <QIcon>
#include <QObject>
#include <QString>
#include <deque>
#include <map>
#include <memory>

struct DownloadJobOutcome;
class QDBusMessage;
class QDBusPendingCallWatcher;
class QSystemTrayIcon;
class QTimer;

// Tells the desktop how a job ended while the user is in another window: through the
// freedesktop notification service on the session bus, or, where no such service answers, as a
// message of a tray icon. A success offers to open the folder that holds its file.
class DesktopNotifier final : public QObject {
    Q_OBJECT

public:
    // What one notification says (see JobEndNotice, whose words these are).
    struct Message {
        QString summary;
        QString body;  // plain text, one or two lines
        QString folder;
        QString category;
        bool failed = false;
    };
    static Message MessageFor(const DownloadJobOutcome& outcome);

    // Where a message went: the notification service, a tray icon's message, or nowhere (no
    // service and no system tray).
    enum class Route { Service, Tray, Nowhere };
    Q_ENUM(Route)

    // icon: the tray icon's picture, should the tray be needed.
    explicit DesktopNotifier(QIcon icon, QObject* parent = nullptr);
    ~DesktopNotifier() override;

    // Never waits for the service: the answer, or its absence, is handled when it comes.
    void Show(const Message& message);

    // How long the service may take to answer before the tray takes over.
    static constexpr int kServiceTimeoutMs = 5000;

signals:
    void Delivered(DesktopNotifier::Route route, const QString& summary);

private slots:
    void OnActionInvoked(uint id, const QString& action);
    void OnNotificationClosed(uint id, uint reason);

private:
    QDBusConnection& Bus();
    void SendToService(const Message& message, const QStringList& capabilities);
    void ShowInTray(const Message& message);
    void Remember(uint id, const QString& folder);

    std::unique_ptr<QDBusConnection> m_bus;  // connected on the first message
    QIcon m_icon;
    std::unique_ptr<QSystemTrayIcon> m_tray;
    QTimer* m_trayTimer = nullptr;  // hides the tray icon once its message has gone
    QString m_trayFolder;           // the folder of the tray's latest message
    // The folders our notifications on screen offer, by notification id; the service tells
    // every client of every action, so ids we never sent are ignored.
    std::map<uint, QString> m_folders;
    std::deque<uint> m_order;
};
