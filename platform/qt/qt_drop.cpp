// Files dragged onto the window from a file manager, a browser or any other
// program that offers a list of URLs (text/uri-list). Local files become
// host paths and reach the window as one WM_DROPFILES, in the order of the
// list; a window that takes no drop now (during a batch or another long
// operation) refuses the drag, so the desktop shows it as refused.
//
// The drop is always taken as a copy: a source offering to move the files
// would otherwise delete them once we said the drop succeeded.
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QSysInfo>
#include <QUrl>

#include "platform/drop.h"
#include "platform/qt/qt_internal.h"
#include "platform/window.h"

namespace plat {
namespace qtb {

namespace {

// file:///path and file://localhost/path name files of this machine; so does
// the form with this machine's own name that some older programs send.
bool NamesThisMachine(const QUrl& url) {
    const QString host = url.host();
    return host.isEmpty() || host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0 ||
           host.compare(QSysInfo::machineHostName(), Qt::CaseInsensitive) == 0;
}

// Whether the window would take what is dragged, and how.
bool Acceptable(TWindow* owner, const QMimeData* data, Qt::DropActions possible) {
    if (!owner || !data || !owner->TakesDropNow()) return false;
    if (!(possible & (Qt::CopyAction | Qt::LinkAction))) return false;
    return !DroppedLocalPaths(data).empty();
}

Qt::DropAction OurAction(Qt::DropActions possible) {
    return (possible & Qt::CopyAction) ? Qt::CopyAction : Qt::LinkAction;
}

}  // namespace

std::vector<std::string> DroppedLocalPaths(const QMimeData* data) {
    std::vector<std::string> paths;
    if (!data || !data->hasUrls()) return paths;
    for (QUrl url : data->urls()) {
        if (!url.isLocalFile() || !NamesThisMachine(url)) continue;
        url.setHost(QString());
        const QString local = url.toLocalFile();
        if (!local.isEmpty()) paths.push_back(PathToStd(local));
    }
    return paths;
}

void NativeWindow::dragEnterEvent(QDragEnterEvent* e) {
    if (!Acceptable(owner_, e->mimeData(), e->possibleActions())) {
        e->ignore();
        return;
    }
    e->setDropAction(OurAction(e->possibleActions()));
    e->accept();
}

// The window may become busy while the pointer is over it.
void NativeWindow::dragMoveEvent(QDragMoveEvent* e) {
    if (!Acceptable(owner_, e->mimeData(), e->possibleActions())) {
        e->ignore();
        return;
    }
    e->setDropAction(OurAction(e->possibleActions()));
    e->accept();
}

void NativeWindow::dropEvent(QDropEvent* e) {
    if (!Acceptable(owner_, e->mimeData(), e->possibleActions())) {
        e->ignore();
        return;
    }
    e->setDropAction(OurAction(e->possibleActions()));
    e->accept();
    // The keys are for the window the files were given to (Space through a
    // slideshow, Ctrl+R on the picture), not for the program they came from.
    activateWindow();
    // The batch runs from the queue, after the source has heard that the
    // drop was taken, not inside the desktop's drop handling.
    PostDropFiles(owner_, DroppedLocalPaths(e->mimeData()));
}

}  // namespace qtb
}  // namespace plat
