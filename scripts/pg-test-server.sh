#!/usr/bin/env bash
# A private PostgreSQL 15 server for the tests and benchmarks, in a folder of
# its own; the package's own cluster is never touched.
#
#   scripts/pg-test-server.sh start DIR [PORT CERT KEY]
#       makes a cluster in DIR (scram passwords), starts it and prints libpq
#       parameters for its superuser "postgres". Without PORT the server
#       listens only on its socket in DIR; with PORT, CERT and KEY it also
#       takes TLS connections on 127.0.0.1:PORT.
#   scripts/pg-test-server.sh stop DIR
#       stops the server by its PID and removes DIR.
#   scripts/pg-test-server.sh pause DIR / resume DIR
#       shuts the server down, keeping DIR, and starts it again as it was:
#       a server that goes away and comes back.
#
# The server refuses to run as root: under root DIR is given to "postgres"
# and the server runs through runuser.
set -euo pipefail
bin=/usr/lib/postgresql/15/bin
command=$1
dir=$2
as_pg=()
[ "$(id -u)" -eq 0 ] && as_pg=(runuser -u postgres --)

start() {
  local port=5432 listen="''" tls=""
  mkdir -p "$dir"
  local password
  password=$(od -An -N24 -tx1 /dev/urandom | tr -d ' \n')
  # initdb reads the password from a file postgres can read (not a pipe).
  printf '%s\n' "$password" >"$dir/pw"
  if [ $# -ge 3 ]; then
    port=$1
    listen="'127.0.0.1'"
    cp "$2" "$dir/server.crt"
    cp "$3" "$dir/server.key"
    chmod 600 "$dir/server.key"
    tls="-c ssl=on -c ssl_cert_file='$dir/server.crt' -c ssl_key_file='$dir/server.key'"
  fi
  chmod 600 "$dir/pw"
  [ "$(id -u)" -eq 0 ] && chown -R postgres: "$dir"
  # Others may reach the socket (the test desktop runs the tests as an
  # ordinary user) but not list the folder; the password guards the server.
  chmod 711 "$dir"
  # A throw-away cluster: nothing is flushed to disk for safety.
  "${as_pg[@]}" "$bin/initdb" -D "$dir/data" -U postgres -A scram-sha-256 --pwfile="$dir/pw" \
    -E UTF8 --locale=C.UTF-8 --no-sync >"$dir/initdb.log" 2>&1
  printf '%s\n' "-c listen_addresses=$listen -c port=$port -c unix_socket_directories='$dir' -c fsync=off $tls" \
    >"$dir/options"
  resume
  echo "host=$dir port=$port user=postgres password=$password dbname=postgres"
}

resume() {
  "${as_pg[@]}" "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
    -o "$(cat "$dir/options")" start >/dev/null
}

pause() {
  "${as_pg[@]}" "$bin/pg_ctl" -D "$dir/data" -m fast -w -t 60 stop >/dev/null
}

stop() {
  [ -f "$dir/data/postmaster.pid" ] || { rm -rf "$dir"; return 0; }
  local pid
  pid=$(head -n 1 "$dir/data/postmaster.pid")
  # Immediate shutdown: the cluster is thrown away, nothing needs keeping.
  kill -QUIT "$pid" 2>/dev/null || true
  for _ in $(seq 600); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  rm -rf "$dir"
}

case $command in
  start) shift 2; start "$@" ;;
  stop) stop ;;
  pause) pause ;;
  resume) resume ;;
  *) echo "usage: $0 start|stop|pause|resume DIR [PORT CERT KEY]" >&2; exit 2 ;;
esac
