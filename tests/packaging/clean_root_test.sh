#!/usr/bin/env bash
# The Debian package on a fresh Debian 12: a clean root made with mmdebstrap from this
# machine's own apt sources, the package installed there by apt twice, once without its
# recommended packages and once with them, and the installed program started on a private X
# server: it shows its first window; with the recommended packages Qt's own dialogs are in
# Portuguese (its translations loaded by the running program) and the menu finds its icon in
# the icon theme. lintian (no error, warning or info about hardening) and appstreamcli
# validate are run on the package too.
# It needs root (the clean root is entered with chroot), mmdebstrap and Debian's mirror; where
# one of them is missing it skips (exit 77), saying which.
# usage: clean_root_test.sh BUILD_DIR
set -euo pipefail
build=${1:?build directory}
skip() { echo "clean_root_test: skipped: $*"; exit 77; }
fail() { echo "clean_root_test: $*" >&2; exit 1; }
[[ $(id -u) -eq 0 ]] || skip "it needs root, to enter the clean root with chroot"
command -v mmdebstrap >/dev/null || skip "mmdebstrap is not installed (apt-get install mmdebstrap)"
for t in Xvfb xdotool lintian appstreamcli; do
  command -v "$t" >/dev/null || skip "$t is not installed (scripts/install-deps)"
done
# VARKO_CLEAN_ROOT_SOURCES names other apt sources (a .sources or .list file) for the root.
sources=${VARKO_CLEAN_ROOT_SOURCES:-$(ls /etc/apt/sources.list.d/debian.sources /etc/apt/sources.list 2>/dev/null | head -n 1 || true)}
[[ -n "$sources" ]] || skip "this machine has no apt sources to take Debian's mirror from"

work=$(mktemp -d)
mounts=()
xvfb=
cleanup() {
  [[ -n "$xvfb" ]] && kill "$xvfb" 2>/dev/null || true
  for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do umount -l "${mounts[$i]}" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
start=$SECONDS

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1 \
  || { cat "$work/cpack.log" >&2; fail "cpack failed"; }
deb=$(ls "$work"/out/varko_*.deb)

lintian --no-tag-display-limit "$deb" >"$work/lintian.log" 2>&1 || true
if grep -q '^E: ' "$work/lintian.log"; then cat "$work/lintian.log"; fail "lintian reports errors"; fi
if grep -Eq '^[EWI]: .*hardening' "$work/lintian.log"; then
  cat "$work/lintian.log"; fail "lintian reports hardening tags"
fi

# The clean root: Debian 12's essential packages and apt, from the same mirror as this
# machine's apt; the package lists are kept for the installs that follow.
base="$work/base"
if ! mmdebstrap --mode=root --variant=apt --skip=cleanup/apt/lists bookworm "$base" "$sources" \
     >"$work/mmdebstrap.log" 2>&1; then
  if grep -Eqi 'failed to fetch|could not resolve|temporary failure|unable to connect|connection (timed out|refused)|apt-get update failed' \
       "$work/mmdebstrap.log"; then
    tail -n 5 "$work/mmdebstrap.log"
    skip "Debian's mirror cannot be reached from this machine"
  fi
  cat "$work/mmdebstrap.log" >&2
  fail "mmdebstrap could not make the clean root"
fi
echo "clean_root_test: clean root made in $((SECONDS - start)) s"

# A private X server; the programs of the root reach it through its abstract socket, the
# root sharing this machine's network.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 1 150); do [[ -s "$work/display" ]] && break; sleep 0.2; done
[[ -s "$work/display" ]] || fail "Xvfb did not start"
display=":$(head -n 1 "$work/display")"

# The program of the root, started as a person does on a fresh account: its first window
# ("Primeiro acesso", the first administrator of a new database) appears. Prints whether
# Qt's Portuguese texts were loaded by the running program.
run_program() {
  local root=$1 pid wid=
  mkdir -p "$root/root/pessoa"
  chroot "$root" /usr/bin/env -i HOME=/root/pessoa LANG=C.UTF-8 DISPLAY="$display" \
    XDG_RUNTIME_DIR=/tmp QT_QPA_PLATFORM=xcb /usr/bin/varko >"$root/varko.log" 2>&1 &
  pid=$!
  for _ in $(seq 1 150); do
    wid=$(DISPLAY=$display xdotool search --onlyvisible --name '^VARKO - Primeiro acesso$' 2>/dev/null | head -n 1 || true)
    [[ -n "$wid" ]] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.2
  done
  local maps
  maps=$(cat "/proc/$pid/maps" 2>/dev/null || true)
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  if [[ -z "$wid" ]]; then
    cat "$root/varko.log" >&2
    fail "the installed program showed no first window"
  fi
  if grep -q 'translations/qtbase_pt_BR\.qm' <<<"$maps"; then echo portuguese; else echo english; fi
}

# Whether the desktop entry's icon is found as the menu looks for it: in the directories
# that the hicolor theme's index.theme lists.
icon_found() {
  local root=$1 icon dirs d
  icon=$(sed -n 's/^Icon=//p' "$root/usr/share/applications/varko.desktop")
  [[ -f "$root/usr/share/icons/hicolor/index.theme" ]] || return 1
  dirs=$(sed -n 's/^Directories=//p' "$root/usr/share/icons/hicolor/index.theme" | tr ',' ' ')
  for d in $dirs; do
    for ext in png svg xpm; do
      [[ -f "$root/usr/share/icons/hicolor/$d/$icon.$ext" ]] && return 0
    done
  done
  return 1
}

for kind in without with; do
  root="$work/root-$kind"
  cp -a "$base" "$root"
  for m in dev dev/pts proc sys; do
    mount --bind "/$m" "$root/$m"
    mounts+=("$root/$m")
  done
  cp "$deb" "$root/tmp/"
  recommends=--no-install-recommends
  [[ $kind == with ]] && recommends=--install-recommends
  if ! chroot "$root" /usr/bin/env DEBIAN_FRONTEND=noninteractive \
       apt-get install -y -q "$recommends" "/tmp/$(basename "$deb")" >"$work/apt-$kind.log" 2>&1; then
    cat "$work/apt-$kind.log" >&2
    fail "apt could not install the package $kind its recommended packages"
  fi
  chroot "$root" dpkg-query -W -f='${Status}\n' varko | grep -q 'install ok installed' \
    || fail "the package is not installed $kind its recommended packages"
  appstreamcli validate --no-net "$root/usr/share/metainfo/br.com.talvex.varko.metainfo.xml" \
    || fail "appstreamcli validate refuses the installed metainfo"
  out=$(chroot "$root" /usr/bin/env -i HOME=/root/pessoa LANG=C.UTF-8 /usr/bin/varko --version)
  [[ "$out" == *VARKO* || "$out" == *varko* ]] || fail "varko --version said: $out"
  texts=$(run_program "$root")
  installed() { chroot "$root" dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }
  if [[ $kind == with ]]; then
    for p in qt6-translations-l10n hicolor-icon-theme xdg-utils; do
      installed "$p" || fail "$p was not installed with the recommended packages"
    done
    [[ $texts == portuguese ]] || fail "with the recommended packages Qt's dialogs are not in Portuguese"
    icon_found "$root" || fail "with the recommended packages the menu finds no icon"
    echo "clean_root_test: with recommends: installed, first window shown, Qt's dialogs in Portuguese, icon in the menu"
  else
    installed qt6-translations-l10n && fail "qt6-translations-l10n came in although recommends were off"
    echo "clean_root_test: without recommends: installed, first window shown (Qt's dialogs: $texts)"
  fi
  for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do umount -l "${mounts[$i]}"; done
  mounts=()
  rm -rf "$root"
done
echo "clean_root_test: passed in $((SECONDS - start)) s"
