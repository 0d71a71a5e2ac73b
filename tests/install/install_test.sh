#!/usr/bin/env bash
# The packages as a site installs them, on this machine (needs root: apt-get):
#
#   install_test.sh PACKAGE_DIR OUT_DIR
#
# 1. installs every .deb of PACKAGE_DIR with apt-get;
# 2. every command answers --version with the suite's version;
# 3. the install layout: programs, commands, map page with Leaflet;
# 4. agentdesk-db installs the database into a private MariaDB (twice: the second run
#    changes nothing) and upgrade puts back a procedure that went missing;
# 5. the installed desktop, started from /usr/bin under Xvfb as a fresh user: a first
#    start opens the login's settings panel; with the site's defaults file it logs the
#    demo agent in against the installed ctisim (screenshots in OUT_DIR);
# 6. removing the packages leaves none of their files, and the user's own data.
set -euo pipefail

PACKAGES_DIR="$(cd "$1" && pwd)"
OUT="$2"
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
VERSION="$(sed -n 's/^project(agentdesk_suite VERSION \([0-9.]*\).*/\1/p' "$ROOT/CMakeLists.txt")"
PACKAGES=(agentdesk agentdesk-server librpcctl-dev librpcctl1)
DB_PORT=31398
CTI_PORT=49790
CONTROL_PORT=49791
DISPLAY_NUMBER=:91

WORK="$(mktemp -d /tmp/agentdesk-install-XXXXXX)"
PIDS=()
mkdir -p "$OUT"

step() { echo "install test: $*"; }
fail() {
  echo "install test: FAILED: $*" >&2
  exit 1
}

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

purge_packages() {
  local present=() p
  for p in "${PACKAGES[@]}"; do installed "$p" && present+=("$p"); done
  [ ${#present[@]} -eq 0 ] ||
    DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq "${present[@]}" >/dev/null
}

cleanup() {
  local pid
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  "$ROOT/db/server.sh" stop "$WORK/db" >/dev/null 2>&1 || true
  purge_packages || true
  rm -rf "$WORK"
}
trap cleanup EXIT

# Waits up to $1 tenths of a second for the command after it to succeed.
wait_for() {
  local tenths=$1 i
  shift
  for ((i = 0; i < tenths; i++)); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}

# --- 1. install ---------------------------------------------------------------------------
step "installing ${PACKAGES_DIR}/*.deb"
purge_packages
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
  "$PACKAGES_DIR"/*.deb >/dev/null
for p in "${PACKAGES[@]}"; do
  installed "$p" || fail "$p is not installed"
  dpkg -L "$p" >>"$WORK/files"
done

# --- 2. versions --------------------------------------------------------------------------
step "every command answers --version"
for command in /usr/bin/agentdesk /usr/bin/agentupdate /usr/bin/locview /usr/bin/remotehelp \
  /usr/bin/faqview /usr/bin/agentreg /usr/bin/ctisim /usr/sbin/agentdesk-db; do
  answer="$(env -u DISPLAY -u WAYLAND_DISPLAY "$command" --version)"
  [ "$answer" = "$(basename "$command") $VERSION" ] || fail "$command --version: '$answer'"
done

# --- 3. layout ----------------------------------------------------------------------------
step "install layout"
for program in agentdesk agentupdate locview remotehelp faqview agentreg; do
  [ -x "/usr/lib/agentdesk/$program" ] || fail "/usr/lib/agentdesk/$program missing"
  [ "$(readlink -f "/usr/bin/$program")" = "/usr/lib/agentdesk/$program" ] ||
    fail "/usr/bin/$program does not run /usr/lib/agentdesk/$program"
done
[ -f /usr/share/agentdesk/map/index.html ] || fail "map page missing"
[ -f /usr/share/agentdesk/map/leaflet/leaflet.min.js ] || fail "Leaflet not found from the map page"
[ -f /usr/share/icons/hicolor/scalable/apps/agentdesk.svg ] || fail "icon missing"
pkg-config --modversion rpcctl >/dev/null || fail "rpcctl's pkg-config file not found"

# --- 4. database --------------------------------------------------------------------------
step "agentdesk-db into a private MariaDB"
# server.sh gives a running server with the demo database; the installed agentdesk-db
# builds it again from nothing with the installed SQL files.
"$ROOT/db/server.sh" start "$WORK/db" "$DB_PORT" >/dev/null
socket="$WORK/db/mysqld.sock"
admin_sql() { mariadb --no-defaults --protocol=socket --socket="$socket" --user="$(id -un)" "$@"; }
echo "DROP DATABASE pm62" | admin_sql
printf 'desktop=%s\nmanager=%s\n' '!ko902#_ctrl9!$%' 'install-test-manager' >"$WORK/passwords"
chmod 600 "$WORK/passwords"
hosts=(--account-host 127.0.0.1 --account-host localhost)
db() { /usr/sbin/agentdesk-db --socket "$socket" --admin-user "$(id -un)" "$@"; }
db_install() { db install "${hosts[@]}" --passwords-file "$WORK/passwords" "$@"; }
db_install --seed >"$WORK/install-1.out" || fail "agentdesk-db install: $(cat "$WORK/install-1.out")"
schema() { mariadb-dump --no-defaults --protocol=socket --socket="$socket" --user="$(id -un)" \
  --no-data --routines --skip-dump-date pm62 | sed 's/ AUTO_INCREMENT=[0-9]*//'; }
schema >"$WORK/schema-1"
admin_sql -N -e "CHECKSUM TABLE pm62.cti_agent_list, pm62.cti_call_log" >"$WORK/rows-1"
db_install >"$WORK/install-2.out" || fail "agentdesk-db install again: $(cat "$WORK/install-2.out")"
schema >"$WORK/schema-2"
admin_sql -N -e "CHECKSUM TABLE pm62.cti_agent_list, pm62.cti_call_log" >"$WORK/rows-2"
cmp -s "$WORK/schema-1" "$WORK/schema-2" || fail "a second install changed the schema"
cmp -s "$WORK/rows-1" "$WORK/rows-2" || fail "a second install changed rows"

procedure=Orvanta_Tel_Server_result
admin_sql -N -e "SELECT 1 FROM information_schema.ROUTINES WHERE ROUTINE_SCHEMA='pm62' \
  AND ROUTINE_NAME='$procedure'" | grep -q 1 || fail "no procedure $procedure to take away"
echo "DROP PROCEDURE pm62.$procedure" | admin_sql
if db check "${hosts[@]}" >"$WORK/check.out"; then
  fail "check found nothing missing"
fi
grep -q "$procedure" "$WORK/check.out" || fail "check did not name $procedure: $(cat "$WORK/check.out")"
db upgrade >"$WORK/upgrade.out" ||
  fail "upgrade: $(cat "$WORK/upgrade.out")"
grep -q "$procedure" "$WORK/upgrade.out" || fail "upgrade did not say it added $procedure"
db check "${hosts[@]}" >"$WORK/check-2.out" 2>&1 ||
  fail "check after upgrade: $(cat "$WORK/check-2.out")"

# --- 5. the installed desktop -------------------------------------------------------------
step "the installed desktop under Xvfb"
/usr/bin/ctisim --db "127.0.0.1:$DB_PORT" --port "$CTI_PORT" --control-port "$CONTROL_PORT" \
  --dial-port 41630 --hangup-port 41609 --log-dir "$WORK/ctisim" --no-stdin \
  >"$WORK/ctisim.out" 2>&1 &
PIDS+=($!)
Xvfb "$DISPLAY_NUMBER" -screen 0 1280x800x24 -nolisten tcp -noreset >/dev/null 2>&1 &
PIDS+=($!)
wait_for 100 xdpyinfo -display "$DISPLAY_NUMBER" || fail "Xvfb did not start"
wait_for 100 bash -c "exec 3<>/dev/tcp/127.0.0.1/$CTI_PORT" || fail "ctisim did not start"

# A user with nothing of the suite yet.
user_home="$WORK/home"
mkdir -p "$user_home" "$WORK/run"
chmod 700 "$WORK/run"
desktop_env=(env -i PATH=/usr/bin:/bin HOME="$user_home" DISPLAY="$DISPLAY_NUMBER"
  XDG_RUNTIME_DIR="$WORK/run" LANG=C.UTF-8 AGENTDESK_SET_CLOCK=N
  AGENTDESK_CTI_PORT="$CTI_PORT" AGENTDESK_DIAL_PORT=41630 AGENTDESK_HANGUP_PORT=41609
  AGENTDESK_LOCAL_COMMAND_PORT=29191 AGENTDESK_DEFAULTS="$WORK/defaults.ini")
login_window() { DISPLAY="$DISPLAY_NUMBER" xdotool search --name '^로그인$' | head -1; }
window_height() {
  DISPLAY="$DISPLAY_NUMBER" xdotool getwindowgeometry --shell "$1" | sed -n 's/^HEIGHT=//p'
}

# First start, no site defaults: the settings panel is out for the CTI server.
"${desktop_env[@]}" /usr/bin/agentdesk >"$WORK/desktop-1.out" 2>&1 &
desktop=$!
PIDS+=("$desktop")
wait_for 300 login_window || fail "no login window: $(cat "$WORK/desktop-1.out")"
[ "$(readlink "/proc/$desktop/exe")" = /usr/lib/agentdesk/agentdesk ] ||
  fail "the desktop does not run from /usr/lib/agentdesk"
sleep 0.5
window="$(login_window)"
[ "$(window_height "$window")" = 194 ] || fail "a first start keeps the settings panel folded"
# The update launcher starts with the login (no update server answers here); its window
# goes when it gives up.
wait_for 200 bash -c "! DISPLAY=$DISPLAY_NUMBER xdotool search --name AutoUpdater | grep -q ." || true
DISPLAY="$DISPLAY_NUMBER" import -window "$window" "$OUT/first-start.png"
# The login started its companion from the program folder (AutoUpdate is on by default).
grep -qs '\[agentupdate\]' "$user_home"/.local/share/agentdesk/log/*.log ||
  fail "the desktop did not start agentupdate from its folder"
kill -TERM "$desktop"
wait "$desktop" || true

# The site's defaults name the servers and the agent; the desktop logs in with the
# password typed into its login window.
cat >"$WORK/defaults.ini" <<INI
[HKEY_CURRENT_USER\\SOFTWARE\\KX208\\CTI Agent]
Com_ID=DEMO01
AutoUpdate=N
[HKEY_CURRENT_USER\\SOFTWARE\\KX208\\CTI Agent\\ServerInfo]
CTI_SERVER_IP_ADDRESS=127.0.0.1
DB_SERVER_SERVICE_PORT=$DB_PORT
[HKEY_CURRENT_USER\\SOFTWARE\\KX208\\CTI Agent\\LoginInfo]
LAST_LOGIN_ID=AG01
LAST_LOGIN_EXT=2001
INI
"${desktop_env[@]}" /usr/bin/agentdesk >"$WORK/desktop-2.out" 2>&1 &
desktop=$!
PIDS+=("$desktop")
wait_for 300 login_window || fail "no login window at the second start"
sleep 0.5
window="$(login_window)"
[ "$(window_height "$window")" = 140 ] || fail "the settings panel is out with a CTI server known"
DISPLAY="$DISPLAY_NUMBER" import -window "$window" "$OUT/login.png"
DISPLAY="$DISPLAY_NUMBER" xdotool windowfocus --sync "$window" type --delay 20 1111
DISPLAY="$DISPLAY_NUMBER" xdotool key --window "$window" Return
log_dir="$user_home/.local/share/agentdesk/log"
logged_in() { grep -qs '상담원 상태 변경!!!!\[ 1\]' "$log_dir"/*.log; }
wait_for 600 logged_in || fail "the demo agent did not log in (log: $(cat "$log_dir"/*.log 2>/dev/null | tail -5))"
grep -q "사이트 기본 설정 [0-9]*개 적용" "$log_dir"/*.log || fail "the log does not tell of the site defaults"
sleep 1
DISPLAY="$DISPLAY_NUMBER" import -window root "$OUT/logged-in.png"
[ "$(stat -c %a "$user_home/.local/share/agentdesk")" = 700 ] || fail "the user's data folder is open to others"
kill -TERM "$desktop"
wait "$desktop" || true

# --- 6. removal ---------------------------------------------------------------------------
step "removing the packages"
purge_packages
while read -r path; do
  [ -d "$path" ] && continue # shared folders (/usr/bin, ...) stay
  if [ -e "$path" ] || [ -L "$path" ]; then fail "left behind: $path"; fi
done <"$WORK/files"
for folder in /usr/lib/agentdesk /usr/share/agentdesk /usr/share/doc/agentdesk /usr/include/rpcctl; do
  [ ! -e "$folder" ] || fail "left behind: $folder"
done
[ -f "$user_home/.config/agentdesk/registry" ] || fail "the user's settings went with the packages"
ls "$log_dir"/*.log >/dev/null || fail "the user's log went with the packages"
step "passed"
