#!/usr/bin/env bash
# The Debian package as a technician gets it: built with CPack from this build, checked by
# lintian (no error), installed into a throwaway root with dpkg, and the installed program
# answers --version and makes a database there.
# usage: package_test.sh BUILD_DIR VERSION [HARDENED: yes (default) or no]
set -euo pipefail
build=${1:?build directory}
version=${2:?version}
hardened=${3:-yes}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "package_test: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1 \
  || { cat "$work/cpack.log" >&2; fail "cpack failed"; }
deb=$(ls "$work"/out/varko_*.deb)

lintian --no-tag-display-limit "$deb" >"$work/lintian.log" 2>&1 || true
cat "$work/lintian.log"
if grep -q '^E: ' "$work/lintian.log"; then fail "lintian reports errors"; fi

root="$work/root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
# The libraries are the build machine's own: only the package's files go into the root.
dpkg --instdir="$root" --admindir="$root/var/lib/dpkg" --log=/dev/null --force-depends \
  --force-not-root --force-script-chrootless -i "$deb" >"$work/dpkg.log" 2>&1 \
  || { cat "$work/dpkg.log" >&2; fail "dpkg could not install the package"; }
grep -q '^Status: install ok installed' "$root/var/lib/dpkg/status" || fail "dpkg did not record it"

for f in usr/bin/varko usr/share/applications/varko.desktop usr/share/metainfo/br.com.talvex.varko.metainfo.xml \
         usr/share/icons/hicolor/scalable/apps/varko.svg usr/share/icons/hicolor/48x48/apps/varko.png \
         usr/share/icons/hicolor/256x256/apps/varko.png usr/share/man/man1/varko.1.gz \
         usr/share/doc/varko/copyright usr/share/doc/varko/changelog.gz; do
  [[ -e "$root/$f" ]] || fail "$f is missing"
done
grep -q '^Icon=varko$' "$root/usr/share/applications/varko.desktop" || fail "the desktop entry has no icon"
desktop="$root/usr/share/applications/varko.desktop"
grep -q '^Name\[pt_BR\]=VARKO - Sistema de Ordem de Serviço$' "$desktop" || fail "no Portuguese Name"
grep -q '^Keywords\[pt_BR\]=.*ordem de serviço;' "$desktop" || fail "no Portuguese Keywords"
if grep -q '^Name.*[[:space:]]$' "$desktop"; then fail "a Name ends in a blank"; fi
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$desktop" || fail "desktop-file-validate refuses the desktop entry"
fi
appstreamcli validate --no-net "$root/usr/share/metainfo/br.com.talvex.varko.metainfo.xml" \
  || fail "appstreamcli validate refuses the metainfo"

# What the package asks for besides its libraries.
fields=$(dpkg-deb -f "$deb" Depends Recommends Suggests)
echo "$fields"
for p in qt6-qpa-plugins postgresql-client qt6-translations-l10n hicolor-icon-theme \
         gnome-calculator onboard; do
  [[ "$fields" == *"$p"* ]] || fail "the package does not name $p: $fields"
done

# The program is built hardened, as dpkg-buildflags asks: PIE, full RELRO (BIND_NOW),
# stack protector, fortified calls.
# (Read whole first: grep -q leaving a pipe early would fail it under pipefail.)
if [[ $hardened == yes ]]; then
  bin="$root/usr/bin/varko"
  elf=$(readelf -h -l -d -s --wide "$bin")
  grep -q 'Type:.*DYN' <<<"$elf" || fail "the program is not PIE"
  grep -q GNU_RELRO <<<"$elf" || fail "no RELRO"
  grep -Eq 'BIND_NOW|FLAGS_1.*NOW' <<<"$elf" || fail "no BIND_NOW"
  grep -q '__stack_chk_fail' <<<"$elf" || fail "no stack protector"
  grep -Eq '__[a-z]+_chk@' <<<"$elf" || fail "no fortified calls"
  if grep -Eq '^[EWI]: .*hardening' "$work/lintian.log"; then fail "lintian reports hardening tags"; fi
fi
man=$(zcat "$root/usr/share/man/man1/varko.1.gz")
for section in COMANDOS ARQUIVOS AMBIENTE 'ESTADO DE SAÍDA' EXEMPLOS; do
  grep -q "^\.SH $section\$" <<<"$man" || fail "the manual page has no section $section"
done
grep -q 'init\\-db' <<<"$man" || fail "the manual page lacks the commands"
grep -q "varko $version" <<<"$man" || fail "the manual page names another version"

export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
out=$("$root/usr/bin/varko" --version)
[[ "$out" == *"$version"* ]] || fail "varko --version said: $out"
out=$("$root/usr/bin/varko" init-db --database "sqlite:$work/loja/varko.db")
[[ "$out" == *"Banco de dados criado"* && -s "$work/loja/varko.db" ]] || fail "init-db said: $out"
echo "package_test: $(basename "$deb") installed and ran"
