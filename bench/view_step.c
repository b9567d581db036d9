/* view-step: how long a picture viewer takes from a key to the settled
 * screen, for the view's zoom and fit keys, as a user at the screen sees it.
 *
 *   view-step [--settle MS] [--timeout MS] [--size WxH] [--rounds N]
 *             --steps "NAME=KEY NAME=KEY ..." -- VIEWER [ARG]...
 *
 * Runs against the X server in DISPLAY (an Xvfb without a window manager).
 * It starts the viewer, waits for its largest top-level window to show and
 * settle, gives the window the size asked for at the screen's top-left
 * corner and the keyboard, and waits again. Then, --rounds times, it types
 * each step's KEY through the XTEST extension and samples six lines across
 * the middle of the window (bench/x_window.h) until they have not changed
 * for --settle ms (default 600): the step's time is from the key to when
 * the lines first became what they finally were. A KEY is a key name
 * (a-z, 0-9, equal, minus, plus, KP_Add, KP_Subtract, F11, Escape) with
 * "ctrl+" or "shift+" before it as needed. A step after which nothing
 * changed is reported as "unchanged" (the viewer did not take the key, or
 * was already there).
 *
 * Prints one line per step and round:  step NAME round R ms T
 * and at the end:  peak KB  (the viewer's peak memory).
 */
#define _GNU_SOURCE
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <xcb/xtest.h>

#include <unistd.h>

#include "x_window.h"

/* A connection to the server in DISPLAY, which may still be busy with the
 * last viewer's leaving. */
static xcb_connection_t *connect_display(void) {
    for (int tries = 0; tries < 100; ++tries) {
        xcb_connection_t *c = xcb_connect(NULL, NULL);
        if (!xcb_connection_has_error(c)) return c;
        xcb_disconnect(c);
        usleep(20000);
    }
    die("cannot connect to the X server (DISPLAY)");
    return NULL;
}

struct step {
    char name[64];
    xcb_keycode_t key;
    int ctrl, shift;
};

static xcb_keycode_t keycode_of(xcb_connection_t *c, uint32_t keysym) {
    const xcb_setup_t *setup = xcb_get_setup(c);
    int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t *r = xcb_get_keyboard_mapping_reply(
        c, xcb_get_keyboard_mapping(c, setup->min_keycode, (uint8_t)count), NULL);
    if (!r) return 0;
    xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(r);
    xcb_keycode_t found = 0;
    for (int k = 0; k < count && !found; ++k)
        for (int j = 0; j < r->keysyms_per_keycode; ++j)
            if (syms[k * r->keysyms_per_keycode + j] == keysym) {
                found = (xcb_keycode_t)(setup->min_keycode + k);
                break;
            }
    free(r);
    return found;
}

/* The keysyms of the names a step may use. */
static uint32_t keysym_of(const char *name) {
    if (strlen(name) == 1 && ((name[0] >= 'a' && name[0] <= 'z') || (name[0] >= '0' && name[0] <= '9')))
        return (uint32_t)name[0];
    static const struct {
        const char *name;
        uint32_t sym;
    } names[] = {{"equal", 0x3d}, {"minus", 0x2d}, {"plus", 0x2b}, {"KP_Add", 0xffab}, {"KP_Subtract", 0xffad},
                 {"F11", 0xffc8}, {"Escape", 0xff1b}};
    for (size_t i = 0; i < sizeof names / sizeof names[0]; ++i)
        if (!strcmp(name, names[i].name)) return names[i].sym;
    return 0;
}

static void press(xcb_connection_t *c, xcb_keycode_t k, int down) {
    xcb_test_fake_input(c, down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, k, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
}

static void type(xcb_connection_t *c, const struct step *s, xcb_keycode_t ctrl, xcb_keycode_t shift) {
    if (s->ctrl) press(c, ctrl, 1);
    if (s->shift) press(c, shift, 1);
    press(c, s->key, 1);
    press(c, s->key, 0);
    if (s->shift) press(c, shift, 0);
    if (s->ctrl) press(c, ctrl, 0);
    xcb_flush(c);
}

/* Samples the window until it has not changed for settle ms (or timeout):
 * the time from t0 to when it became what it finally was, or -1 when it
 * never changed from `before`. */
static double settle_window(xcb_connection_t *c, xcb_window_t w, double t0, double settle, double timeout,
                            uint64_t *last) {
    uint64_t before = *last;
    double became = -1;
    for (;;) {
        xcb_get_geometry_reply_t *r = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), NULL);
        if (!r) die("the viewer's window went away");
        struct geometry g = on_screen(r->x, r->y, r->width, r->height);
        free(r);
        uint64_t h = sample(c, w, &g);
        double t = now_ms();
        if (h != *last) {
            *last = h;
            became = t;
        }
        double since = became < 0 ? t0 : became;
        if (t - since >= settle || t - t0 > timeout) break;
        usleep(200);
    }
    return *last == before && became < 0 ? -1 : became - t0;
}

int main(int argc, char **argv) {
    program_name = "view-step";
    double settle = 600, timeout = 60000;
    int width = 1280, height = 1024, rounds = 5;
    const char *steps_text = NULL;
    int i = 1;
    for (; i < argc && strcmp(argv[i], "--") != 0; ++i) {
        if (!strcmp(argv[i], "--settle") && i + 1 < argc) settle = atof(argv[++i]);
        else if (!strcmp(argv[i], "--timeout") && i + 1 < argc) timeout = atof(argv[++i]);
        else if (!strcmp(argv[i], "--size") && i + 1 < argc) {
            if (sscanf(argv[++i], "%dx%d", &width, &height) != 2) die("--size WxH");
        } else if (!strcmp(argv[i], "--rounds") && i + 1 < argc) rounds = atoi(argv[++i]);
        else if (!strcmp(argv[i], "--steps") && i + 1 < argc) steps_text = argv[++i];
        else die("usage: view-step [--settle MS] [--timeout MS] [--size WxH] [--rounds N] --steps \"NAME=KEY ...\" -- VIEWER [ARG]...");
    }
    if (i + 1 >= argc || !steps_text) die("no viewer to start, or no steps");
    char **viewer = argv + i + 1;

    xcb_connection_t *c = connect_display();
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_window_t root = screen->root;
    screen_w = screen->width_in_pixels;
    screen_h = screen->height_in_pixels;
    xcb_keycode_t ctrl = keycode_of(c, 0xffe3), shift = keycode_of(c, 0xffe1);

    struct step steps[32];
    int nsteps = 0;
    char *text = strdup(steps_text);
    for (char *tok = strtok(text, " "); tok && nsteps < 32; tok = strtok(NULL, " ")) {
        char *eq = strchr(tok, '=');
        if (!eq) die("a step is NAME=KEY");
        *eq = 0;
        struct step *s = &steps[nsteps++];
        snprintf(s->name, sizeof s->name, "%s", tok);
        char *key = eq + 1;
        s->ctrl = s->shift = 0;
        for (;;) {
            if (!strncmp(key, "ctrl+", 5)) s->ctrl = 1, key += 5;
            else if (!strncmp(key, "shift+", 6)) s->shift = 1, key += 6;
            else break;
        }
        uint32_t sym = keysym_of(key);
        s->key = sym ? keycode_of(c, sym) : 0;
        if (!s->key) die("a key the keyboard does not have");
    }

    xcb_window_t *before;
    int nbefore = list_windows(c, root, &before);
    pid_t pid = start_viewer(viewer);

    /* The window, shown and settled. */
    double t0 = now_ms();
    xcb_window_t w = XCB_NONE;
    struct geometry g;
    while (w == XCB_NONE) {
        if (now_ms() - t0 > timeout) die("no window before the time limit");
        if (waitpid(pid, NULL, WNOHANG) == pid) die("the viewer ended before it showed a window");
        w = find_viewer_window(c, root, before, nbefore, &g);
        usleep(1000);
    }
    uint64_t last = 0;
    settle_window(c, w, now_ms(), settle, timeout, &last);
    /* The same size for every viewer, and the keyboard. */
    uint32_t values[4] = {0, 0, (uint32_t)width, (uint32_t)height};
    xcb_configure_window(c, w,
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                         values);
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, w, XCB_CURRENT_TIME);
    xcb_warp_pointer(c, XCB_NONE, w, 0, 0, 0, 0, (int16_t)(width / 2), (int16_t)(height / 2));
    xcb_flush(c);
    settle_window(c, w, now_ms(), settle, timeout, &last);

    for (int r = 0; r < rounds; ++r)
        for (int k = 0; k < nsteps; ++k) {
            xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, w, XCB_CURRENT_TIME);
            xcb_flush(c);
            double start = now_ms();
            type(c, &steps[k], ctrl, shift);
            double ms = settle_window(c, w, start, settle, timeout, &last);
            if (ms < 0) printf("step %s round %d ms unchanged\n", steps[k].name, r);
            else printf("step %s round %d ms %.1f\n", steps[k].name, r, ms);
            fflush(stdout);
        }

    long peak = stop_viewer(pid);
    xcb_disconnect(c);
    printf("peak %ld\n", peak);
    free(text);
    free(before);
    return 0;
}
