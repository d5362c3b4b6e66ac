/*
 * Writes a link into a label as rich text coloured from its palette. It also installs a filter,
 * owned by the label, that writes the link again whenever the palette or style changes.
 */
#include "ui/link_label.h"

#include <QEvent>
#include <QLabel>

namespace {

QString LinkHtml(const QLabel* label, const QString& address, const QString& text) {
    return QStringLiteral("<a href=\"%1\" style=\"color: %2\">%3</a>")
        .arg(address.toHtmlEscaped(), label->palette().color(QPalette::Link).name(),
             text.toHtmlEscaped());
}

class LinkRefresher final : public QObject {
public:
    LinkRefresher(QLabel* label, QString address, QString text)
        : QObject(label), m_address(std::move(address)), m_text(std::move(text)) {}

    // Returns false so the label still handles the event itself; the text is set again only when
    // the HTML differs, so an unchanged colour leaves the label alone.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
            auto* label = static_cast<QLabel*>(watched);
            const QString html = LinkHtml(label, m_address, m_text);
            if (label->text() != html) label->setText(html);
        }
        return false;
    }

private:
    QString m_address;
    QString m_text;
};

}  // namespace

void ShowLink(QLabel* label, const QString& address, const QString& text) {
    // Deletes any earlier refresher, so repeated calls keep one filter with the latest address and
    // text; each refresher is the label's child and dies with it.
    for (auto* old : label->findChildren<LinkRefresher*>(Qt::FindDirectChildrenOnly)) delete old;
    label->setTextFormat(Qt::RichText);
    label->setOpenExternalLinks(false);
    label->setText(LinkHtml(label, address, text));
    label->installEventFilter(new LinkRefresher(label, address, text));
}
