// The one bridge from a waiting thread to a message box: each kind of prompt shows its icon,
// buttons and caption, the answer reaches the asking thread, and a window that is gone answers No.
#include "ui/gui_prompter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QWidget>
#include <atomic>
#include <thread>
#include <utility>
#include <vector>

#include "ui/shell_open.h"

namespace {

// Returns the visible top-level message box with this object name, or null while none is open, so
// QTRY_VERIFY can poll until the asking thread's box appears.
QMessageBox* OpenBox(const QString& name) {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget);
            box && box->isVisible() && box->objectName() == name)
            return box;
    return nullptr;
}

}  // namespace

class GuiPrompterTest : public QObject {
    Q_OBJECT

private slots:
    // Each question kind is asked under both box sets and answered both ways: 3 questions × 2
    // answers × 2 sets make 12 boxes, then one Tell box per set.
    void everyPromptShowsItsKind() {
        QWidget window;
        window.show();
        // The link ties the prompters to this window; it is detached at the end, before the local
        // window is destroyed.
        auto link = std::make_shared<WindowThreadLink>(&window);
        const struct {
            Question question;
            QMessageBox::Icon icon;
        } questions[] = {
            {Question::Choice, QMessageBox::Question},
            {Question::Completion, QMessageBox::Information},  // an information box with Yes and No
            {Question::NewVersion, QMessageBox::Information},
        };
        for (const GuiPrompter::Boxes& boxes :
             {GuiPrompter::JobBoxes(), GuiPrompter::UpdateBoxes()}) {
            GuiPrompter prompts(link, boxes);
            for (const auto& row : questions) {
                for (QMessageBox::StandardButton answer : {QMessageBox::Yes, QMessageBox::No}) {
                    // -1 stands for no answer yet, so the later comparison with 1 or 0 cannot pass
                    // before Ask has returned.
                    std::atomic<int> said{-1};
                    // Ask blocks until its box is answered, so it runs on its own thread while
                    // this GUI thread shows the box and clicks it.
                    std::thread asking([&] { said = prompts.Ask(row.question, "Go on?") ? 1 : 0; });
                    // QTRY_VERIFY processes events while it waits, which lets the box be shown on
                    // this thread.
                    QTRY_VERIFY(OpenBox(boxes.questionName));
                    QMessageBox* box = OpenBox(boxes.questionName);
                    QCOMPARE(box->icon(), row.icon);
                    QCOMPARE(box->standardButtons(), QMessageBox::Yes | QMessageBox::No);
                    QCOMPARE(box->windowTitle(), QString("Melodrift"));
                    QCOMPARE(box->text(), QString("Go on?"));
                    QCOMPARE(box->parentWidget(), &window);
                    // The modality comes from the box set, so the job boxes and the update boxes
                    // may differ here.
                    QCOMPARE(box->windowModality(), boxes.modality);
                    box->button(answer)->click();
                    // The answer is stored on the asking thread after the click, so it is awaited
                    // rather than read at once.
                    QTRY_COMPARE(said.load(), answer == QMessageBox::Yes ? 1 : 0);
                    // Joined before the next round, because the thread captures said and prompts
                    // by reference.
                    asking.join();
                }
            }
            std::atomic<bool> told{false};
            std::thread telling([&] {
                prompts.Tell("Done.");
                told = true;
            });
            QTRY_VERIFY(OpenBox(boxes.messageName));
            QMessageBox* box = OpenBox(boxes.messageName);
            QCOMPARE(box->icon(), QMessageBox::Information);
            QCOMPARE(box->standardButtons(), QMessageBox::Ok);
            // Tell has not returned while its box is still open.
            QVERIFY(!told.load());
            box->button(QMessageBox::Ok)->click();
            QTRY_VERIFY(told.load());
            telling.join();
        }
        link->Detach();
    }

    void foldersGoToTheExplorerAndPagesToTheBrowser() {
        QWidget window;
        auto link = std::make_shared<WindowThreadLink>(&window);
        std::vector<std::pair<ShellVerb, QString>> opened;
        SetShellOpenHandler(
            [&](ShellVerb verb, const QString& target) { opened.emplace_back(verb, target); });
        GuiPrompter prompts(link, GuiPrompter::JobBoxes());
        std::thread opening([&] {
            prompts.Open(Place::Folder, "/home/user/Videos");
            prompts.Open(Place::WebPage, "http://example.test/new");
        });
        // QTRY_COMPARE processes events while waiting until both opens are recorded.
        QTRY_COMPARE(opened.size(), std::size_t{2});
        opening.join();
        // The handler is cleared so that no later open writes into this test's local vector.
        SetShellOpenHandler({});
        // A folder goes out with the Explore verb and a web page with Open.
        QCOMPARE(opened[0], std::make_pair(ShellVerb::Explore, QString("/home/user/Videos")));
        QCOMPARE(opened[1], std::make_pair(ShellVerb::Open, QString("http://example.test/new")));
        link->Detach();
    }

    void aWindowThatIsGoneAnswersNo() {
        std::shared_ptr<WindowThreadLink> link;
        {
            QWidget window;
            link = std::make_shared<WindowThreadLink>(&window);
            // After Detach the link no longer reaches a window, like one whose window has closed.
            link->Detach();  // as the window's destructor does
        }
        GuiPrompter prompts(link, GuiPrompter::UpdateBoxes());
        std::atomic<int> said{-1};
        std::thread late([&] {
            said = prompts.Ask(Question::NewVersion, "Anyone there?") ? 1 : 0;
            prompts.Tell("Nobody sees this.");
            prompts.Open(Place::WebPage, "http://example.test/");
        });
        // Joined with no events processed, so each of the three calls must return without a box
        // being shown.
        late.join();
        QCOMPARE(said.load(), 0);
        QVERIFY(!OpenBox("updateBox"));
    }
};

// QTEST_MAIN creates the QApplication the widgets need and runs each private slot as a test.
QTEST_MAIN(GuiPrompterTest)
#include "gui_prompter_test.moc"
