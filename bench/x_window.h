/* What the benchmark's X clients share: the viewer's window found among the
 * top-level windows, the part of it on the screen, and a hash of six lines
 * across the middle of its contents (from 30 % to 80 % of its height, 5 % to
 * 95 % of its width, away from menus, tool bars, scroll bars and status
 * lines), sampled as often as the server answers. */
#ifndef ORVIK_BENCH_X_WINDOW_H
#define ORVIK_BENCH_X_WINDOW_H

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <xcb/xcb.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#define SAMPLE_LINES 6

static double now_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static const char *program_name = "first-paint";

static void die(const char *what) {
    fprintf(stderr, "%s: %s\n", program_name, what);
    exit(2);
}

/* The top-level windows there are now. */
static int list_windows(xcb_connection_t *c, xcb_window_t root, xcb_window_t **out) {
    xcb_query_tree_reply_t *t = xcb_query_tree_reply(c, xcb_query_tree(c, root), NULL);
    if (!t) return 0;
    int n = xcb_query_tree_children_length(t);
    *out = malloc(sizeof(xcb_window_t) * (size_t)(n ? n : 1));
    memcpy(*out, xcb_query_tree_children(t), sizeof(xcb_window_t) * (size_t)n);
    free(t);
    return n;
}

static int contains(const xcb_window_t *list, int n, xcb_window_t w) {
    for (int i = 0; i < n; ++i)
        if (list[i] == w) return 1;
    return 0;
}

/* A window's rectangle, cut to the part of it on the screen (GetImage
 * refuses the rest): w and h are that part's size, ox and oy where it
 * begins inside the window. */
struct geometry {
    int x, y, w, h, ox, oy;
};

static int screen_w, screen_h;

static struct geometry on_screen(int x, int y, int w, int h) {
    struct geometry g = {x, y, w, h, 0, 0};
    if (x < 0) g.ox = -x;
    if (y < 0) g.oy = -y;
    if (x + w > screen_w) w = screen_w - x;
    if (y + h > screen_h) h = screen_h - y;
    g.w = w - g.ox;
    g.h = h - g.oy;
    if (g.w < 0) g.w = 0;
    if (g.h < 0) g.h = 0;
    return g;
}

/* The largest viewable top-level window that was not there before. */
static xcb_window_t find_viewer_window(xcb_connection_t *c, xcb_window_t root, const xcb_window_t *before, int nbefore,
                                       struct geometry *g) {
    xcb_window_t *now;
    int n = list_windows(c, root, &now);
    xcb_window_t best = XCB_NONE;
    long best_area = 0;
    for (int i = 0; i < n; ++i) {
        if (contains(before, nbefore, now[i])) continue;
        xcb_get_window_attributes_reply_t *a =
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, now[i]), NULL);
        int viewable = a && a->map_state == XCB_MAP_STATE_VIEWABLE && a->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT;
        free(a);
        if (!viewable) continue;
        xcb_get_geometry_reply_t *r = xcb_get_geometry_reply(c, xcb_get_geometry(c, now[i]), NULL);
        if (!r) continue;
        long area = (long)r->width * r->height;
        if (area > best_area) {
            best_area = area;
            best = now[i];
            *g = on_screen(r->x, r->y, r->width, r->height);
        }
        free(r);
    }
    free(now);
    return best;
}

/* A hash of the sampled lines and of the window's size; 0 when the window
 * went away. */
static uint64_t sample(xcb_connection_t *c, xcb_window_t w, const struct geometry *g) {
    int x0 = g->w / 20, width = g->w - 2 * x0;
    if (width < 1 || g->h < 10) return 1;
    xcb_get_image_cookie_t k[SAMPLE_LINES];
    for (int i = 0; i < SAMPLE_LINES; ++i)
        k[i] = xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, w, (int16_t)(g->ox + x0),
                             (int16_t)(g->oy + g->h * (3 + i) / 10), (uint16_t)width, 1, ~0u);
    uint64_t h = 1469598103934665603ull ^ ((uint64_t)g->w << 32 | (uint64_t)g->h);
    int ok = 1;
    for (int i = 0; i < SAMPLE_LINES; ++i) {
        xcb_get_image_reply_t *r = xcb_get_image_reply(c, k[i], NULL);
        if (!r) {
            ok = 0;
            continue;
        }
        const uint8_t *p = xcb_get_image_data(r);
        int len = xcb_get_image_data_length(r);
        for (int j = 0; j < len; ++j) h = (h ^ (j % 4 == 3 ? 0 : p[j])) * 1099511628211ull;
        free(r);
    }
    return ok ? (h ? h : 2) : 0;
}

/* The window's pixels as 4 bytes each (blue, green, red, unused), taken a
 * band at a time so that no reply passes the server's request limit. */
static uint8_t *grab(xcb_connection_t *c, xcb_window_t w, const struct geometry *g) {
    uint8_t *all = malloc((size_t)g->w * (size_t)g->h * 4);
    int band = 64;
    for (int y = 0; y < g->h; y += band) {
        int rows = g->h - y < band ? g->h - y : band;
        xcb_get_image_reply_t *r = xcb_get_image_reply(
            c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, w, (int16_t)g->ox, (int16_t)(g->oy + y), (uint16_t)g->w,
                             (uint16_t)rows, ~0u),
            NULL);
        if (!r || xcb_get_image_data_length(r) < g->w * rows * 4) {
            free(r);
            free(all);
            return NULL;
        }
        memcpy(all + (size_t)y * g->w * 4, xcb_get_image_data(r), (size_t)g->w * rows * 4);
        free(r);
    }
    return all;
}

/* Starts the viewer with its standard streams on /dev/null. */
static pid_t start_viewer(char **viewer) {
    pid_t pid = fork();
    if (pid < 0) die("fork");
    if (pid == 0) {
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        execvp(viewer[0], viewer);
        _exit(127);
    }
    return pid;
}

/* Ends the viewer (SIGTERM, SIGKILL after 3 s) and reaps it; its peak
 * resident size in KB. */
static long stop_viewer(pid_t pid) {
    kill(pid, SIGTERM);
    struct rusage ru;
    memset(&ru, 0, sizeof ru);
    int status;
    double waited = now_ms();
    while (wait4(pid, &status, WNOHANG, &ru) == 0) {
        if (now_ms() - waited > 3000) kill(pid, SIGKILL);
        usleep(2000);
    }
    return ru.ru_maxrss;
}

#endif
