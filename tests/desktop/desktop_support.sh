# What the desktop tests share: sourced by e2e_test.sh, window_test.sh, zoom_test.sh and
# drop_test.sh, after `build` (and, where needed, `source_dir`) are set.

# desktop_setup NAME TOOL...: skips the test (exit 77) when a tool is
# missing; makes the scratch folder (gone at exit, with every process in
# `pids`), `fail` and its count `failures`, and a private home and
# configuration, so the user's settings are neither read nor written.
desktop_setup() {
  local name=$1 tool
  shift
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "$name: $tool missing (scripts/bootstrap installs it)"; exit 77; }
  done
  scratch=$(mktemp -d "${TMPDIR:-/tmp}/orvik-$name-XXXXXX")
  pids=()
  trap desktop_cleanup EXIT
  failures=0
  export HOME=$scratch/home XDG_CONFIG_HOME=$scratch/config XDG_RUNTIME_DIR=$scratch/run
  mkdir -p "$HOME" "$XDG_CONFIG_HOME/orvik" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  unset QT_QPA_PLATFORM WAYLAND_DISPLAY
}
desktop_cleanup() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$scratch"
}
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# start_display LABEL WxH WM: an Xvfb of that size as DISPLAY, and openbox
# on it when WM is openbox. Status 1 when Xvfb did not start, 2 when
# openbox is wanted but missing (the display is up without it).
# -noreset: by default the server resets when its last client leaves, and
# drops any client that connected meanwhile before answering its setup; a
# viewer started just after the one before it ended (or after an xdotool
# query) then fails with "could not connect to display" on a loaded machine.
start_display() {
  local label=$1 size=$2 wm=$3 display
  Xvfb -displayfd 1 -screen 0 "${size}x24" -nolisten tcp -noreset > "$scratch/display-$label" 2>/dev/null &
  pids+=($!)
  for _ in $(seq 50); do display=$(head -1 "$scratch/display-$label" 2>/dev/null); [ -n "$display" ] && break; sleep 0.1; done
  [ -n "$display" ] || return 1
  export DISPLAY=:$display
  if [ "$wm" = openbox ]; then
    command -v openbox >/dev/null || return 2
    openbox > /dev/null 2>&1 &
    pids+=($!)
    sleep 0.5
  fi
}

# wait_window PATTERN [TENTHS]: waits up to TENTHS tenths of a second
# (default 100) for a visible window whose name matches; prints its id.
wait_window() {
  local id
  for _ in $(seq "${2:-100}"); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}
