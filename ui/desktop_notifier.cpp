/*
 * Sends job-end messages to the freedesktop notification service on the session bus and falls back
 * to a tray icon's balloon. Show connects the bus lazily and asks GetCapabilities asynchronously.
 * On an answer, SendToService issues Notify, also asynchronously; an error or timeout on either
 * call sends the message to ShowInTray instead. Notifications with a folder are remembered by id,
 * so ActionInvoked for that id opens the folder and NotificationClosed forgets it. Each message
 * ends in one Delivered signal naming its route.
 */
#include "ui/desktop_notifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QGuiApplication>
#include <QSystemTrayIcon>
#include <QTimer>
#include <algorithm>

#include "app/prompter.h"
#include "jobs/download_job.h"
#include "presenters/job_end_notice.h"
#include "ui/shell_open.h"

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
// The service name doubles as the interface name.
const QString kInterface = kService;
// "default" is what the service reports when the notification itself is clicked.
const QString kDefaultAction = QStringLiteral("default");
const QString kOpenFolderAction = QStringLiteral("open-folder");
const QString kIconName = QStringLiteral("melodrift");
constexpr std::size_t kRememberedNotifications = 64;
// How long a tray balloon is asked to stay; the icon itself is hidden one second later.
constexpr int kTrayMessageMs = 10000;

QString Text(std::string_view text) {
    // Built from the view's explicit length, so the text needs no terminating zero.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

DesktopNotifier::Message DesktopNotifier::MessageFor(const DownloadJobOutcome& outcome) {
    const JobEndNotice notice = NoticeFor(outcome);
    return {QString::fromStdString(notice.summary), QString::fromStdString(notice.body),
            QString::fromStdString(notice.folder), QString::fromStdString(notice.category),
            notice.failed};
}

DesktopNotifier::DesktopNotifier(QIcon icon, QObject* parent)
    : QObject(parent), m_icon(std::move(icon)) {}

DesktopNotifier::~DesktopNotifier() {
    // Signals were hooked in Bus only on a connected bus, so only such a bus has them unhooked.
    if (m_bus && m_bus->isConnected()) {
        m_bus->disconnect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                          SLOT(OnActionInvoked(uint, QString)));
        m_bus->disconnect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                          SLOT(OnNotificationClosed(uint, uint)));
    }
}

QDBusConnection& DesktopNotifier::Bus() {
    // Only a program that has something to tell touches the session bus.
    if (!m_bus) {
        // The connection is made once and kept even when not connected. Every later Show then goes
        // straight to the tray.
        m_bus = std::make_unique<QDBusConnection>(QDBusConnection::sessionBus());
        if (m_bus->isConnected()) {
            m_bus->connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                           SLOT(OnActionInvoked(uint, QString)));
            m_bus->connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                           SLOT(OnNotificationClosed(uint, uint)));
        }
    }
    return *m_bus;
}

void DesktopNotifier::Show(const Message& message) {
    QDBusConnection& bus = Bus();
    if (!bus.isConnected()) {
        ShowInTray(message);
        return;
    }
    // The service's capabilities say whether the body is read as markup; asking also finds out
    // whether there is a service at all (or one the bus can start).
    const QDBusMessage ask = QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                            QStringLiteral("GetCapabilities"));
    // The watcher is parented to the notifier, so it is freed with it if no answer ever comes.
    // deleteLater frees it once the answer is handled.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(ask, kServiceTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, message](QDBusPendingCallWatcher* call) {
                call->deleteLater();
                // An error here covers both a missing service and a call that exceeds
                // kServiceTimeoutMs.
                const QDBusPendingReply<QStringList> capabilities = *call;
                if (capabilities.isError())
                    ShowInTray(message);
                else
                    SendToService(message, capabilities.value());
            });
}

void DesktopNotifier::SendToService(const Message& message, const QStringList& capabilities) {
    // A title such as "<b>Live</b> & more" must read as it stands, not as markup.
    const QString body = capabilities.contains(QStringLiteral("body-markup"))
                             ? message.body.toHtmlEscaped()
                             : message.body;
    QStringList actions;
    if (!message.folder.isEmpty())
        actions << kDefaultAction << Text(kOpenFolderCaption) << kOpenFolderAction
                << Text(kOpenFolderCaption);
    const QVariantMap hints{{QStringLiteral("desktop-entry"), QGuiApplication::desktopFileName()},
                            {QStringLiteral("category"), message.category}};
    QDBusMessage notify =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    // The arguments follow Notify's order: app name, replaces id 0 for a new notification, icon,
    // summary, body, actions, hints, and expiry -1 to let the server choose.
    notify << Text(kPromptCaption) << 0u << kIconName << message.summary << body << actions << hints
           << -1;

    auto* watcher = new QDBusPendingCallWatcher(Bus().asyncCall(notify, kServiceTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, message](QDBusPendingCallWatcher* call) {
                call->deleteLater();
                const QDBusPendingReply<uint> id = *call;
                if (id.isError()) {
                    ShowInTray(message);
                    return;
                }
                if (!message.folder.isEmpty()) Remember(id.value(), message.folder);
                emit Delivered(Route::Service, message.summary);
            });
}

void DesktopNotifier::Remember(uint id, const QString& folder) {
    // For example, the 65th remembered id takes the deque past 64, so the oldest id and its folder
    // are dropped.
    m_folders[id] = folder;
    m_order.push_back(id);
    // A service that never says its notifications closed must not make this list grow.
    while (m_order.size() > kRememberedNotifications) {
        m_folders.erase(m_order.front());
        m_order.pop_front();
    }
}

void DesktopNotifier::OnActionInvoked(uint id, const QString& action) {
    const auto found = m_folders.find(id);
    // The map is checked before the action, so only ids this notifier remembered can open a
    // folder.
    if (found == m_folders.end()) return;  // another program's notification
    if (action == kOpenFolderAction || action == kDefaultAction)
        ShellOpen(ShellVerb::Explore, found->second);
}

void DesktopNotifier::OnNotificationClosed(uint id, uint /*reason*/) {
    m_folders.erase(id);
    // std::erase removes every copy of the id from the order.
    std::erase(m_order, id);
}

void DesktopNotifier::ShowInTray(const Message& message) {
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        // The job's row and status line still tell how it ended.
        emit Delivered(Route::Nowhere, message.summary);
        return;
    }
    // The tray icon and its hide timer are made on the first fallback and reused afterwards.
    if (!m_tray) {
        m_tray = std::make_unique<QSystemTrayIcon>(m_icon);
        connect(m_tray.get(), &QSystemTrayIcon::messageClicked, this, [this] {
            if (!m_trayFolder.isEmpty()) ShellOpen(ShellVerb::Explore, m_trayFolder);
        });
        m_trayTimer = new QTimer(this);
        m_trayTimer->setSingleShot(true);
        connect(m_trayTimer, &QTimer::timeout, m_tray.get(), &QSystemTrayIcon::hide);
    }
    // This is overwritten by each message and read when a balloon is clicked, so a click opens the
    // latest message's folder, or nothing if that message had none.
    m_trayFolder = message.folder;
    m_tray->show();
    m_tray->showMessage(message.summary, message.body,
                        message.failed ? QSystemTrayIcon::Warning : QSystemTrayIcon::Information,
                        kTrayMessageMs);
    // Restarting the single-shot timer postpones the hide, so the icon disappears 11 seconds after
    // the last balloon.
    m_trayTimer->start(kTrayMessageMs + 1000);
    emit Delivered(Route::Tray, message.summary);
}
