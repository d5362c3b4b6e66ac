/*
 * Turns a drag's mime data into link text, one URL a line in encoded form, and picks copy before
 * link as the drop action.
 */
#include "ui/link_drop.h"

#include <QDropEvent>
#include <QMimeData>
#include <QStringList>
#include <QUrl>

QString DroppedLinksText(const QMimeData* data) {
    if (!data) return QString();
    // URLs win over plain text when a drag offers both.
    if (data->hasUrls()) {
        QStringList lines;
        for (const QUrl& url : data->urls()) lines << QString::fromUtf8(url.toEncoded());
        return lines.join(QLatin1Char('\n'));
    }
    return data->hasText() ? data->text() : QString();
}

Qt::DropAction LinkDropAction(const QDropEvent& event) {
    if (event.possibleActions() & Qt::CopyAction) return Qt::CopyAction;
    if (event.possibleActions() & Qt::LinkAction) return Qt::LinkAction;
    return Qt::IgnoreAction;
}
