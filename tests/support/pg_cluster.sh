#!/bin/sh
# A throwaway PostgreSQL cluster for the tests: start DIR | stop DIR.
# start: initdb in DIR/data (as an unprivileged user when run as root), pg_ctl on a free port of 127.0.0.1,
# a role "tevanu" that may create databases (not a superuser, like an office's own role), and DIR/conninfo
# ("host port user password") for the tests. stop: stops the server and removes DIR.
set -eu
action=$1
dir=$2

find_tool() {
    if command -v "$1" >/dev/null 2>&1; then command -v "$1"; return; fi
    for bin in $(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -t/ -k5 -n -r); do
        if [ -x "$bin/$1" ]; then echo "$bin/$1"; return; fi
    done
    echo "pg_cluster.sh: $1 not found (install the Debian package postgresql)" >&2
    exit 1
}

as_owner() {
    if [ "$(id -u)" = 0 ]; then
        runuser -u nobody -- "$@"
    else
        "$@"
    fi
}

case "$action" in
start)
    initdb=$(find_tool initdb)
    pg_ctl=$(find_tool pg_ctl)
    psql=$(find_tool psql)
    if [ -f "$dir/conninfo" ]; then
        as_owner "$pg_ctl" -D "$dir/data" stop -m immediate >/dev/null 2>&1 || true
    fi
    rm -rf "$dir"
    mkdir -p "$dir/socket"
    [ "$(id -u)" = 0 ] && chown -R nobody "$dir"
    chmod 700 "$dir"
    [ "$(id -u)" = 0 ] && chmod 755 "$dir"
    password=$(od -An -N12 -tx1 /dev/urandom | tr -d ' \n')
    echo "$password" >"$dir/superpass"
    chmod 600 "$dir/superpass"
    [ "$(id -u)" = 0 ] && chown nobody "$dir/superpass"
    as_owner "$initdb" -D "$dir/data" -U postgres --pwfile="$dir/superpass" -E UTF8 --locale=C \
        --auth-local=trust --auth-host=scram-sha-256 >"$dir/initdb.log" 2>&1
    port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    as_owner "$pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
        -o "-p $port -c listen_addresses=127.0.0.1 -k $dir/socket -c fsync=off -c synchronous_commit=off \
-c full_page_writes=off -c max_connections=300 -c shared_buffers=64MB" start >/dev/null
    as_owner "$psql" -h "$dir/socket" -p "$port" -U postgres -d postgres -v ON_ERROR_STOP=1 -q \
        -c "CREATE ROLE tevanu LOGIN CREATEDB PASSWORD '$password'" >/dev/null
    echo "127.0.0.1 $port tevanu $password" >"$dir/conninfo"
    chmod 644 "$dir/conninfo"
    echo "PostgreSQL on 127.0.0.1:$port ($dir)"
    ;;
stop)
    pg_ctl=$(find_tool pg_ctl)
    if [ -d "$dir/data" ]; then
        as_owner "$pg_ctl" -D "$dir/data" stop -m fast >/dev/null 2>&1 || true
    fi
    rm -rf "$dir"
    ;;
*)
    echo "usage: pg_cluster.sh start|stop DIR" >&2
    exit 2
    ;;
esac
