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

#include <climits>
#include <cstring>

#include "platform/drop.h"
#include "platform/qt/qt_internal.h"
#include "platform/window.h"

namespace plat {
namespace qtb {

namespace {

// A path of a file URI, its percent-escapes decoded as bytes: a name that
// is not UTF-8 (written on a system set to another encoding) reaches the
// system as the bytes it has on disk. Empty for an escaped or raw NUL,
// which would end the name early and name another file, for a bad escape,
// and for a path no system call would take.
std::string DecodedPath(const char* p, size_t n) {
    auto hex = [](char c) {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    };
    std::string out;
    if (n >= PATH_MAX * 3) return out;   // even fully escaped, too long to be a path
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        char c = p[i];
        if (c == '%') {
            const int a = i + 1 < n ? hex(p[i + 1]) : -1, b = i + 2 < n ? hex(p[i + 2]) : -1;
            if (a < 0 || b < 0) return {};
            c = char(a * 16 + b);
            i += 2;
        }
        if (c == '\0') return {};
        out.push_back(c);
    }
    if (out.size() >= PATH_MAX) out.clear();
    return out;
}

}  // namespace

// The local files of a text/uri-list (lines ending in CR LF or LF, "#"
// comments): file:///path, file://localhost/path, file://HOST/path naming
// this machine, and file:/path. Read from the list's bytes, not through
// URL parsing, so that what the name's bytes are is kept and a long line
// costs one pass.
std::vector<std::string> LocalPathsOfUriList(const char* list, size_t size) {
    std::vector<std::string> paths;
    const QString machine = QSysInfo::machineHostName();
    for (size_t start = 0; start < size;) {
        const char* line = list + start;
        const void* nl = std::memchr(line, '\n', size - start);
        size_t len = nl ? size_t(static_cast<const char*>(nl) - line) : size - start;
        start += len + 1;
        if (len && line[len - 1] == '\r') --len;
        if (len < 6 || line[0] == '#' || QByteArray(line, 5).toLower() != "file:") continue;
        const char* rest = line + 5;
        size_t restLen = len - 5;
        if (restLen >= 2 && rest[0] == '/' && rest[1] == '/') {
            const void* slash = std::memchr(rest + 2, '/', restLen - 2);
            if (!slash) continue;
            const size_t hostLen = size_t(static_cast<const char*>(slash) - (rest + 2));
            const QString host = QString::fromUtf8(rest + 2, qsizetype(hostLen));
            if (!host.isEmpty() && host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) != 0 &&
                host.compare(machine, Qt::CaseInsensitive) != 0)
                continue;
            rest += 2 + hostLen;
            restLen -= 2 + hostLen;
        }
        if (restLen == 0 || rest[0] != '/') continue;
        // A query or fragment is no part of a file's name (those characters
        // in a name come escaped).
        for (size_t i = 0; i < restLen; ++i)
            if (rest[i] == '?' || rest[i] == '#') restLen = i;
        std::string path = DecodedPath(rest, restLen);
        if (!path.empty()) paths.push_back(std::move(path));
    }
    return paths;
}

std::vector<std::string> DroppedLocalPaths(const QMimeData* data) {
    if (!data || !data->hasFormat(QStringLiteral("text/uri-list"))) return {};
    const QByteArray list = data->data(QStringLiteral("text/uri-list"));
    return LocalPathsOfUriList(list.constData(), size_t(list.size()));
}

namespace {

// The drag now over the window: its list is fetched from the source (a
// round trip through the X server, the whole list each time) and read once,
// when it enters, not again at every move of the pointer.
struct DragPaths {
    const QMimeData* Data = nullptr;
    std::vector<std::string> Paths;
};
DragPaths gDrag;

const std::vector<std::string>& PathsOf(const QMimeData* data, bool entering) {
    if (entering || data != gDrag.Data) {
        gDrag.Data = data;
        gDrag.Paths = DroppedLocalPaths(data);
    }
    return gDrag.Paths;
}

// Whether the window would take what is dragged, and how.
bool Acceptable(TWindow* owner, const QMimeData* data, Qt::DropActions possible, bool entering = false) {
    if (!owner || !data || !owner->TakesDropNow()) return false;
    if (!(possible & (Qt::CopyAction | Qt::LinkAction))) return false;
    return !PathsOf(data, entering).empty();
}

Qt::DropAction OurAction(Qt::DropActions possible) {
    return (possible & Qt::CopyAction) ? Qt::CopyAction : Qt::LinkAction;
}

}  // namespace

void NativeWindow::dragEnterEvent(QDragEnterEvent* e) {
    if (!Acceptable(owner_, e->mimeData(), e->possibleActions(), true)) {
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
    PostDropFiles(owner_, PathsOf(e->mimeData(), false));
    gDrag = DragPaths{};
}

}  // namespace qtb
}  // namespace plat
