#!/usr/bin/env bash
# Installs the build into a scratch prefix, as a user's `make install` does,
# and checks what a desktop needs from it: every file in its place, the menu
# entry and the software-centre file accepted by their validators, both man
# pages rendered without a warning, the manual's pictures beside each copy
# of the manual (installed and in the build tree), the icon in every size,
# and "Open With" defaults working through xdg-mime.
#   install_test.sh CMAKE BUILD_DIR
# Exits 77 (skipped) when everything present passed but a checking tool is
# missing; scripts/bootstrap installs them all.
set -uo pipefail
cmake=$1
build=$2

failures=0
missing_tools=()
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
have() { command -v "$1" >/dev/null 2>&1 || { missing_tools+=("$1"); return 1; }; }

scratch=$(mktemp -d "${TMPDIR:-/tmp}/orvik-install-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix

if ! "$cmake" --install "$build" --prefix "$prefix" >"$scratch/install.log" 2>&1; then
  cat "$scratch/install.log" >&2
  fail "cmake --install failed"
  exit 1
fi

# ---- Files in their places -------------------------------------------------------
sizes=(16 22 24 32 48 64 128 256)
expected=(bin/orvik bin/orvik-convert share/doc/orvik/orvik.html
          share/man/man1/orvik.1 share/man/man1/orvik-convert.1
          share/applications/orvik.desktop share/metainfo/org.orvik.orvik.metainfo.xml
          share/thumbnailers/orvik.thumbnailer
          share/icons/hicolor/scalable/apps/orvik.svg)
for s in "${sizes[@]}"; do expected+=("share/icons/hicolor/${s}x${s}/apps/orvik.png"); done
for f in "${expected[@]}"; do
  [ -s "$prefix/$f" ] || fail "not installed: $f"
done
for f in bin/orvik bin/orvik-convert; do
  [ -x "$prefix/$f" ] || fail "not executable: $f"
done
# The programs' folder holds the programs and nothing else (with a prefix of
# /usr, anything more would be a stranger in /usr/bin).
others=$(cd "$prefix/bin" && find . -mindepth 1 ! -name orvik ! -name orvik-convert | sort)
[ -z "$others" ] || fail "bin/ holds more than the two programs: $others"

# Each PNG icon has the size of its folder (width and height from IHDR).
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{ printf "%dx%d", (($1*256+$2)*256+$3)*256+$4, (($5*256+$6)*256+$7)*256+$8 }'; }
for s in "${sizes[@]}"; do
  f=$prefix/share/icons/hicolor/${s}x${s}/apps/orvik.png
  [ -s "$f" ] && [ "$(png_size "$f")" != "${s}x${s}" ] && fail "icon ${s}x${s} is $(png_size "$f")"
done

# The installed programs run from the prefix (neither needs a display for this).
"$prefix/bin/orvik-convert" --version >/dev/null 2>&1 || fail "installed orvik-convert does not run"
"$prefix/bin/orvik" --version >/dev/null 2>&1 || fail "installed orvik does not run"

# Every picture the manual shows is beside every copy of it: the installed
# one and the one Help opens from the build tree.
images=$(grep -o '<img [^>]*src="[^"]*"' "$build/orvik.html" | sed 's/.*src="//; s/"$//' | sort -u)
[ -n "$images" ] || fail "the manual shows no pictures"
for dir in "$prefix/share/doc/orvik" "$build"; do
  cmp -s "$build/orvik.html" "$dir/orvik.html" || fail "$dir/orvik.html differs from the build's manual"
  for img in $images; do
    case "$img" in /*|*://*) fail "manual picture $img is not a relative path"; continue ;; esac
    [ -s "$dir/$img" ] || fail "manual picture missing: $dir/$img"
  done
done

# The menu entry starts the program that was installed, with its icon.
desktop=$prefix/share/applications/orvik.desktop
grep -qx 'Exec=orvik %f' "$desktop" || fail "orvik.desktop: Exec is not 'orvik %f'"
grep -qx 'Icon=orvik' "$desktop" || fail "orvik.desktop: Icon is not 'orvik'"
grep -q '<launchable type="desktop-id">orvik.desktop</launchable>' "$prefix/share/metainfo/org.orvik.orvik.metainfo.xml" ||
  fail "the metainfo file does not launch orvik.desktop"

# ---- Validators --------------------------------------------------------------------
if have desktop-file-validate; then
  out=$(desktop-file-validate "$desktop" 2>&1) && [ -z "$out" ] || fail "desktop-file-validate: $out"
fi
if have appstreamcli; then
  # Clean means no error, warning or hint at all, not only a passing status.
  out=$(appstreamcli validate --no-net "$prefix/share/metainfo/org.orvik.orvik.metainfo.xml" 2>&1) &&
    ! echo "$out" | grep -qE '^[EWI]: ' || fail "appstreamcli validate: $out"
fi

# ---- Man pages ---------------------------------------------------------------------
man_tool=
if command -v man >/dev/null 2>&1; then man_tool=man; elif have groff; then man_tool=groff; fi
for page in orvik.1 orvik-convert.1; do
  f=$prefix/share/man/man1/$page
  case "$man_tool" in
  man)
    warnings=$(MANWIDTH=80 man -l --warnings "$f" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "man -l $page warns: $warnings"
    MANWIDTH=80 man -l "$f" 2>/dev/null | grep -q '^SYNOPSIS' || fail "man -l $page shows no SYNOPSIS" ;;
  groff)
    warnings=$(groff -man -ww -z "$f" 2>&1)
    [ -z "$warnings" ] || fail "groff $page warns: $warnings" ;;
  esac
done

# Every option the converter lists in --help is in its man page.
for opt in $("$prefix/bin/orvik-convert" --help | grep -oE -- '--[a-z0-9-]+' | sort -u); do
  grep -qF -- "$(echo "$opt" | sed 's/-/\\-/g')" "$prefix/share/man/man1/orvik-convert.1" ||
    fail "orvik-convert.1 does not describe $opt"
done

# ---- A DESTDIR install for packagers lands under DESTDIR -----------------------------
if DESTDIR=$scratch/stage "$cmake" --install "$build" --prefix /usr >/dev/null 2>&1; then
  [ -x "$scratch/stage/usr/bin/orvik" ] && [ -s "$scratch/stage/usr/share/applications/orvik.desktop" ] ||
    fail "DESTDIR install put the files elsewhere"
else
  fail "DESTDIR install failed"
fi

# ---- Open With: the desktop's default for JPEG ---------------------------------------
if have xdg-mime; then
  out=$(env -i PATH="$PATH" HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/.config" \
            XDG_DATA_HOME="$prefix/share" XDG_DATA_DIRS="$prefix/share" \
            sh -c 'mkdir -p "$XDG_CONFIG_HOME" && xdg-mime default orvik.desktop image/jpeg &&
                   xdg-mime query default image/jpeg' 2>&1)
  [ "$out" = "orvik.desktop" ] || fail "xdg-mime query default image/jpeg gives '$out'"
fi

# ---- Open With: every MIME type the entry gives, as the desktop's own lookup sees it --
# The entry's list is the readers' (tests/desktop/derived_lists_test.cpp);
# here the desktop must find Orvik for each of its types.
desktop_env=(env -i PATH="$prefix/bin:$PATH" HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/.config"
             XDG_DATA_HOME="$prefix/share" XDG_DATA_DIRS="$prefix/share:/usr/local/share:/usr/share")
types=$(sed -n 's/^MimeType=//p' "$desktop" | tr ';' ' ')
[ -n "$types" ] || fail "orvik.desktop has no MimeType"
if have gio; then
  for t in $types; do
    listed=$("${desktop_env[@]}" gio mime "$t" 2>/dev/null)
    grep -q '^[[:space:]]orvik.desktop$' <<< "$listed" || fail "gio mime $t does not list orvik.desktop"
  done
fi

# ---- The thumbnailer, run as a file manager runs it ------------------------------------
# Exec with %s the size, %i the input file and %o the PNG to write, for a
# HEIC file (a format no other installed thumbnailer takes).
thumbnailer=$prefix/share/thumbnailers/orvik.thumbnailer
heic=$(dirname "$0")/../fixtures/webformats/photo.heic
sed -n 's/^MimeType=//p' "$thumbnailer" | tr ';' '\n' | grep -qx image/heic || fail "the thumbnailer does not take image/heic"
exec_line=$(sed -n 's/^Exec=//p' "$thumbnailer")
cmd=${exec_line//%s/32}
cmd=${cmd//%i/\'$(cd "$(dirname "$heic")" && pwd)/photo.heic\'}
cmd=${cmd//%o/\'$scratch/thumbnail.png\'}
if (cd "$scratch" && "${desktop_env[@]}" sh -c "$cmd") 2>"$scratch/thumbnail.err"; then
  info=$("$prefix/bin/orvik-convert" --info "$scratch/thumbnail.png" 2>&1)
  [ "$info" = "$scratch/thumbnail.png: PNG 32x19 24-bit 16777216" ] || fail "the thumbnail is not a 32x19 PNG: $info"
else
  fail "the thumbnailer's Exec failed: $cmd: $(cat "$scratch/thumbnail.err")"
fi

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
if [ ${#missing_tools[@]} -gt 0 ]; then
  echo "SKIPPED checks: missing ${missing_tools[*]} (run scripts/bootstrap)"
  exit 77
fi
echo "installed layout, validators, man pages and MIME default all good"
