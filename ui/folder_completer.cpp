#include "ui/folder_completer.h"

#include <QDir>
#include <QDirIterator>
#include <QLineEdit>
#include <QStringListModel>
#include <mutex>
#include <thread>

// Where a listing thread hands its result: the completer, while it lives. A thread that outlives
// it (a folder on a hung network share) finds nobody and ends quietly.
struct FolderCompleter::Mailbox {
    std::mutex lock;
    FolderCompleter* receiver = nullptr;
};

namespace {

// The folder part of a typed path, with its closing separator: "/home/an" -> "/home/".
QString FolderOf(const QString& typed) {
    const qsizetype slash = typed.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : typed.left(slash + 1);
}

QStringList SubFolders(const QString& folder) {
    QStringList paths;
    // Dirs without Files: the iterator asks only for each entry's type.
    QDirIterator entries(folder, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    while (entries.hasNext())
        paths << QDir::toNativeSeparators(folder + entries.nextFileInfo().fileName());
    paths.sort();
    return paths;
}

}  // namespace

FolderCompleter::FolderCompleter(QLineEdit* box)
    : QCompleter(box),
      m_box(box),
      m_folders(new QStringListModel(this)),
      m_mailbox(std::make_shared<Mailbox>()) {
    m_mailbox->receiver = this;
    setModel(m_folders);
    setCaseSensitivity(Qt::CaseSensitive);
    box->setCompleter(this);
    connect(box, &QLineEdit::textEdited, this, &FolderCompleter::OnEdited);
}

FolderCompleter::~FolderCompleter() {
    const std::lock_guard<std::mutex> hold(m_mailbox->lock);
    m_mailbox->receiver = nullptr;
}

void FolderCompleter::OnEdited(const QString& text) {
    const QString folder = FolderOf(QDir::fromNativeSeparators(text));
    if (folder.isEmpty() || folder == m_asked) return;
    m_asked = folder;
    std::thread([mailbox = m_mailbox, folder] {
        const QStringList paths = SubFolders(folder);
        const std::lock_guard<std::mutex> hold(mailbox->lock);
        if (FolderCompleter* receiver = mailbox->receiver)
            QMetaObject::invokeMethod(
                receiver, [receiver, folder, paths] { receiver->OnListed(folder, paths); },
                Qt::QueuedConnection);
    }).detach();
}

void FolderCompleter::OnListed(const QString& folder, const QStringList& paths) {
    if (folder != m_asked) return;  // the user has moved on to another folder
    m_listed = folder;
    m_folders->setStringList(paths);
    if (FolderOf(QDir::fromNativeSeparators(m_box->text())) == folder) {
        setCompletionPrefix(m_box->text());
        complete();
    }
    emit listed(folder);
}
