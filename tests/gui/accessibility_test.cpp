// What an assistive technology and a keyboard user get of the window: every control has a name,
// nothing is read as "Static", every control has an Alt+letter (unique on what is shown at once),
// and the folder button is a tab stop. accessibility_bus_test reads the same names over the
// desktop's accessibility bus.
#include <QAccessible>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QToolButton>
#include <map>
#include <set>

#include "gui_fixture.h"
#include "own_display.h"
#include "ui/sheet_state.h"
#include "ui/theme_dialog.h"
#include "ui_downloader_page.h"
#include "ui_melodrift_dlg.h"
#include "ui_multiple_down_page.h"

namespace {

// The roles of what a user works with, as opposed to frames, panes and plain text.
bool IsControl(QAccessible::Role role) {
    switch (role) {
        case QAccessible::PushButton:
        case QAccessible::CheckBox:
        case QAccessible::RadioButton:
        case QAccessible::ComboBox:
        case QAccessible::EditableText:
        case QAccessible::Slider:
        case QAccessible::ProgressBar:
        case QAccessible::Table:
        case QAccessible::PageTab:
        case QAccessible::Link:
        case QAccessible::Graphic:
            return true;
        default:
            return false;
    }
}

// Every control shown in the window's accessible tree, as "role name"; nameless ones are told
// by the widget's object name.
struct Reading {
    QStringList nameless;
    QStringList staticOnes;
    int controls = 0;
};

void Read(QAccessibleInterface* node, Reading& reading) {
    if (!node || node->state().invisible) return;
    const QString name = node->text(QAccessible::Name);
    const auto* widget = qobject_cast<const QWidget*>(node->object());
    if (IsControl(node->role()) || (widget && widget->focusPolicy() != Qt::NoFocus)) {
        ++reading.controls;
        if (name.trimmed().isEmpty()) {
            const QObject* object = node->object();
            reading.nameless << QStringLiteral("role %1 %2")
                                    .arg(node->role())
                                    .arg(object ? object->objectName() : QString("?"));
        }
    }
    if (name == QLatin1String("Static")) reading.staticOnes << name;
    for (int i = 0; i < node->childCount(); ++i) Read(node->child(i), reading);
}

Reading ReadWindow(QWidget* window) {
    Reading reading;
    Read(QAccessible::queryAccessibleInterface(window), reading);
    return reading;
}

// The Alt+letters of the controls the user sees at once in window, each with the controls that
// answer it; and the controls that have none.
struct Letters {
    std::map<QString, QStringList> owners;
    QStringList without;
};

Letters LettersOf(QWidget* window) {
    Letters letters;
    std::set<const QWidget*> labelled;
    for (QLabel* label : window->findChildren<QLabel*>())
        if (label->isVisibleTo(window) && label->buddy()) {
            labelled.insert(label->buddy());
            const QString key = QKeySequence::mnemonic(label->text()).toString();
            if (!key.isEmpty()) letters.owners[key] << label->buddy()->objectName();
        }
    for (QWidget* control : window->findChildren<QWidget*>()) {
        if (!control->isVisibleTo(window) || control->focusPolicy() == Qt::NoFocus) continue;
        if (auto* button = qobject_cast<QAbstractButton*>(control);
            button && !qobject_cast<QToolButton*>(button)) {
            const QString key = QKeySequence::mnemonic(button->text()).toString();
            if (key.isEmpty())
                letters.without << button->objectName();
            else
                letters.owners[key] << button->objectName();
        } else if ((qobject_cast<QLineEdit*>(control) || qobject_cast<QComboBox*>(control)) &&
                   !labelled.count(control)) {
            letters.without << control->objectName();
        }
    }
    return letters;
}

// The rows of a test run once on each download tab.
void EachDownloadTab() {
    QTest::addColumn<int>("tab");
    QTest::newRow("Main") << int(kTabMain);
    QTest::newRow("Multiple Downloading") << int(kTabMulti);
}

}  // namespace

class AccessibilityTest : public QObject {
    Q_OBJECT

    std::unique_ptr<GuiFixture> env;

private slots:
    void initTestCase() {
        env = std::make_unique<GuiFixture>();
        QAccessible::setActive(true);
    }
    void cleanupTestCase() { env.reset(); }

    void everyControlHasAName_data() { EachDownloadTab(); }
    void everyControlHasAName() {
        QFETCH(int, tab);
        auto window = env->OpenWindow();
        window->Sheet()->setCurrentIndex(tab);
        if (tab == kTabMulti) AddJobRow(window->MultiPage(), "Evening Tone.mp4", JobId(1));
        QApplication::processEvents();
        const Reading reading = ReadWindow(window.get());
        QVERIFY(reading.controls >= 8);
        QVERIFY2(reading.nameless.isEmpty(), qPrintable(reading.nameless.join(", ")));
        QVERIFY2(reading.staticOnes.isEmpty(), "a control is read as \"Static\"");
    }

    void theFieldsAreNamedByTheirLabels() {
        auto window = env->OpenWindow();
        auto& form = window->MainPage().Form();
        const auto name = [](QWidget* widget) {
            return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name);
        };
        QCOMPARE(name(form.edUrl), QString("Video URL:"));
        QCOMPARE(name(form.edSaveFolder), QString("Save to:"));
        // A combo box is read by its entry, and labelled by its label.
        bool labelled = false;
        for (const auto& [other, relation] :
             QAccessible::queryAccessibleInterface(form.cbQuality)->relations(QAccessible::Label))
            labelled = labelled || other->object() == form.lblDownload;
        QVERIFY(labelled);
        // The captions read as the program gives them: the & only underlines the letter.
        QCOMPARE(name(form.btnDownload), QString("Download and Convert!"));
        QCOMPARE(name(form.lblUrl), QString("Video URL:"));
    }

    void otherWindowsNameTheirControls() {
        ThemeDialog theme;
        theme.show();
        QVERIFY(QTest::qWaitForWindowExposed(&theme));
        const Reading reading = ReadWindow(&theme);
        QVERIFY2(reading.nameless.isEmpty(), qPrintable(reading.nameless.join(", ")));
    }

    // Each control shown has an Alt+letter (a field through its label), and no letter is
    // claimed twice on what is shown at once: the window's own buttons and one page.
    void everyControlHasItsOwnLetter_data() { EachDownloadTab(); }
    void everyControlHasItsOwnLetter() {
        QFETCH(int, tab);
        auto window = env->OpenWindow();
        window->Sheet()->setCurrentIndex(tab);
        QApplication::processEvents();
        const Letters letters = LettersOf(window.get());
        QVERIFY2(letters.without.isEmpty(), qPrintable(letters.without.join(", ")));
        QVERIFY(letters.owners.size() >= 7);
        for (const auto& [key, owners] : letters.owners)
            QVERIFY2(owners.size() == 1, qPrintable(key + ": " + owners.join(", ")));
    }

    void altLetterReachesTheControl_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("control");
        QTest::newRow("Alt+U: Video URL") << int(Qt::Key_U) << "edUrl";
        QTest::newRow("Alt+S: Save to") << int(Qt::Key_S) << "edSaveFolder";
        QTest::newRow("Alt+D: Download") << int(Qt::Key_D) << "cbQuality";
        QTest::newRow("Alt+V: Video") << int(Qt::Key_V) << "rbVideo";
    }
    void altLetterReachesTheControl() {
        QFETCH(int, key);
        QFETCH(QString, control);
        auto window = env->OpenWindow();
        window->activateWindow();
        QTRY_VERIFY(window->isActiveWindow());
        window->MainPage().Form().btnHelp->setFocus();
        auto* target = window->MainPage().findChild<QWidget*>(control);
        QVERIFY(target);
        QTest::keyClick(window.get(), Qt::Key(key), Qt::AltModifier);
        QTRY_VERIFY(target->hasFocus());
        if (auto* radio = qobject_cast<QRadioButton*>(target)) {
            QTRY_VERIFY(radio->isChecked());
            QTest::mouseClick(window->MainPage().Form().rbMusic, Qt::LeftButton);
        }
    }

    void folderButtonIsATabStop() {
        auto window = env->OpenWindow();
        window->activateWindow();
        QTRY_VERIFY(window->isActiveWindow());
        QLineEdit* box = window->MainPage().Form().edSaveFolder;
        auto* button = box->findChild<QToolButton*>("browseButton");
        QVERIFY(button);
        QCOMPARE(QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name),
                 QString("Choose a folder"));
        box->setFocus();
        QTRY_VERIFY(box->hasFocus());
        const QImage unfocused = button->grab().toImage();
        QTest::keyClick(box, Qt::Key_Tab);
        QTRY_VERIFY(button->hasFocus());
        QVERIFY2(button->grab().toImage() != unfocused, "the focused folder button looks the same");
        // Space opens the chooser.
        bool chooserSeen = false;
        QTimer poll;
        connect(&poll, &QTimer::timeout, [&] {
            auto* chooser = window->findChild<QFileDialog*>("folderChooser");
            if (!chooser || !chooser->isVisible()) return;
            chooserSeen = true;
            chooser->reject();
        });
        poll.start(50);
        QTest::keyClick(button, Qt::Key_Space);
        QTRY_VERIFY(chooserSeen);
        QTest::keyClick(button, Qt::Key_Tab);
        QTRY_VERIFY(window->MainPage().Form().btnDownload->hasFocus());
    }
};

int main(int argc, char** argv) {
    // Alt+letters and Tab go to the active window: an X server of its own, so that the windows
    // of tests running beside it never take the activation away.
    const OwnDisplay display("1280x1024");
    QApplication application(argc, argv);
    AccessibilityTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "accessibility_test.moc"
