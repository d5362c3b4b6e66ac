#pragma once

#include <QAbstractScrollArea>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/settings.h"
#include "jobs/download_job.h"
#include "tools/demosite/demosite.h"
#include "ui/form_fit.h"
#include "ui/melodrift_dlg.h"
#include "ui/shell_open.h"

// What every window test needs: the local video site (also the update service), a settings
// file and a save folder in a temporary folder, and a record of what would have been opened.
class GuiFixture {
public:
    GuiFixture() {
        UseDialogFont();
        site.Start(0);
        site.SetUpdateReply("6|2");  // up to date: the silent check stays silent
        // A slow stream: jobs on it run long enough to be followed, stopped and counted.
        demosite::Video slow;
        slow.id = "slow";
        slow.title = "Slow Stream";
        slow.formats = {18};
        slow.mediaQuery = "rate=4000";
        site.AddVideo(slow);

        const QByteArray root = folder.path().toUtf8();
        qputenv("MELODRIFT_REGISTRY", root + "/user.reg");
        qputenv("MELODRIFT_UPDATE_URL",
                QByteArray::fromStdString(site.BaseUrl()) + "/php/update.php");
        qputenv("MELODRIFT_HOME_URL", "http://home.test/");
        qputenv("MELODRIFT_HELP_URL", "http://home.test/faq.html");
        qputenv("MELODRIFT_CONVERTER_URL", "http://home.test/converter.html");
        qputenv("MELODRIFT_PROMO_URL", "http://home.test/promo");
        SetShellOpenHandler(
            [this](ShellVerb verb, const QString& target) { opened.emplace_back(verb, target); });
        saveFolder = folder.path() + "/Saved";
        g_settings.SetSavedDir(saveFolder.toStdString());
    }

    ~GuiFixture() { SetShellOpenHandler({}); }

    // A shell script in the temporary folder that its owner may run; its path.
    QString WriteScript(const QString& name, const QByteArray& body) const {
        const QString path = folder.filePath(name);
        QFile script(path);
        if (script.open(QIODevice::WriteOnly)) {
            script.write("#!/bin/sh\n" + body);
            script.close();
            script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        return path;
    }

    // A converter that takes its time (two seconds) before the real ffmpeg does the work.
    QString SlowConverter() const {
        return WriteScript("slow-ffmpeg", "sleep 2\nexec ffmpeg -nostdin \"$@\"\n");
    }

    QString Watch(const std::string& id) const { return QString::fromStdString(site.WatchUrl(id)); }

    // A shown main window.
    std::unique_ptr<CMelodriftDlg> OpenWindow() {
        auto window = std::make_unique<CMelodriftDlg>();
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            qWarning("the main window was not exposed");
        return window;
    }

    QTemporaryDir folder;
    demosite::Server site;
    QString saveFolder;
    std::vector<std::pair<ShellVerb, QString>> opened;
};

// The visible message boxes with the given object name.
inline std::vector<QMessageBox*> OpenBoxes(const QString& name) {
    std::vector<QMessageBox*> boxes;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget);
            box && box->isVisible() && box->objectName() == name)
            boxes.push_back(box);
    return boxes;
}

// Waits for a box of that name and answers it; returns its text ("" when none came).
inline QString AnswerBox(const QString& name, QMessageBox::StandardButton button,
                         int timeoutMs = 20000) {
    QString text;
    (void)QTest::qWaitFor([&] { return !OpenBoxes(name).empty(); }, timeoutMs);
    const auto boxes = OpenBoxes(name);
    if (boxes.empty()) return text;
    QMessageBox* box = boxes.front();
    text = box->text();
    if (QAbstractButton* answer = box->button(button)) answer->click();
    return text;
}

// Right-clicks the view at `at` (viewport coordinates) as a user would and, while the menu it
// pops up is open, hands that menu to `look`; the menu is closed afterwards if `look` left it
// open. Returns once the menu has gone.
inline void WithContextMenu(QAbstractScrollArea* view, QPoint at,
                            const std::function<void(QMenu&)>& look) {
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QPointer<QMenu> menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        poll.stop();
        look(*menu);
        if (menu && menu->isVisible()) menu->close();
    });
    poll.start(20);
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
    QApplication::sendEvent(view->viewport(), &click);
}

// The download grid as its user reads it: its rows, a cell's text, a row's figure, and where a
// row lies on screen.
inline int Rows(const QTableView* grid) {
    return grid->model()->rowCount();
}
inline QString Cell(const QTableView* grid, int row, int column) {
    return grid->model()->index(row, column).data().toString();
}
inline int Figure(const QTableView* grid, int row) {
    return grid->model()->index(row, MultipleDownPage::kColumnProgress).data().toInt();
}
inline QRect RowRect(const QTableView* grid, int row) {
    return grid->visualRect(grid->model()->index(row, 0));
}
inline void SelectRow(QTableView* grid, int row) {
    grid->selectRow(row);
    grid->setCurrentIndex(grid->model()->index(row, 0));
}

// The grid's rows told of jobs directly, as the Main page tells them: a row, a status, an end.
inline void AddJobRow(MultipleDownPage& page, const QString& text, JobId job) {
    page.Rows().AddJob(job, text.toStdString());
}
inline void UpdateJobRow(MultipleDownPage& page, const QString& text, int percentage, JobId job,
                         const std::optional<TransferFigures>& transfer = std::nullopt) {
    JobStatus status;
    status.job = job;
    status.kind = transfer ? JobStatus::Kind::Progress : JobStatus::Kind::Text;
    status.text = text.toStdString();
    status.percent = percentage;
    status.transfer = transfer;
    page.Rows().ApplyStatus(status);
}
inline void EndJobRow(MultipleDownPage& page, JobId job) {
    JobFinish finish;
    finish.job = job;
    page.Rows().End(finish);
}
// A row's job (0: no such row), and whether it has ended.
inline JobId RowJob(const MultipleDownPage& page, int row) {
    return row >= 0 && row < page.Rows().RowCount() ? page.Rows().Row(row).job : 0;
}
inline bool RowEnded(const MultipleDownPage& page, int row) {
    return row >= 0 && row < page.Rows().RowCount() && page.Rows().Row(row).ended;
}

// Answers every job message until no job runs any more.
inline bool DrainJobs(int timeoutMs = 30000) {
    return QTest::qWaitFor(
        [] {
            for (QMessageBox* box : OpenBoxes("jobMessage")) box->button(QMessageBox::Ok)->click();
            for (QMessageBox* box : OpenBoxes("jobQuestion")) box->button(QMessageBox::No)->click();
            return g_nActiveJobs.load() == 0 && OpenBoxes("jobMessage").empty() &&
                   OpenBoxes("jobQuestion").empty();
        },
        timeoutMs);
}

// The picture programs: their one argument (empty and a usage line when it is missing), and a
// line for every picture written or not.
inline QString PictureArgument(int argc, char** argv, const char* usage) {
    if (argc == 2) return QString::fromLocal8Bit(argv[1]);
    std::fprintf(stderr, "usage: %s\n", usage);
    return QString();
}
inline bool ReportPicture(bool saved, const QString& path) {
    std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(path));
    return saved;
}
