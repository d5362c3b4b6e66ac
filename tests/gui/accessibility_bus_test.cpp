// The window as a screen reader gets it: the real program runs with accessibility on, and its
// controls are read over the desktop's accessibility bus (AT-SPI), as Orca would. Run it under a
// session bus of its own (dbus-run-session), which starts the accessibility bus and its
// registry when asked; MELODRIFT_PROGRAM names the program file.
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// An accessible object on the bus: the connection that serves it and its path.
struct Ref {
    QString service;
    QDBusObjectPath path;
};

}  // namespace

// With the stream operators below and qDBusRegisterMetaType, Qt can decode the (service, path)
// structs that GetChildren returns.
Q_DECLARE_METATYPE(Ref)

QDBusArgument& operator<<(QDBusArgument& argument, const Ref& ref) {
    argument.beginStructure();
    // The order, service then path, must match the field order of the structure on the bus.
    argument << ref.service << ref.path;
    argument.endStructure();
    return argument;
}
const QDBusArgument& operator>>(const QDBusArgument& argument, Ref& ref) {
    argument.beginStructure();
    argument >> ref.service >> ref.path;
    argument.endStructure();
    return argument;
}

namespace {

// One interface name serves both the method calls and the Name property.
const QString kAccessible = QStringLiteral("org.a11y.atspi.Accessible");
// Bits of the first word of an AT-SPI state set.
constexpr unsigned kFocusable = 1u << 11;
constexpr unsigned kShowing = 1u << 25;

// One node as read over the bus.
struct Node {
    QString role;
    QString name;
    unsigned state = 0;
};

class Reader {
public:
    explicit Reader(QDBusConnection bus) : m_bus(std::move(bus)) {}

    QList<Ref> Children(const Ref& ref) const {
        QDBusMessage call = QDBusMessage::createMethodCall(ref.service, ref.path.path(),
                                                           kAccessible, "GetChildren");
        // A blocking call with a five-second limit. An error or timeout yields an empty list, so a
        // node that has gone simply ends the walk there.
        QDBusReply<QList<Ref>> reply = m_bus.call(call, QDBus::Block, 5000);
        return reply.isValid() ? reply.value() : QList<Ref>();
    }

    Node Read(const Ref& ref) const {
        Node node;
        QDBusInterface accessible(ref.service, ref.path.path(), kAccessible, m_bus);
        accessible.setTimeout(5000);
        // The three reads can fail independently. A failure leaves the role or name empty and the
        // state 0, so that node counts as not showing.
        QDBusReply<QString> role = accessible.call("GetRoleName");
        node.role = role.isValid() ? role.value() : QString();
        QDBusInterface properties(ref.service, ref.path.path(), "org.freedesktop.DBus.Properties",
                                  m_bus);
        // Name is a D-Bus property rather than a method, so it is read through Properties.Get and
        // unwrapped from its variant.
        QDBusReply<QDBusVariant> name = properties.call("Get", kAccessible, "Name");
        node.name = name.isValid() ? name.value().variant().toString() : QString();
        QDBusReply<QList<uint>> state = accessible.call("GetState");
        // Only the first 32-bit word is kept; both bits tested here live in it.
        if (state.isValid() && !state.value().isEmpty()) node.state = state.value().front();
        return node;
    }

    // Every node below ref, depth first (the grid's cells are not needed: it is empty).
    void Walk(const Ref& ref, QList<Node>& nodes, int depth = 0) const {
        // The depth limit stops a cyclic or very deep tree from recursing without end. A node is
        // added before its children.
        if (depth > 30) return;
        nodes << Read(ref);
        for (const Ref& child : Children(ref)) Walk(child, nodes, depth + 1);
    }

private:
    // This connection is to the accessibility bus, not the session bus.
    QDBusConnection m_bus;
};

}  // namespace

class AccessibilityBusTest : public QObject {
    Q_OBJECT

    QTemporaryDir folder;
    QProcess program;
    // Made in initTestCase once the accessibility bus is reached; every test uses it.
    std::unique_ptr<Reader> reader;
    // The program's application node, found in initTestCase and walked by each test.
    Ref application;

private slots:
    void initTestCase() {
        // Both types must be registered before the first reply containing them is decoded.
        qDBusRegisterMetaType<Ref>();
        qDBusRegisterMetaType<QList<Ref>>();
        if (!QDBusConnection::sessionBus().isConnected())
            QSKIP("no session bus: run under dbus-run-session");
        const QString path = qEnvironmentVariable("MELODRIFT_PROGRAM");
        if (path.isEmpty()) QSKIP("MELODRIFT_PROGRAM names no program file");

        // The accessibility bus, started by the session bus on the first question.
        QDBusInterface launcher("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus");
        QDBusReply<QString> address = launcher.call("GetAddress");
        QVERIFY2(address.isValid(), qPrintable(address.error().message()));
        // A separate named connection to the address the launcher reported.
        QDBusConnection bus = QDBusConnection::connectToBus(address.value(), "a11y");
        QVERIFY(bus.isConnected());
        reader = std::make_unique<Reader>(bus);

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Makes Qt expose accessibility without a screen reader running. The registry file lives
        // in the temporary folder, and the update address points at the local machine.
        environment.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
        environment.insert("MELODRIFT_REGISTRY", folder.filePath("user.reg"));
        environment.insert("MELODRIFT_UPDATE_URL", "http://127.0.0.1:9/none");
        program.setProcessEnvironment(environment);
        // The program's error output appears in the test log.
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(path, {});
        QVERIFY(program.waitForStarted(10000));

        // The program joins the registry's list of applications once its window is up.
        const Ref root{"org.a11y.atspi.Registry",
                       QDBusObjectPath("/org/a11y/atspi/accessible/root")};
        // Re-evaluated until it holds or 20 seconds pass. An application counts only once its name
        // matches and it has children, that is, once its window is built.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (const Ref& app : reader->Children(root))
                    if (reader->Read(app).name == "Melodrift" && !reader->Children(app).isEmpty()) {
                        application = app;
                        return true;
                    }
                return false;
            }(),
            20000);
    }

    void cleanupTestCase() {
        // Nothing to stop if the program never started or has already exited.
        if (program.state() == QProcess::NotRunning) return;
        program.terminate();
        program.waitForFinished(10000);
    }

    void theWindowsControlsAreNamed() {
        QList<Node> nodes;
        // Re-walks the whole tree until the URL field shows, for up to 10 seconds. nodes then
        // holds the last walk.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                nodes.clear();
                reader->Walk(application, nodes);
                for (const Node& node : nodes)
                    if (node.name == "Video URL:" && (node.state & kShowing)) return true;
                return false;
            }(),
            10000);
        QStringList names;
        QStringList nameless;
        for (const Node& node : nodes) {
            if (!(node.state & kShowing)) continue;
            names << node.role + ": " + node.name;
            // Every focusable node that is showing needs a non-blank name.
            if ((node.state & kFocusable) && node.name.trimmed().isEmpty()) nameless << node.role;
            QVERIFY2(node.name != "Static", qPrintable(node.role + " is read as \"Static\""));
        }
        // Prints every visible role and name to help read a failure.
        qInfo("%s", qPrintable(names.join(" | ")));
        QVERIFY2(nameless.isEmpty(), qPrintable("nameless: " + nameless.join(", ")));
        // Focusability is required only when asked for, so the progress bar can pass without it.
        const auto has = [&](const QString& role, const QString& name, bool focusable) {
            for (const Node& node : nodes)
                if ((node.state & kShowing) && node.role == role && node.name == name)
                    return !focusable || (node.state & kFocusable);
            return false;
        };
        QVERIFY(has("text", "Video URL:", true));
        QVERIFY(has("text", "Save to:", true));
        QVERIFY(has("push button", "Choose a folder", true));
        QVERIFY(has("push button", "Download and Convert!", true));
        QVERIFY(has("progress bar", "Download progress", false));
    }
};

int main(int argc, char** argv) {
    // A core application is enough, because the window under test runs in a separate process.
    QCoreApplication application(argc, argv);
    AccessibilityBusTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "accessibility_bus_test.moc"
