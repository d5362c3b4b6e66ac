#pragma once

#include <QCompleter>
#include <memory>

class QLineEdit;
class QStringListModel;

// Completes a typed path with the sub-folders of the folder it names. A folder is listed on a
// thread of its own, by names and file types only: nothing in it is opened, so a folder full of
// devices, pipes or kernel files (/proc, /dev) can neither block the window nor hang it.
class FolderCompleter final : public QCompleter {
    Q_OBJECT

public:
    explicit FolderCompleter(QLineEdit* box);
    ~FolderCompleter() override;

    // The folder whose sub-folders are offered now (empty before the first listing).
    QString Listed() const { return m_listed; }

signals:
    // A listing arrived and the offer was refreshed.
    void listed(const QString& folder);

private:
    void OnEdited(const QString& text);
    void OnListed(const QString& folder, const QStringList& paths);

    struct Mailbox;
    QLineEdit* m_box;
    QStringListModel* m_folders;
    std::shared_ptr<Mailbox> m_mailbox;
    QString m_asked;   // the folder asked for last
    QString m_listed;  // the folder the model holds
};
