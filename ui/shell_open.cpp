#include "ui/shell_open.h"

#include <QDesktopServices>
#include <QUrl>

namespace {

ShellOpenHandler& Handler() {
    static ShellOpenHandler handler;
    return handler;
}

}  // namespace

void SetShellOpenHandler(ShellOpenHandler handler) {
    Handler() = std::move(handler);
}

void ShellOpen(ShellVerb verb, const QString& target) {
    if (Handler()) {
        Handler()(verb, target);
        return;
    }
    if (verb == ShellVerb::Explore || verb == ShellVerb::OpenFile) {
        // A folder box's text or a job's file: always a local path, never a command or an address.
        QDesktopServices::openUrl(QUrl::fromLocalFile(target));
        return;
    }
    // Addresses may come from outside (the update service names its own page), so only web
    // pages reach the desktop; a file: or custom-scheme address is dropped like a failed open.
    const QUrl url(target, QUrl::StrictMode);
    if (url.isValid() && (url.scheme() == "http" || url.scheme() == "https"))
        QDesktopServices::openUrl(url);
}
