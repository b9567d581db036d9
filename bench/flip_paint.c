/* flip-paint: how long a picture viewer takes from the key that shows the
 * next picture of a folder to the complete repaint of its window, as a user
 * going through a shoot sees it.
 *
 *   flip-paint [--dwell MS] [--settle MS] [--steps N] [--back N] [--key KEYSYM]
 *              [--back-key KEYSYM] [--timeout MS] [--grab DIR] [--after N CMD]...
 *              -- VIEWER [ARG]...
 *
 * Runs against the X server in DISPLAY (an Xvfb without a window manager).
 * It starts the viewer, waits for its first complete paint, then --steps
 * times (default 19): waits until --dwell ms (default 2500) have passed since
 * the last key, sends the key (--key, a keysym number or one of space,
 * BackSpace, Right, Left, n, p; default space) through the XTEST extension,
 * as a keyboard would, and samples six lines across the middle of the window
 * (bench/x_window.h) until they have not changed for --settle ms (default
 * 400): the time reported is when they first became what they finally were.
 * Then --back times (default 0) the same with --back-key (default
 * BackSpace). With --grab, the window's pixels after each step are written
 * to DIR/step-NN.ppm and its title to DIR/step-NN.txt. --after N CMD runs
 * the shell command CMD once step N has settled (N 0: after the first
 * paint), inside the look before the next key: to change the folder while
 * the viewer may be reading ahead.
 *
 * Prints one line per step (step N ms TITLE), then:
 *   median MS min MS max MS peak KB
 * (peak: the viewer's largest resident size while flipping, VmHWM).
 * Exit status 0, 1 when a step showed no change before --timeout (default
 * 10000 ms), 2 on a usage or X error.
 */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xtest.h>

#include "x_window.h"

static xcb_keycode_t keycode_of(xcb_connection_t *c, uint32_t keysym) {
    const xcb_setup_t *setup = xcb_get_setup(c);
    int first = setup->min_keycode, count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t *m =
        xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, (xcb_keycode_t)first, (uint8_t)count), NULL);
    if (!m) die("no keyboard mapping");
    xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(m);
    int per = m->keysyms_per_keycode;
    xcb_keycode_t found = 0;
    for (int k = 0; k < count && !found; ++k)
        for (int j = 0; j < per; ++j)
            if (syms[k * per + j] == keysym) {
                found = (xcb_keycode_t)(first + k);
                break;
            }
    free(m);
    if (!found) die("the key is not on the keyboard");
    return found;
}

static uint32_t keysym_named(const char *name) {
    static const struct {
        const char *name;
        uint32_t sym;
    } known[] = {{"space", 0x20}, {"BackSpace", 0xff08}, {"Right", 0xff53}, {"Left", 0xff51}, {"n", 0x6e}, {"p", 0x70}};
    for (size_t i = 0; i < sizeof known / sizeof known[0]; ++i)
        if (!strcmp(name, known[i].name)) return known[i].sym;
    return (uint32_t)strtoul(name, NULL, 0);
}

static void press(xcb_connection_t *c, xcb_window_t root, xcb_keycode_t key) {
    xcb_test_fake_input(c, XCB_KEY_PRESS, key, XCB_CURRENT_TIME, root, 0, 0, 0);
    xcb_test_fake_input(c, XCB_KEY_RELEASE, key, XCB_CURRENT_TIME, root, 0, 0, 0);
    xcb_flush(c);
}

/* The window's title, or under a window manager its client's (the frame
 * the manager made is the top-level window). */
static int title_of(xcb_connection_t *c, xcb_window_t w, char *out, size_t n) {
    snprintf(out, n, "-");
    xcb_intern_atom_reply_t *a = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 12, "_NET_WM_NAME"), NULL);
    xcb_atom_t atoms[2] = {a ? a->atom : XCB_ATOM_WM_NAME, XCB_ATOM_WM_NAME};
    free(a);
    for (int i = 0; i < 2; ++i) {
        xcb_get_property_reply_t *r =
            xcb_get_property_reply(c, xcb_get_property(c, 0, w, atoms[i], XCB_GET_PROPERTY_TYPE_ANY, 0, 256), NULL);
        int len = r ? xcb_get_property_value_length(r) : 0;
        if (len > 0) {
            snprintf(out, n, "%.*s", len, (const char *)xcb_get_property_value(r));
            free(r);
            return 1;
        }
        free(r);
    }
    xcb_query_tree_reply_t *t = xcb_query_tree_reply(c, xcb_query_tree(c, w), NULL);
    int found = 0;
    if (t) {
        xcb_window_t *kids = xcb_query_tree_children(t);
        for (int i = 0; !found && i < xcb_query_tree_children_length(t); ++i) found = title_of(c, kids[i], out, n);
        free(t);
    }
    return found;
}

static long peak_kb(pid_t pid) {
    char path[64], line[256];
    snprintf(path, sizeof path, "/proc/%d/status", (int)pid);
    FILE *f = fopen(path, "r");
    long kb = -1;
    if (!f) return kb;
    while (fgets(line, sizeof line, f))
        if (!strncmp(line, "VmHWM:", 6)) kb = atol(line + 6);
    fclose(f);
    return kb;
}

struct watch {
    xcb_connection_t *c;
    xcb_window_t root, w;
    xcb_window_t *before;
    int nbefore;
    struct geometry g;
    pid_t pid;
};

/* The window's hash now, finding the window again when it was replaced. */
static uint64_t look(struct watch *v) {
    for (;;) {
        if (v->w == XCB_NONE) {
            v->w = find_viewer_window(v->c, v->root, v->before, v->nbefore, &v->g);
            if (v->w == XCB_NONE) {
                if (waitpid(v->pid, NULL, WNOHANG) == v->pid) die("the viewer ended");
                return 0;
            }
        } else {
            xcb_get_geometry_reply_t *r = xcb_get_geometry_reply(v->c, xcb_get_geometry(v->c, v->w), NULL);
            if (!r) {
                v->w = XCB_NONE;
                continue;
            }
            v->g = on_screen(r->x, r->y, r->width, r->height);
            free(r);
        }
        uint64_t h = sample(v->c, v->w, &v->g);
        if (h) return h;
        v->w = XCB_NONE;
    }
}

/* Samples until the window has been still for settle ms after it first
 * differed from from (any change when from is 0); when it first became
 * what it finally was, or -1 at the time limit. */
static double settle_after(struct watch *v, uint64_t from, double t0, double settle, double timeout) {
    uint64_t last = 0;
    double became = -1;
    int changed = from == 0;
    for (;;) {
        uint64_t h = look(v);
        double t = now_ms();
        if (t - t0 > timeout) return -1;
        if (h && h != from) changed = 1;
        if (h != last) {
            last = h;
            became = t;
        }
        if (changed && h && t - became >= settle) return became - t0;
        usleep(200);
    }
}

static int compare_doubles(const void *a, const void *b) {
    double x = *(const double *)a, y = *(const double *)b;
    return x < y ? -1 : x > y;
}

int main(int argc, char **argv) {
    program_name = "flip-paint";
    double dwell = 2500, settle = 400, timeout = 10000;
    int steps = 19, back = 0;
    const char *key_name = "space", *back_name = "BackSpace", *grab_dir = NULL;
    const char *after_cmd[64] = {0};
    int i = 1;
    for (; i < argc && strcmp(argv[i], "--") != 0; ++i) {
        if (!strcmp(argv[i], "--dwell") && i + 1 < argc) dwell = atof(argv[++i]);
        else if (!strcmp(argv[i], "--settle") && i + 1 < argc) settle = atof(argv[++i]);
        else if (!strcmp(argv[i], "--steps") && i + 1 < argc) steps = atoi(argv[++i]);
        else if (!strcmp(argv[i], "--back") && i + 1 < argc) back = atoi(argv[++i]);
        else if (!strcmp(argv[i], "--key") && i + 1 < argc) key_name = argv[++i];
        else if (!strcmp(argv[i], "--back-key") && i + 1 < argc) back_name = argv[++i];
        else if (!strcmp(argv[i], "--timeout") && i + 1 < argc) timeout = atof(argv[++i]);
        else if (!strcmp(argv[i], "--grab") && i + 1 < argc) grab_dir = argv[++i];
        else if (!strcmp(argv[i], "--after") && i + 2 < argc && atoi(argv[i + 1]) >= 0 && atoi(argv[i + 1]) < 64) {
            after_cmd[atoi(argv[i + 1])] = argv[i + 2];
            i += 2;
        }
        else die("usage: flip-paint [--dwell MS] [--settle MS] [--steps N] [--back N] [--key KEYSYM] [--back-key KEYSYM] "
                 "[--timeout MS] [--grab DIR] -- VIEWER [ARG]...");
    }
    if (i + 1 >= argc) die("no viewer to start");
    char **viewer = argv + i + 1;

    struct watch v = {0};
    for (int tries = 0; tries < 100; ++tries) {
        v.c = xcb_connect(NULL, NULL);
        if (!xcb_connection_has_error(v.c)) break;
        xcb_disconnect(v.c);
        v.c = NULL;
        usleep(20000);
    }
    if (!v.c) die("cannot connect to the X server (DISPLAY)");
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(v.c)).data;
    v.root = screen->root;
    screen_w = screen->width_in_pixels;
    screen_h = screen->height_in_pixels;
    v.nbefore = list_windows(v.c, v.root, &v.before);
    xcb_keycode_t next_key = keycode_of(v.c, keysym_named(key_name)), back_key = keycode_of(v.c, keysym_named(back_name));

    v.pid = start_viewer(viewer);

    int status = 0;
    double start = now_ms();
    if (settle_after(&v, 0, start, 1500, 60000) < 0) die("no first paint");
    double *times = calloc((size_t)(steps + back + 1), sizeof(double));
    int done = 0;
    double last_key = now_ms();
    if (after_cmd[0] && system(after_cmd[0]) != 0) fprintf(stderr, "flip-paint: --after 0 failed\n");
    for (int s = 0; s < steps + back; ++s) {
        /* The pointer over the window and the keyboard's focus in it, as
         * after a click: without a window manager nothing else gives it. */
        xcb_warp_pointer(v.c, XCB_NONE, v.w, 0, 0, 0, 0, (int16_t)(v.g.ox + v.g.w / 2), (int16_t)(v.g.oy + v.g.h / 2));
        xcb_set_input_focus(v.c, XCB_INPUT_FOCUS_POINTER_ROOT, v.w, XCB_CURRENT_TIME);
        xcb_flush(v.c);
        double wait = last_key + dwell - now_ms();
        if (wait > 0) usleep((useconds_t)(wait * 1000));
        uint64_t before = look(&v);
        last_key = now_ms();
        press(v.c, v.root, s < steps ? next_key : back_key);
        double took = settle_after(&v, before, last_key, settle, timeout);
        char title[300];
        title_of(v.c, v.w, title, sizeof title);
        if (took < 0) {
            printf("step %d - %s\n", s + 1, title);
            status = 1;
            continue;
        }
        printf("step %d %.1f %s\n", s + 1, took, title);
        fflush(stdout);
        times[done++] = took;
        if (grab_dir) {
            char path[4096];
            uint8_t *px = grab(v.c, v.w, &v.g);
            snprintf(path, sizeof path, "%s/step-%02d.ppm", grab_dir, s + 1);
            FILE *f = px ? fopen(path, "wb") : NULL;
            if (f) {
                fprintf(f, "P6 %d %d 255\n", v.g.w, v.g.h);
                for (long p = 0; p < (long)v.g.w * v.g.h; ++p) {
                    uint8_t rgb[3] = {px[p * 4 + 2], px[p * 4 + 1], px[p * 4]};
                    fwrite(rgb, 1, 3, f);
                }
                fclose(f);
            }
            free(px);
            snprintf(path, sizeof path, "%s/step-%02d.txt", grab_dir, s + 1);
            if ((f = fopen(path, "w"))) {
                fprintf(f, "%s\n", title);
                fclose(f);
            }
        }
        if (s + 1 < 64 && after_cmd[s + 1] && system(after_cmd[s + 1]) != 0)
            fprintf(stderr, "flip-paint: --after %d failed\n", s + 1);
    }
    long peak = peak_kb(v.pid);
    stop_viewer(v.pid);
    xcb_disconnect(v.c);
    if (done == 0) {
        printf("median - min - max - peak %ld\n", peak);
        return 1;
    }
    qsort(times, (size_t)done, sizeof(double), compare_doubles);
    printf("median %.1f min %.1f max %.1f peak %ld\n", times[done / 2], times[0], times[done - 1], peak);
    free(times);
    return status;
}
