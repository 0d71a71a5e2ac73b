#!/usr/bin/env bash
# Private MariaDB server with the pm62 database, for the demo and the tests.
#
#   server.sh start DIR [PORT]   start (initialising DIR on first use); returns
#                                when the server accepts connections; does
#                                nothing when the server of DIR is running
#   server.sh stop DIR           stop the server of DIR
#   server.sh reset DIR          drop the pm62 database and load schema,
#                                procedures and seed data again
#   server.sh replica DIR PORT PRIMARY_DIR
#                                start a read replica of the running server
#                                of PRIMARY_DIR (initialising DIR from a copy
#                                of the primary on first use); GTID replication
#
# The server listens on 127.0.0.1:PORT (default 53308) and on the unix socket
# DIR/mysqld.sock; its data live in DIR/data, its log in DIR/mysqld.log.
# The database and its accounts are set up by agentdesk-db install (next to
# this script), over the socket with the system user's own account
# (unix_socket authentication), so the server has no root password; its
# report of what it changed goes to DIR/agentdesk-db.log. Two accounts reach
# pm62 over TCP and the socket:
#   pm62_adm      the desktop's: the role pm62_desktop, which runs the Orvanta_
#                 procedures and the desktop's plain statements only; password
#                 PM62_DB_PASSWORD, by default the password built into the desktop
#   pm62_manager  the administrators': reads and changes the rows and runs
#                 every routine (pm62_agent_set_password); password
#                 PM62_MANAGER_PASSWORD, by default the demo's password below
# The passwords go to agentdesk-db through a pipe (--passwords-file), never on
# a command line.
#
# Every server writes a binary log and runs the event scheduler (the heartbeat
# that replicas measure their lag by, see schema.sql), so that any of them can
# be a primary. A replica replicates as pm62_repl, an account the primary gets
# at the first replica, password PM62_REPL_PASSWORD (by default the demo's).
#
# The InnoDB buffer pool is 64M, enough for the demo and the tests; a server for a
# site-sized data set (the benchmarks) sets PM62_BUFFER_POOL, e.g. 2G.
#
# Works as root (the server then runs with --user=root) or as a normal user.
set -euo pipefail

DEFAULT_PORT=53308
DB_NAME=pm62
DB_USER=pm62_adm
DB_PASSWORD="${PM62_DB_PASSWORD:-!ko902#_ctrl9!\$%}"
MANAGER_USER=pm62_manager
MANAGER_PASSWORD="${PM62_MANAGER_PASSWORD:-pm62-manager-demo}"
REPL_USER=pm62_repl
REPL_PASSWORD="${PM62_REPL_PASSWORD:-pm62-repl-demo}"
TIMEOUT_SECONDS=60

HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

die() { echo "server.sh: $*" >&2; exit 1; }

usage() {
  sed -n '4,14p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//' >&2
  exit 2
}

find_program() { # first of the given names found on PATH or in /usr/sbin
  local name
  for name in "$@"; do
    if command -v "$name" >/dev/null 2>&1; then command -v "$name"; return; fi
    if [ -x "/usr/sbin/$name" ]; then echo "/usr/sbin/$name"; return; fi
  done
  die "none of $* found (install mariadb-server and mariadb-client)"
}

set_paths() { # DIR
  mkdir -p "$1"
  DIR="$(cd "$1" && pwd)"
  DATADIR="$DIR/data"
  SOCKET="$DIR/mysqld.sock"
  PIDFILE="$DIR/mysqld.pid"
  LOGFILE="$DIR/mysqld.log"
  PORTFILE="$DIR/port"
  # A unix socket path is limited to 107 bytes.
  [ "${#SOCKET}" -le 100 ] || die "path too long for a unix socket: $SOCKET"
  OS_USER="$(id -un)"
  INSTALL_LOG="$DIR/agentdesk-db.log"
}

server_pid() { # prints the pid of the running server of DIR, or fails
  [ -f "$PIDFILE" ] || return 1
  local pid
  pid="$(cat "$PIDFILE" 2>/dev/null)" || return 1
  [[ "$pid" =~ ^[0-9]+$ ]] || return 1
  kill -0 "$pid" 2>/dev/null || return 1
  # A stale pid file may name a process that is not ours by now.
  tr '\0' '\n' < "/proc/$pid/cmdline" 2>/dev/null | grep -qxF -- "--datadir=$DATADIR" || return 1
  echo "$pid"
}

admin_sql() { # runs SQL from stdin as the administrator, over the socket
  "$CLIENT" --no-defaults --protocol=socket --socket="$SOCKET" --user="$OS_USER" \
    --default-character-set=utf8mb4 --batch "$@"
}

# Brings the database up to this checkout's schema and procedures (adding
# what is missing, loading the procedures again when they differ) and sets up
# both accounts; with --seed on an empty database also the seed data.
install_database() { # [--seed]
  "$HERE/agentdesk-db" install --socket "$SOCKET" --admin-user "$OS_USER" \
    --database "$DB_NAME" --desktop-account "$DB_USER" --manager-account "$MANAGER_USER" \
    --account-host 127.0.0.1 --account-host localhost \
    --passwords-file <(printf 'desktop=%s\nmanager=%s\n' "$DB_PASSWORD" "$MANAGER_PASSWORD") \
    "$@" > "$INSTALL_LOG" || die "setting up the database $DB_NAME failed (see above and $INSTALL_LOG)"
}

# The private server's own reset: a fresh database with the seed data.
load_database() {
  echo "DROP DATABASE IF EXISTS $DB_NAME;" | admin_sql || die "dropping $DB_NAME failed"
  install_database --seed
}

# Makes an empty data folder for DIR when there is none (and says so).
init_datadir() {
  as_user=()
  [ "$(id -u)" -eq 0 ] && as_user=(--user=root)
  [ -d "$DATADIR/mysql" ] && return 1
  local install
  install="$(find_program mariadb-install-db mysql_install_db)"
  rm -rf "$DATADIR"
  "$install" --no-defaults "${as_user[@]}" --datadir="$DATADIR" \
    --auth-root-authentication-method=socket --auth-root-socket-user="$OS_USER" \
    --skip-test-db --skip-name-resolve > "$DIR/install.log" 2>&1 \
    || { tail -n 20 "$DIR/install.log" >&2; die "initialising $DATADIR failed"; }
}

# Starts the server of DIR on PORT with the further options given and waits
# until it accepts connections.
launch_server() { # PORT [OPTION...]
  local port="$1"
  shift
  local server
  server="$(find_program mariadbd mysqld)"
  rm -f "$SOCKET" "$PIDFILE"
  echo "$port" > "$PORTFILE"
  # Detached from the caller's terminal and pipes, so that a caller waiting
  # for our output (CTest) does not wait for the server.
  setsid "$server" --no-defaults "${as_user[@]}" \
    --datadir="$DATADIR" --socket="$SOCKET" --pid-file="$PIDFILE" \
    --log-error="$LOGFILE" --port="$port" --bind-address=127.0.0.1 \
    --skip-name-resolve --character-set-server=utf8mb4 \
    --collation-server=utf8mb4_general_ci --innodb-buffer-pool-size="${PM62_BUFFER_POOL:-64M}" \
    --max-connections=200 --server-id="$port" --log-bin=binlog --binlog-format=ROW \
    "$@" < /dev/null > /dev/null 2>&1 &
  local launched=$!

  local waited=0
  until admin_sql -e "SELECT 1" >/dev/null 2>&1; do
    if ! kill -0 "$launched" 2>/dev/null && ! server_pid >/dev/null; then
      tail -n 20 "$LOGFILE" >&2 || true
      die "the server stopped while starting (see $LOGFILE)"
    fi
    if [ "$waited" -ge $((TIMEOUT_SECONDS * 5)) ]; then
      kill -TERM "$launched" 2>/dev/null || true
      die "the server did not accept connections within ${TIMEOUT_SECONDS}s"
    fi
    sleep 0.2
    waited=$((waited + 1))
  done
}

cmd_start() {
  if [ $# -lt 1 ] || [ $# -gt 2 ]; then usage; fi
  set_paths "$1"
  local port="${2:-$DEFAULT_PORT}"
  [[ "$port" =~ ^[0-9]+$ ]] || die "not a port: $port"

  local pid
  if pid="$(server_pid)"; then
    local running_port
    running_port="$(cat "$PORTFILE" 2>/dev/null || echo '?')"
    echo "server.sh: already running (pid $pid, port $running_port)"
    [ "$running_port" = "$port" ] || echo "server.sh: note: not on port $port; stop it first to change the port" >&2
    return 0
  fi

  local fresh=0
  CLIENT="$(find_program mariadb mysql)"
  init_datadir && fresh=1
  launch_server "$port" --event-scheduler=ON
  if [ "$fresh" -eq 1 ] || ! admin_sql -e "USE $DB_NAME" >/dev/null 2>&1; then
    load_database
  else
    install_database
  fi
  echo "server.sh: running on 127.0.0.1:$port (data in $DATADIR)"
}

cmd_replica() {
  [ $# -eq 3 ] || usage
  local port="$2"
  [[ "$port" =~ ^[0-9]+$ ]] || die "not a port: $port"
  CLIENT="$(find_program mariadb mysql)"
  local quoted="${REPL_PASSWORD//\\/\\\\}"
  quoted="${quoted//\'/\'\'}"

  # The primary lets the replication account in.
  set_paths "$3"
  server_pid >/dev/null || die "the primary of $3 is not running"
  local primary_socket="$SOCKET" primary_port
  primary_port="$(cat "$PORTFILE")"
  admin_sql <<SQL || die "setting up $REPL_USER on the primary failed"
CREATE USER IF NOT EXISTS '$REPL_USER'@'127.0.0.1' IDENTIFIED BY '$quoted';
GRANT REPLICATION SLAVE ON *.* TO '$REPL_USER'@'127.0.0.1';
SQL

  set_paths "$1"
  local pid
  if pid="$(server_pid)"; then
    echo "server.sh: already running (pid $pid, port $(cat "$PORTFILE" 2>/dev/null || echo '?'))"
    return 0
  fi
  local fresh=0
  init_datadir && fresh=1
  # Read-only for everybody but the administrator and replication.
  launch_server "$port" --read-only
  if [ "$fresh" -eq 1 ]; then
    # A consistent copy of the primary, accounts included, and the position
    # it was taken at; then replication from there on.
    "$(find_program mariadb-dump mysqldump)" --no-defaults --protocol=socket \
      --socket="$primary_socket" --user="$OS_USER" --default-character-set=utf8mb4 \
      --all-databases --routines --events --triggers --single-transaction --flush-privileges \
      --gtid --master-data=2 > "$DIR/primary.sql" \
      || die "copying the primary failed"
    # The copy brings the rights on the routines before the routines, whose
    # creation would otherwise drop them again.
    { echo "SET GLOBAL automatic_sp_privileges = OFF;"; cat "$DIR/primary.sql"
      echo "SET GLOBAL automatic_sp_privileges = ON; FLUSH PRIVILEGES;"; } | admin_sql \
      || die "loading the primary's copy failed"
    local position
    position="$(sed -n "s/^-- SET GLOBAL gtid_slave_pos='\(.*\)';$/\1/p" "$DIR/primary.sql" | head -n 1)"
    rm -f "$DIR/primary.sql"
    admin_sql <<SQL || die "starting replication failed"
SET GLOBAL gtid_slave_pos = '$position';
CHANGE MASTER TO MASTER_HOST = '127.0.0.1', MASTER_PORT = $primary_port,
  MASTER_USER = '$REPL_USER', MASTER_PASSWORD = '$quoted', MASTER_USE_GTID = slave_pos;
START SLAVE;
SQL
  fi
  echo "server.sh: replica running on 127.0.0.1:$port of 127.0.0.1:$primary_port (data in $DATADIR)"
}

cmd_stop() {
  [ $# -eq 1 ] || usage
  set_paths "$1"
  local pid
  if ! pid="$(server_pid)"; then
    echo "server.sh: not running"
    return 0
  fi
  kill -TERM "$pid"
  local waited=0
  while kill -0 "$pid" 2>/dev/null; do
    [ "$waited" -lt $((TIMEOUT_SECONDS * 5)) ] || die "server (pid $pid) did not stop"
    sleep 0.2
    waited=$((waited + 1))
  done
  echo "server.sh: stopped"
}

cmd_reset() {
  [ $# -eq 1 ] || usage
  set_paths "$1"
  server_pid >/dev/null || die "not running; start it first"
  CLIENT="$(find_program mariadb mysql)"
  load_database
  echo "server.sh: database $DB_NAME reloaded"
}

case "${1:-}" in
  start) shift; cmd_start "$@" ;;
  stop)  shift; cmd_stop "$@" ;;
  reset) shift; cmd_reset "$@" ;;
  replica) shift; cmd_replica "$@" ;;
  *) usage ;;
esac
