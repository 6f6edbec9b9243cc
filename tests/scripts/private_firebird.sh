# A Firebird server of a test's own, to stop, freeze and break without
# touching the one everybody shares: its own root folder (configuration
# with another port, its own lock folder, its own security database made
# from Firebird's security.sql, plugins and messages linked from the
# package), started as the package's server binary. Sourced after lib.sh.
#
#   private_firebird_setup          makes the instance in $scratch/fb (once)
#   private_firebird_start [ENV..]  starts it (ENV: VAR=value for its environment)
#   private_firebird_kill           ends it with SIGKILL, and waits for it
#   private_firebird_pid            its process, when it runs
# After setup: $pfb_port, $pfb_lock, $pfb_root, $pfb_database (a database
# path of that server, as "localhost/PORT:FILE"), $pfb_password.

pfb_root="$scratch/fb/root"
pfb_lock="$scratch/fb/lock"
pfb_password=private-quill
pfb_pid=""

# A port on 127.0.0.1 that nothing listens on.
free_port() {
  local port
  for _ in $(seq 1 100); do
    port=$(shuf -i 20000-60999 -n 1)
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
      printf '%s\n' "$port"
      return 0
    fi
  done
  return 1
}

private_firebird_setup() {
  local package=/usr/lib/x86_64-linux-gnu/firebird/3.0 entry
  [ -d "$package" ] || package=$(dirname "$(readlink -f /usr/lib/*/firebird/3.0/firebird.msg)")
  mkdir -p "$pfb_root" "$pfb_lock" "$scratch/fb/data"
  for entry in firebird.msg intl plugins lib UDF plugins.conf fbtrace.conf; do
    ln -s "$package/$entry" "$pfb_root/$entry"
  done
  pfb_port=$(free_port)
  cat >"$pfb_root/firebird.conf" <<CONF
RemoteServicePort = $pfb_port
RemoteBindAddress = 127.0.0.1
UdfAccess = None
SecurityDatabase = $scratch/fb/security3.fdb
CONF
  cat >"$pfb_root/databases.conf" <<CONF
security.db = $scratch/fb/security3.fdb
{
	RemoteAccess = false
}
CONF
  chown -R firebird:firebird "$scratch/fb"
  # The security database, through the instance's own embedded engine.
  {
    printf "CREATE DATABASE '%s';\n" "$scratch/fb/security3.fdb"
    sed -n '/^CREATE DOMAIN/,$p' /usr/share/firebird/3.0/security.sql
  } | FIREBIRD="$pfb_root" FIREBIRD_LOCK="$pfb_lock" ISC_USER=SYSDBA timeout 60 isql-fb -q -b >/dev/null || return 1
  printf "CREATE OR ALTER USER SYSDBA PASSWORD '%s' USING PLUGIN Srp;\nCOMMIT;\n" "$pfb_password" |
    FIREBIRD="$pfb_root" FIREBIRD_LOCK="$pfb_lock" ISC_USER=SYSDBA timeout 60 isql-fb -q -b "$scratch/fb/security3.fdb" >/dev/null || return 1
  chown -R firebird:firebird "$scratch/fb"
  pfb_database="localhost/$pfb_port:$scratch/fb/data/biblioteca.fdb"
}

# private_firebird_start [VAR=value...]: starts the server as the user
# firebird and waits until it listens (20 seconds at most).
private_firebird_start() {
  # setpriv becomes the server (no process of root stays beside it, as
  # runuser's would, to stop with it and keep it unreaped once killed).
  setsid env "$@" FIREBIRD="$pfb_root" FIREBIRD_LOCK="$pfb_lock" \
    setpriv --reuid=firebird --regid=firebird --init-groups /usr/sbin/firebird \
    >"$scratch/fb/server.log" 2>&1 </dev/null &
  pfb_job=$!
  pfb_pid=""
  # Up to a minute: on a loaded machine a start has taken more than the
  # 20 seconds once allowed.
  for _ in $(seq 1 600); do
    pfb_pid=$(private_firebird_pid)
    if [ -n "$pfb_pid" ] && (exec 3<>"/dev/tcp/127.0.0.1/$pfb_port") 2>/dev/null; then
      return 0
    fi
    sleep 0.1
  done
  return 1
}

# The private server's process: the firebird process whose lock folder is ours.
private_firebird_pid() {
  local pid
  for pid in $(pgrep -x firebird); do
    if tr '\0' '\n' 2>/dev/null <"/proc/$pid/environ" | grep -qx "FIREBIRD_LOCK=$pfb_lock"; then
      printf '%s\n' "$pid"
      return 0
    fi
  done
}

private_firebird_kill() {
  local pid
  pid=$(private_firebird_pid)
  [ -n "$pid" ] || return 0
  kill -CONT "$pid" 2>/dev/null
  kill -KILL "$pid" 2>/dev/null
  # Reaped here, quietly (the shell would say "Killed").
  [ -z "${pfb_job:-}" ] || wait "$pfb_job" 2>/dev/null
  for _ in $(seq 1 100); do
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.1
  done
}
