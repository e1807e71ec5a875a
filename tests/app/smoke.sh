#!/usr/bin/env bash
# Starts the real binary under Xvfb on a fresh database and fresh settings, waits for the
# login window, leaves through "&Cancelar" and expects exit status 0.
set -euo pipefail
varko=${1:?path to the varko binary}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
mkdir -p "$HOME"
db="$work/shop.db"
"$varko" init-db --database "sqlite:$db" >/dev/null
python3 - "$db" <<'PY'
import sqlite3, sys
c = sqlite3.connect(sys.argv[1])
c.execute("INSERT INTO TbCadUso (Nome, Login, Senha, ConfSenha, Acesso) VALUES ('ADMIN', 'ADMIN', 'X', 'X', 'AVANÇADO')")
c.commit()
PY
unset QT_QPA_PLATFORM
cat >"$work/run.sh" <<RUN
#!/usr/bin/env bash
set -u
"$varko" --config "$work/varko.ini" --database "sqlite:$db" &
pid=\$!
win=""
for i in \$(seq 1 150); do
  win=\$(xdotool search --name "Acesso ao Sistema" 2>/dev/null | head -n 1) && [ -n "\$win" ] && break
  sleep 0.1
done
if [ -z "\$win" ]; then echo "login window never appeared" >&2; kill \$pid; exit 1; fi
sleep 0.3
xdotool windowactivate --sync "\$win" 2>/dev/null || xdotool windowfocus --sync "\$win" || true
xdotool key --window "\$win" alt+c
for i in \$(seq 1 100); do kill -0 \$pid 2>/dev/null || break; sleep 0.1; done
if kill -0 \$pid 2>/dev/null; then echo "varko did not end after Cancelar" >&2; kill \$pid; exit 1; fi
wait \$pid
RUN
chmod +x "$work/run.sh"
xvfb-run -a -s "-screen 0 1280x1024x24" "$work/run.sh"
[ ! -e "$work/varko.ini" ] || { echo "settings file was written" >&2; exit 1; }
