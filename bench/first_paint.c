/* first-paint: how long a picture viewer takes from its start to the first
 * complete paint of its window, as a user at the screen sees it.
 *
 *   first-paint [--settle MS] [--timeout MS] [--picture FILE.ppm] -- VIEWER [ARG]...
 *
 * Runs against the X server in DISPLAY (an Xvfb without a window manager).
 * It starts the viewer, finds the largest top-level window that the viewer
 * maps, and samples six lines across the middle of that window's contents
 * (from 30 % to 80 % of its height, 5 % to 95 % of its width, away from
 * menus, tool bars, scroll bars and status lines) as often as the server
 * answers. Once they have not changed for --settle ms (default 1500), the
 * paint is complete: the time reported is when the lines first became what
 * they finally were. The viewer is then ended and its peak memory read.
 *
 * With --picture, the final window is compared with the picture (a binary
 * PPM, as the reference decoder makes it): where the picture's top-left
 * corner shows 1:1 in the window, and how
 * much of the window's overlap with it matches within a small tolerance
 * (decoders may round differently). A viewer that scales the picture shows
 * no such corner; the check then says so and the time still counts.
 *
 * Prints one line:  complete MS  mapped MS  peak KB  check TEXT
 * (mapped: when the window was first seen).
 * Exit status 0, or 1 when the viewer showed no window before --timeout
 * (default 30000 ms).
 */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include "x_window.h"

/* ---- The check against the picture ------------------------------------------- */

struct picture {
    int w, h;
    uint8_t *rgb;
};

static int read_ppm(const char *path, struct picture *p) {
    FILE *f = fopen(path, "rb");
    if (!f) return 0;
    int maxval;
    if (fscanf(f, "P6 %d %d %d", &p->w, &p->h, &maxval) != 3 || maxval != 255) {
        fclose(f);
        return 0;
    }
    fgetc(f);
    size_t n = (size_t)p->w * (size_t)p->h * 3;
    p->rgb = malloc(n);
    int ok = p->rgb && fread(p->rgb, 1, n, f) == n;
    fclose(f);
    return ok;
}

static int close_enough(const uint8_t *bgrx, const uint8_t *rgb, int tolerance) {
    return abs(bgrx[2] - rgb[0]) <= tolerance && abs(bgrx[1] - rgb[1]) <= tolerance && abs(bgrx[0] - rgb[2]) <= tolerance;
}

static void check(xcb_connection_t *c, xcb_window_t w, const struct geometry *g, const char *ppm, char *out, size_t n) {
    struct picture p;
    if (!read_ppm(ppm, &p)) {
        snprintf(out, n, "picture unreadable");
        return;
    }
    uint8_t *win = grab(c, w, g);
    if (!win) {
        snprintf(out, n, "window unreadable");
        free(p.rgb);
        return;
    }
    /* Where the picture's top-left 16 x 16 pixels show, within the first
     * rows and columns of the window (menus and tool bars come first). */
    const int patch = 16, tolerance = 6;
    int fx = -1, fy = -1;
    for (int oy = 0; fy < 0 && oy + patch <= g->h && oy < 200; ++oy)
        for (int ox = 0; ox + patch <= g->w && ox < 64; ++ox) {
            int good = 1;
            for (int y = 0; good && y < patch; ++y)
                for (int x = 0; good && x < patch; ++x)
                    good = close_enough(win + ((size_t)(oy + y) * g->w + ox + x) * 4, p.rgb + ((size_t)y * p.w + x) * 3,
                                        tolerance);
            if (good) {
                fx = ox;
                fy = oy;
                break;
            }
        }
    if (fx < 0) {
        snprintf(out, n, "not 1:1 (the picture's corner is not at the window's top left)");
    } else {
        /* The overlap, less a margin for scroll bars and status lines. */
        int w2 = g->w - fx - 24 < p.w ? g->w - fx - 24 : p.w, h2 = g->h - fy - 24 < p.h ? g->h - fy - 24 : p.h;
        long good = 0, all = 0;
        for (int y = 0; y < h2; ++y)
            for (int x = 0; x < w2; ++x, ++all)
                good += close_enough(win + ((size_t)(fy + y) * g->w + fx + x) * 4, p.rgb + ((size_t)y * p.w + x) * 3,
                                     tolerance);
        snprintf(out, n, "1:1 at (%d,%d), %.2f%% of %dx%d match", g->ox + fx, g->oy + fy, all ? 100.0 * good / all : 0.0,
                 w2, h2);
    }
    free(win);
    free(p.rgb);
}

int main(int argc, char **argv) {
    double settle = 1500, timeout = 30000;
    const char *ppm = NULL;
    int i = 1;
    for (; i < argc && strcmp(argv[i], "--") != 0; ++i) {
        if (!strcmp(argv[i], "--settle") && i + 1 < argc) settle = atof(argv[++i]);
        else if (!strcmp(argv[i], "--timeout") && i + 1 < argc) timeout = atof(argv[++i]);
        else if (!strcmp(argv[i], "--picture") && i + 1 < argc) ppm = argv[++i];
        else die("usage: first-paint [--settle MS] [--timeout MS] [--picture FILE.ppm] -- VIEWER [ARG]...");
    }
    if (i + 1 >= argc) die("no viewer to start");
    char **viewer = argv + i + 1;

    /* The server may still be busy with the last viewer's leaving. */
    xcb_connection_t *c = NULL;
    for (int tries = 0; tries < 100; ++tries) {
        c = xcb_connect(NULL, NULL);
        if (!xcb_connection_has_error(c)) break;
        xcb_disconnect(c);
        c = NULL;
        usleep(20000);
    }
    if (!c) die("cannot connect to the X server (DISPLAY)");
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_window_t root = screen->root;
    screen_w = screen->width_in_pixels;
    screen_h = screen->height_in_pixels;
    xcb_window_t *before;
    int nbefore = list_windows(c, root, &before);

    double t0 = now_ms();
    pid_t pid = start_viewer(viewer);

    xcb_window_t w = XCB_NONE;
    struct geometry g = {0};
    uint64_t last = 0;
    double mapped = -1, became_last = -1;
    for (;;) {
        double t = now_ms();
        if (t - t0 > timeout) break;
        if (w == XCB_NONE) {
            w = find_viewer_window(c, root, before, nbefore, &g);
            if (w == XCB_NONE) {
                if (waitpid(pid, NULL, WNOHANG) == pid) die("the viewer ended before it showed a window");
                usleep(500);
                continue;
            }
        } else {
            xcb_get_geometry_reply_t *r = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), NULL);
            if (!r) {   /* gone: a viewer that replaces its first window */
                w = XCB_NONE;
                continue;
            }
            g = on_screen(r->x, r->y, r->width, r->height);
            free(r);
        }
        uint64_t h = sample(c, w, &g);
        t = now_ms() - t0;
        if (!h) {
            w = XCB_NONE;
            continue;
        }
        if (mapped < 0) mapped = t;
        if (h != last) {
            last = h;
            became_last = t;
        }
        if (t - became_last >= settle) break;
        usleep(200);
    }

    char text[200] = "none";
    if (ppm && w != XCB_NONE) check(c, w, &g, ppm, text, sizeof text);
    long peak = stop_viewer(pid);
    xcb_disconnect(c);
    if (w == XCB_NONE || mapped < 0) {
        printf("complete - mapped - peak %ld check no window before the time limit\n", peak);
        return 1;
    }
    printf("complete %.1f mapped %.1f peak %ld check %s\n", became_last, mapped, peak, text);
    return 0;
}
