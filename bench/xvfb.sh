# Sourced by the benchmark's scripts (bench/run, bench/flip); needs $here
# (the bench folder) and $work (the working folder, the current one).
# An Xvfb of our own (1920 x 1200, no window manager), first-paint built
# from bench/first_paint.c, and a configuration directory of our own, so
# that no viewer reads its user's settings.
start_x() {
  [ -z "${xvfb_pid:-}" ] || return 0
  local n=97
  while [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ]; do n=$((n + 1)); done
  Xvfb :$n -screen 0 1920x1200x24 -nolisten tcp > xvfb.log 2>&1 &
  xvfb_pid=$!
  trap 'kill $xvfb_pid 2>/dev/null || true' EXIT
  local i
  for i in $(seq 100); do [ -e /tmp/.X11-unix/X$n ] && break; sleep 0.05; done
  export DISPLAY=:$n XDG_CONFIG_HOME=$work/config
  mkdir -p "$XDG_CONFIG_HOME"
  # A session bus, as a desktop session has one: the viewers that use it
  # (Qt's accessibility bridge, GTK's) find it instead of trying to start
  # one each time they run.
  local bus
  bus=$(dbus-daemon --session --fork --print-address=1 --print-pid=1)
  export DBUS_SESSION_BUS_ADDRESS=$(sed -n 1p <<< "$bus")
  bus_pid=$(sed -n 2p <<< "$bus")
  trap 'kill $xvfb_pid $bus_pid 2>/dev/null || true' EXIT
  [ first-paint -nt "$here/first_paint.c" ] && [ first-paint -nt "$here/x_window.h" ] \
    || cc -O2 -o first-paint "$here/first_paint.c" -lxcb
}
