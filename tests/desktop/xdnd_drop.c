/*
 * xdnd_drop: a second X client that drags files onto a window and drops
 * them, as a file manager does, through the XDND protocol (version 5):
 *
 *   xdnd_drop X Y FILE...
 *   xdnd_drop X Y --uri-list LIST    (LIST's bytes offered as they are)
 *
 * The target is the XDND-aware window under the root position (X, Y). The
 * files are offered as text/uri-list (file:// URLs of their absolute
 * paths) and the action asked for is a copy. The program answers the
 * target's requests for the data, waits for its status and, when the drop
 * is accepted, for the end of the drop. Exit status: 0 when the target took
 * the drop and said it finished, 1 when it refused it, 2 on any other
 * failure (no display, no target, no answer within five seconds).
 *
 * Only for tests: it needs no window manager and maps no window.
 */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/select.h>
#include <sys/time.h>
#include <unistd.h>

static Display* dpy;
static Window source;
static Atom XdndAware, XdndProxy, XdndSelection, XdndEnter, XdndPosition, XdndStatus, XdndLeave, XdndDrop,
    XdndFinished, XdndActionCopy, UriList, Targets;
static char* uriList;

static void Fail(const char* why) {
    fprintf(stderr, "xdnd_drop: %s\n", why);
    exit(2);
}

/* The file:// URL of a path, made absolute, with every byte outside the
 * unreserved set (and '/') percent-encoded. */
static void AppendUri(char** list, size_t* len, const char* path) {
    char full[2 * PATH_MAX + 2];
    if (path[0] == '/') {
        snprintf(full, sizeof full, "%s", path);
    } else {
        char cwd[PATH_MAX];
        if (!getcwd(cwd, sizeof cwd)) Fail("no current directory");
        snprintf(full, sizeof full, "%s/%s", cwd, path);
    }
    size_t need = *len + 7 + 3 * strlen(full) + 3;
    *list = realloc(*list, need);
    if (!*list) Fail("out of memory");
    *len += (size_t)sprintf(*list + *len, "file://");
    for (const unsigned char* p = (const unsigned char*)full; *p; ++p) {
        if ((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9') || strchr("-._~/", *p))
            (*list)[(*len)++] = (char)*p;
        else
            *len += (size_t)sprintf(*list + *len, "%%%02X", *p);
    }
    (*list)[(*len)++] = '\r';
    (*list)[(*len)++] = '\n';
    (*list)[*len] = '\0';
}

/* The XDND version a window speaks, or 0 when it is not XDND-aware. */
static int AwareVersion(Window w) {
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = NULL;
    int version = 0;
    if (XGetWindowProperty(dpy, w, XdndAware, 0, 1, False, XA_ATOM, &type, &format, &count, &after, &data) == Success &&
        type == XA_ATOM && format == 32 && count == 1)
        version = (int)*(unsigned long*)data;
    if (data) XFree(data);
    return version;
}

/* The deepest XDND-aware window under the root position, walking down from
 * the root through the children under the point. */
static Window TargetAt(int x, int y, int* version) {
    Window root = DefaultRootWindow(dpy), w = root, child;
    int wx, wy;
    for (;;) {
        if (w != root && (*version = AwareVersion(w)) > 0) return w;
        if (!XTranslateCoordinates(dpy, root, w, x, y, &wx, &wy, &child) || child == None) return None;
        w = child;
    }
}

static void SendClientMessage(Window to, Window about, Atom type, long l0, long l1, long l2, long l3, long l4) {
    XEvent e;
    memset(&e, 0, sizeof e);
    e.xclient.type = ClientMessage;
    e.xclient.display = dpy;
    e.xclient.window = about;
    e.xclient.message_type = type;
    e.xclient.format = 32;
    e.xclient.data.l[0] = l0;
    e.xclient.data.l[1] = l1;
    e.xclient.data.l[2] = l2;
    e.xclient.data.l[3] = l3;
    e.xclient.data.l[4] = l4;
    XSendEvent(dpy, to, False, NoEventMask, &e);
    XFlush(dpy);
}

/* Gives the target what it asks for of the selection. */
static void Answer(const XSelectionRequestEvent* r) {
    XEvent reply;
    memset(&reply, 0, sizeof reply);
    reply.xselection.type = SelectionNotify;
    reply.xselection.display = dpy;
    reply.xselection.requestor = r->requestor;
    reply.xselection.selection = r->selection;
    reply.xselection.target = r->target;
    reply.xselection.time = r->time;
    reply.xselection.property = r->property != None ? r->property : r->target;
    if (r->target == Targets) {
        Atom offered[2] = {Targets, UriList};
        XChangeProperty(dpy, r->requestor, reply.xselection.property, XA_ATOM, 32, PropModeReplace,
                        (unsigned char*)offered, 2);
    } else if (r->target == UriList) {
        XChangeProperty(dpy, r->requestor, reply.xselection.property, UriList, 8, PropModeReplace,
                        (unsigned char*)uriList, (int)strlen(uriList));
    } else {
        reply.xselection.property = None;
    }
    XSendEvent(dpy, r->requestor, False, NoEventMask, &reply);
    XFlush(dpy);
}

/* Waits for a client message of the type, answering data requests on the
 * way; 0 after five seconds without it. */
static int WaitFor(Atom type, XClientMessageEvent* out) {
    struct timeval end, now;
    gettimeofday(&end, NULL);
    end.tv_sec += 5;
    for (;;) {
        while (XPending(dpy)) {
            XEvent e;
            XNextEvent(dpy, &e);
            if (e.type == SelectionRequest) {
                Answer(&e.xselectionrequest);
            } else if (e.type == ClientMessage && e.xclient.message_type == type) {
                *out = e.xclient;
                return 1;
            }
        }
        gettimeofday(&now, NULL);
        if (timercmp(&now, &end, >=)) return 0;
        fd_set fds;
        FD_ZERO(&fds);
        FD_SET(ConnectionNumber(dpy), &fds);
        struct timeval step = {0, 50000};
        select(ConnectionNumber(dpy) + 1, &fds, NULL, NULL, &step);
    }
}

int main(int argc, char** argv) {
    if (argc < 4) {
        fprintf(stderr, "usage: xdnd_drop X Y FILE...\n");
        return 2;
    }
    const int x = atoi(argv[1]), y = atoi(argv[2]);
    size_t len = 0;
    if (argc == 5 && strcmp(argv[3], "--uri-list") == 0) {
        /* A list as some program wrote it, escapes, odd bytes and all. */
        FILE* f = fopen(argv[4], "rb");
        if (!f) Fail("cannot read the list");
        size_t room = 1 << 16;
        uriList = malloc(room + 1);
        for (size_t n; uriList && (n = fread(uriList + len, 1, room - len, f)) > 0;) {
            len += n;
            if (len == room) uriList = realloc(uriList, (room *= 2) + 1);
        }
        fclose(f);
        if (!uriList) Fail("out of memory");
        uriList[len] = '\0';
    } else {
        for (int i = 3; i < argc; ++i) AppendUri(&uriList, &len, argv[i]);
    }

    dpy = XOpenDisplay(NULL);
    if (!dpy) Fail("cannot open the display");
    XdndAware = XInternAtom(dpy, "XdndAware", False);
    XdndProxy = XInternAtom(dpy, "XdndProxy", False);
    XdndSelection = XInternAtom(dpy, "XdndSelection", False);
    XdndEnter = XInternAtom(dpy, "XdndEnter", False);
    XdndPosition = XInternAtom(dpy, "XdndPosition", False);
    XdndStatus = XInternAtom(dpy, "XdndStatus", False);
    XdndLeave = XInternAtom(dpy, "XdndLeave", False);
    XdndDrop = XInternAtom(dpy, "XdndDrop", False);
    XdndFinished = XInternAtom(dpy, "XdndFinished", False);
    XdndActionCopy = XInternAtom(dpy, "XdndActionCopy", False);
    UriList = XInternAtom(dpy, "text/uri-list", False);
    Targets = XInternAtom(dpy, "TARGETS", False);

    /* The source window is never mapped; it owns the selection and hears
     * the target's answers. A property change gives the server's time,
     * which the selection and the messages carry. */
    source = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(dpy, source, PropertyChangeMask);
    unsigned long version = 5;
    XChangeProperty(dpy, source, XdndAware, XA_ATOM, 32, PropModeReplace, (unsigned char*)&version, 1);
    XEvent e;
    do XNextEvent(dpy, &e);
    while (e.type != PropertyNotify);
    Time now = e.xproperty.time;
    XSetSelectionOwner(dpy, XdndSelection, source, now);
    if (XGetSelectionOwner(dpy, XdndSelection) != source) Fail("cannot own the drag's selection");

    int theirs = 0;
    Window target = TargetAt(x, y, &theirs);
    if (target == None) Fail("no window that takes drops there");
    /* Messages go to the proxy when the target names one. */
    Window to = target;
    {
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char* data = NULL;
        if (XGetWindowProperty(dpy, target, XdndProxy, 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data) ==
                Success &&
            type == XA_WINDOW && count == 1)
            to = (Window) * (unsigned long*)data;
        if (data) XFree(data);
    }
    const long speak = theirs < 5 ? theirs : 5;

    SendClientMessage(to, target, XdndEnter, (long)source, speak << 24, (long)UriList, None, None);
    SendClientMessage(to, target, XdndPosition, (long)source, 0, ((long)x << 16) | (y & 0xFFFF), (long)now,
                      (long)XdndActionCopy);
    XClientMessageEvent status;
    if (!WaitFor(XdndStatus, &status)) Fail("the target did not answer the drag");
    if (!(status.data.l[1] & 1)) {
        SendClientMessage(to, target, XdndLeave, (long)source, 0, 0, 0, 0);
        printf("refused\n");
        return 1;
    }
    SendClientMessage(to, target, XdndDrop, (long)source, 0, (long)now, 0, 0);
    XClientMessageEvent finished;
    if (!WaitFor(XdndFinished, &finished)) Fail("the target did not finish the drop");
    if (speak >= 5 && !(finished.data.l[1] & 1)) {
        printf("refused\n");
        return 1;
    }
    printf("dropped\n");
    XCloseDisplay(dpy);
    return 0;
}
