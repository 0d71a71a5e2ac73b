#!/usr/bin/env bash
# Tests of db/agentdesk-db against the private server of the CTest fixture
# "pm62db": administrator over the fixture's socket (the system user, by
# unix_socket), the accounts' logins over TCP (AGENTDESK_TEST_DB_HOST/PORT).
#
#   test_agentdesk_db.sh TOOL BUILT_TOOL SOCKET VERSION
#
# TOOL is the script of the source tree, BUILT_TOOL the copy the build
# configured, VERSION the project's version. The tests install into a database
# and accounts of their own (pm62_installtest, it_desk, it_manager), so the
# other tests, which use pm62 on the same server at the same time, see nothing
# of them; the roles pm62_definer and pm62_desktop are the server's and gain
# rights on that database only.
set -uo pipefail

TOOL="$1" BUILT_TOOL="$2" SOCKET="$3" VERSION="$4"
HOST="${AGENTDESK_TEST_DB_HOST:-127.0.0.1}"
PORT="${AGENTDESK_TEST_DB_PORT:?the fixture sets AGENTDESK_TEST_DB_PORT}"
SQL_DIR="$(cd "$(dirname "$TOOL")" && pwd)"
ADMIN="$(id -un)"
DB=pm62_installtest
DESK=it_desk
MANAGER=it_manager
# Quotes, a backslash, a comment sign and a dollar: they must reach the
# server unchanged through SQL and option-file quoting.
DESK_PW="it's a \\ \"desk\" #1 \$HOME"
MANAGER_PW='m@nager %s ;--'

WORK="$(mktemp -d)"
FAILURES=0

fail() { echo "FAIL: $*"; FAILURES=$((FAILURES + 1)); }
pass() { echo "ok   $*"; }
verify() { # WHAT DETAIL COMMAND...; passes when the command succeeds, else fails with DETAIL
  local what="$1" detail="$2"
  shift 2
  if "$@"; then pass "$what"; else fail "$what: $detail"; fi
}

admin() { # runs SQL as the server's administrator
  mariadb --no-defaults --protocol=socket --socket="$SOCKET" --user="$ADMIN" \
    --default-character-set=utf8mb4 --batch --skip-column-names "$@"
}

login() { # USER PASSWORD SQL...; as an account, over TCP, its password in an option file
  local options="$WORK/login.cnf" user="$1" password="$2"
  shift 2
  local quoted="${password//\\/\\\\}"
  printf '[client]\npassword="%s"\n' "${quoted//\"/\\\"}" > "$options"
  mariadb --defaults-file="$options" --protocol=tcp --host="$HOST" --port="$PORT" \
    --user="$user" --database="$DB" --default-character-set=utf8mb4 --batch --skip-column-names "$@"
}

forget_everything() {
  admin <<SQL
DROP DATABASE IF EXISTS $DB;
DROP USER IF EXISTS '$DESK'@'127.0.0.1', '$DESK'@'localhost',
                   '$MANAGER'@'127.0.0.1', '$MANAGER'@'localhost';
DELETE FROM mysql.db WHERE Db IN ('$DB', '${DB//_/\\\\_}');
DELETE FROM mysql.tables_priv WHERE Db = '$DB';
DELETE FROM mysql.columns_priv WHERE Db = '$DB';
DELETE FROM mysql.procs_priv WHERE Db = '$DB';
FLUSH PRIVILEGES;
SQL
}

cleanup() {
  forget_everything
  rm -rf "$WORK"
}
trap cleanup EXIT

printf 'desktop=%s\nmanager=%s\n' "$DESK_PW" "$MANAGER_PW" > "$WORK/passwords"
chmod 600 "$WORK/passwords"
CONNECTION=(--socket "$SOCKET" --admin-user "$ADMIN" --database "$DB")
ACCOUNTS=(--desktop-account "$DESK" --manager-account "$MANAGER"
          --account-host 127.0.0.1 --account-host localhost)

run() { # runs the tool, output in $OUT, exit status in $STATUS
  OUT="$("$TOOL" "$@" 2>&1)"
  STATUS=$?
}

expect() { # WHAT STATUS [REGEX]...; the last run's status and lines of its output
  local what="$1" want="$2" ok=1 regex
  shift 2
  [ "$STATUS" -eq "$want" ] || { fail "$what: exit $STATUS, expected $want"; ok=0; }
  for regex in "$@"; do
    grep -Eq -- "$regex" <<<"$OUT" || { fail "$what: no line matches /$regex/"; ok=0; }
  done
  if [ "$ok" -eq 1 ]; then pass "$what"; else printf '%s\n' "$OUT" | sed 's/^/     | /'; fi
}

snapshot() { # the schema, routines, rows and rights, for before/after comparisons
  mariadb-dump --no-defaults --protocol=socket --socket="$SOCKET" --user="$ADMIN" \
    --no-data --routines --skip-comments --skip-dump-date "$DB"
  local tables
  # The heartbeat changes every second by itself.
  tables="$(admin -e "SELECT GROUP_CONCAT(TABLE_NAME ORDER BY TABLE_NAME) FROM information_schema.TABLES
                       WHERE TABLE_SCHEMA = '$DB' AND TABLE_NAME <> 'pm62_heartbeat'")"
  admin "$DB" -e "CHECKSUM TABLE ${tables//,/, }"
  local who
  for who in "'$DESK'@'127.0.0.1'" "'$DESK'@'localhost'" "'$MANAGER'@'127.0.0.1'" \
             "'$MANAGER'@'localhost'" pm62_desktop pm62_definer; do
    admin -e "SHOW GRANTS FOR $who" | grep -F "$DB" | sort
  done
  # A routine loaded again shows in CREATED, a password set again (even the
  # same one) in password_last_changed.
  admin -e "SELECT ROUTINE_NAME, CREATED FROM information_schema.ROUTINES WHERE ROUTINE_SCHEMA = '$DB' ORDER BY 1"
  admin -e "SELECT User, Host, Priv FROM mysql.global_priv WHERE User IN ('$DESK', '$MANAGER') ORDER BY 1, 2"
}

row_counts() { # TABLE NAME<TAB>ROWS of every table of the database
  local t
  for t in $(admin -e "SELECT TABLE_NAME FROM information_schema.TABLES WHERE TABLE_SCHEMA = '$DB'"); do
    printf '%s\t%s\n' "$t" "$(admin "$DB" -e "SELECT COUNT(*) FROM $t")"
  done
}

forget_everything

# --- The version, from the source tree and from the build's configured copy ---
for tool in "$TOOL" "$BUILT_TOOL"; do
  OUT="$("$tool" --version 2>&1)"
  verify "--version of $tool" "'$OUT'" [ "$OUT" = "agentdesk-db $VERSION" ]
done

# --- Refused before anything is changed ---
printf 'desktop=x\nmanager=y\n' > "$WORK/readable"; chmod 644 "$WORK/readable"
printf 'desktop=x\n' > "$WORK/incomplete"; chmod 600 "$WORK/incomplete"
while IFS='|' read -r want regex args; do
  # shellcheck disable=SC2086  # the table's arguments are words
  run install "${CONNECTION[@]}" "${ACCOUNTS[@]}" $args < /dev/null
  expect "install $args is refused" "$want" "$regex"
  grep -q 's3cret' <<<"$OUT" && fail "install $args: the password shows in the message"
done <<EOF
2|not taken from the command line|--password=s3cret --passwords-file $WORK/passwords
2|not taken from the command line|-ps3cret --passwords-file $WORK/passwords
2|not taken from the command line|--manager-password s3cret --passwords-file $WORK/passwords
3|readable by others|--passwords-file $WORK/readable
3|no password for manager|--passwords-file $WORK/incomplete
3|no terminal|
2|not a host part|--account-host x'y --passwords-file $WORK/passwords
EOF
run install --socket "$SOCKET" --admin-user "$ADMIN" --database 'x;drop' --passwords-file "$WORK/passwords"
expect "an invalid database name is refused" 2 "not a database name"
verify "refused installs created nothing" "a refused install created the database" \
  [ -z "$(admin -e "SHOW DATABASES LIKE '$DB'")" ]

# --- Commands on a database that is not there ---
run check "${CONNECTION[@]}"
expect "check of a missing database" 1 "^missing database $DB$"
run upgrade "${CONNECTION[@]}"
expect "upgrade of a missing database" 4 "install' creates it"

# --- A first install: tables, routines, roles' rights, accounts, demo data ---
run install "${CONNECTION[@]}" "${ACCOUNTS[@]}" --passwords-file "$WORK/passwords" --seed
expect "install into a new database" 0 "^created database $DB$" "^created account '$DESK'@'127.0.0.1'$" \
  "^created account '$MANAGER'@'localhost'$" "^loaded the demo data"
tables="$(admin -e "SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = '$DB'")"
routines="$(admin -e "SELECT COUNT(*) FROM information_schema.ROUTINES WHERE ROUTINE_SCHEMA = '$DB'")"
want_tables="$(grep -c '^CREATE TABLE' "$SQL_DIR/schema.sql")"
want_routines="$(grep -Ec '^DROP (PROCEDURE|FUNCTION) IF EXISTS' "$SQL_DIR/procedures.sql")"
verify "install created every table and routine" \
  "$tables tables and $routines routines, expected $want_tables and $want_routines" \
  [ "$tables $routines" = "$want_tables $want_routines" ]

# The desktops' account: its password, the procedures, no table.
OUT="$(login "$DESK" "$DESK_PW" -e "CALL Orvanta_SystemInfo_result('01', '', 'DEMO01')" 2>&1)"
verify "the desktops' account calls a procedure" "$OUT" \
  [ "$OUT" = "$(printf '3\t1\t1\t9')" ]
OUT="$(login "$DESK" "$DESK_PW" -e "SELECT agent_pass FROM cti_agent_list" 2>&1)"
verify "the desktops' account reads no table" "$OUT" \
  grep -q "SELECT command denied" <<<"$OUT"
OUT="$(login "$MANAGER" "$MANAGER_PW" -e "SELECT COUNT(*) FROM cti_agent_list WHERE comp_id = 'DEMO01'" 2>&1)"
verify "the administrators' account reads the rows" "$OUT" \
  [ "$OUT" = 8 ]
OUT="$(login "$DESK" "$MANAGER_PW" -e "SELECT 1" 2>&1)"
verify "the desktops' account refuses another password" "$OUT" \
  grep -q "Access denied" <<<"$OUT"

run check "${CONNECTION[@]}" "${ACCOUNTS[@]}"
expect "check of the new installation" 0 "^$DB matches"

# --- A second install changes nothing ---
before="$(snapshot)"
run install "${CONNECTION[@]}" "${ACCOUNTS[@]}" --passwords-file "$WORK/passwords" --seed
expect "install again" 0 "^nothing to do" "demo data are not loaded"
grep -Eq '^(created|added|replaced|granted|set|loaded)' <<<"$OUT" && fail "install again reported a change"
after="$(snapshot)"
verify "install again left schema, rows and rights as they were" \
  "$(diff <(echo "$before") <(echo "$after") | head -n 20)" [ "$before" = "$after" ]

# --- What upgrade adds, and check reports before ---
# Each line: what the database loses | what check says | what upgrade says.
CASES="$(cat <<'EOF'
DROP PROCEDURE Orvanta_Tel_Server_result|^missing procedure Orvanta_Tel_Server_result$|^added procedure Orvanta_Tel_Server_result$
DROP PROCEDURE Orvanta_List_Inbound_Count; CREATE DEFINER = pm62_definer PROCEDURE Orvanta_List_Inbound_Count(IN varServiceNo VARCHAR(20), IN varAdmin_id VARCHAR(20), IN varComp_id VARCHAR(20)) SELECT 0 AS cnt; GRANT EXECUTE ON PROCEDURE Orvanta_List_Inbound_Count TO pm62_desktop|^different procedure Orvanta_List_Inbound_Count$|^replaced procedure Orvanta_List_Inbound_Count
ALTER TABLE tb_ctd_phone_list DROP COLUMN dial_time|^missing column tb_ctd_phone_list.dial_time$|^added column tb_ctd_phone_list.dial_time$
ALTER TABLE cti_black_list DROP PRIMARY KEY, DROP COLUMN idx|^missing column cti_black_list.idx$|^added index cti_black_list.PRIMARY$
ALTER TABLE cti_call_log DROP INDEX ix_call_agent|^missing index cti_call_log.ix_call_agent$|^added index cti_call_log.ix_call_agent$
DROP TABLE cti_tel_server|^missing table cti_tel_server$|^created table cti_tel_server$
REVOKE SELECT ON tb_callmart_auth FROM pm62_desktop|^missing right: GRANT SELECT ON `pm62_installtest`.`tb_callmart_auth` TO `pm62_desktop`$|^granted: GRANT SELECT ON `pm62_installtest`.`tb_callmart_auth`
EOF
)"
check_lines=() upgrade_lines=()
while IFS='|' read -r change said done_line; do
  admin "$DB" -e "$change" || fail "could not apply: $change"
  check_lines+=("$said") upgrade_lines+=("$done_line")
done <<<"$CASES"
rows_before="$(row_counts)"
run check "${CONNECTION[@]}" "${ACCOUNTS[@]}"
expect "check reports what is missing or differs" 1 "${check_lines[@]}"
run upgrade "${CONNECTION[@]}"
expect "upgrade adds what is missing" 0 "${upgrade_lines[@]}"
rows_after="$(row_counts | grep -v '^cti_tel_server')"  # dropped above, created empty
verify "upgrade kept every row" "$(diff <(echo "$rows_before") <(echo "$rows_after"))" \
  [ "$rows_before" = "$rows_after" ]
run check "${CONNECTION[@]}" "${ACCOUNTS[@]}"
expect "check after upgrade" 0 "^$DB matches"
verify "the desktops' account calls the re-added procedure" "refused" \
  login "$DESK" "$DESK_PW" -e "CALL Orvanta_Tel_Server_result(1, 'DEMO01')"
run upgrade "${CONNECTION[@]}"
expect "upgrade of a complete database" 0 "^nothing to do"

# --- What is more than expected: reported, left by upgrade, taken back by install ---
admin "$DB" -e "CREATE PROCEDURE it_own() SELECT 1; GRANT SELECT ON $DB.* TO '$DESK'@'127.0.0.1'"
run check "${CONNECTION[@]}" "${ACCOUNTS[@]}"
expect "check reports extras" 1 "^extra procedure it_own$" \
  "^account '$DESK'@'127.0.0.1' holds more than its role: GRANT SELECT ON \`$DB\`\.\*"
run upgrade "${CONNECTION[@]}"
expect "upgrade leaves a routine of the site" 0 "^left as is: extra procedure it_own$" "^nothing to do"
run install "${CONNECTION[@]}" "${ACCOUNTS[@]}" --passwords-file "$WORK/passwords"
expect "install takes back the desktops' account's extra right" 0 "^set the rights of '$DESK'@'127.0.0.1'$"
OUT="$(login "$DESK" "$DESK_PW" -e "SELECT COUNT(*) FROM cti_agent_list" 2>&1)"
verify "the desktops' account holds its role only again" "$OUT" \
  grep -q "SELECT command denied" <<<"$OUT"
admin "$DB" -e "DROP PROCEDURE it_own"

# --- create-company ---
groups_before="$(admin "$DB" -e "SELECT COUNT(*) FROM cti_group_list")"
while IFS='|' read -r want regex id; do
  run create-company "${CONNECTION[@]}" --c2d 1 -- "$id"
  expect "create-company '$id'" "$want" "$regex"
done <<'EOF'
0|^created company IT01|IT01
6|exists already|IT01
6|exists already|it01
6|exists already|DEMO01
2|not a company ID|IT-01
2|not a company ID|x'y
2|not a company ID|
2|at most 20 characters|ABCDEFGHIJKLMNOPQRSTU
EOF
groups_after="$(admin "$DB" -e "SELECT COUNT(*) FROM cti_group_list")"
verify "only the new company's group was added" "$((groups_after - groups_before)) groups added" \
  [ "$((groups_after - groups_before))" -eq 1 ]
OUT="$(login "$DESK" "$DESK_PW" -e "CALL Orvanta_SystemInfo_result('01', '', 'IT01');
                                   CALL Orvanta_List_AgentGroup_result('administrators', '', 'IT01')" 2>&1)"
verify "the desktop reads the new company's settings and group" "$OUT" \
  [ "$OUT" = "$(printf '0\t0\t1\t\nadministrators\t관리자')" ]

# --- A failing run leaves no reference database behind ---
mkdir "$WORK/broken"
cp "$SQL_DIR"/{schema,procedures,seed}.sql "$WORK/broken/"
echo "CREATE TABLE broken (" >> "$WORK/broken/schema.sql"
OUT="$(AGENTDESK_DB_SQL_DIR="$WORK/broken" "$TOOL" check "${CONNECTION[@]}" 2>&1)"
STATUS=$?
expect "check with a broken schema.sql" 5 "refused a statement"
leftovers="$(admin -e "SELECT SCHEMA_NAME FROM information_schema.SCHEMATA WHERE SCHEMA_NAME LIKE 'agentdesk\\_chk%'
                       UNION ALL SELECT User FROM mysql.user WHERE User LIKE 'agentdesk\\_chk%'")"
verify "no reference database or role is left behind" "left behind: $leftovers" \
  [ -z "$leftovers" ]

[ "$FAILURES" -eq 0 ] || { echo "$FAILURES failed"; exit 1; }
echo "all passed"
