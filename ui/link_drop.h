#pragma once

#include <QString>
#include <Qt>

class QDropEvent;
class QMimeData;

// What a drag that carries links offers: the links of a text/uri-list, one a line, else its
// plain text; empty when it offers neither.
QString DroppedLinksText(const QMimeData* data);

// How the window takes a drop: a copy, or else a link; never a move, which would have the
// source delete what was dragged. IgnoreAction when the drag allows neither.
Qt::DropAction LinkDropAction(const QDropEvent& event);
