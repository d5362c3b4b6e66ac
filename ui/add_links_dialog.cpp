/*
 * Builds the add-links dialog. The edit box is preloaded with the links ReadLinks finds in the
 * clipboard text, one per line. The OK button, renamed "Download all", is enabled only while the
 * box holds something other than whitespace. Links returns the raw text, leaving the parsing to
 * the caller.
 */
#include "ui/add_links_dialog.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPushButton>

#include "jobs/link_list.h"
#include "ui_add_links_dialog.h"

AddLinksDialog::AddLinksDialog(QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::AddLinksDialog>()) {
    m_ui->setupUi(this);
    m_ui->buttons->button(QDialogButtonBox::Ok)->setText(tr("Download all"));
    connect(m_ui->buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_ui->buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_ui->edLinks, &QPlainTextEdit::textChanged, this, &AddLinksDialog::OnTextChanged);

    // Only the clipboard's links: whatever else it holds would just be named as skipped.
    const LinkList offered = ReadLinks(QGuiApplication::clipboard()->text().toStdString());
    QStringList lines;
    for (const std::string& link : offered.links) lines << QString::fromStdString(link);
    // The trailing newline leaves the cursor on a fresh line after moveCursor, ready for another
    // link. An empty list leaves the box truly empty rather than holding one blank line.
    m_ui->edLinks->setPlainText(
        lines.isEmpty() ? QString() : lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    m_ui->edLinks->moveCursor(QTextCursor::End);
    m_ui->edLinks->setFocus();
    // Sets the OK button's starting state from the text just placed.
    OnTextChanged();
}

AddLinksDialog::~AddLinksDialog() = default;

QString AddLinksDialog::Links() const {
    return m_ui->edLinks->toPlainText();
}

void AddLinksDialog::OnTextChanged() {
    // Nothing to start until something is given.
    m_ui->buttons->button(QDialogButtonBox::Ok)->setEnabled(!Links().trimmed().isEmpty());
}
