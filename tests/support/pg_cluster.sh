#!/bin/sh
# A throwaway PostgreSQL cluster for the tests: start DIR | stop DIR.
# start: initdb in a new folder under /tmp (as the unprivileged user "nobody" when run as root, so the cluster's
# folder must not sit below a folder only root may enter), pg_ctl on a free port of 127.0.0.1, a role "tevanu" that
# may create databases (not a superuser, like an office's own role); DIR/conninfo ("host port user password") for
# the tests and DIR/cluster naming the cluster's folder. stop: stops the server and removes both folders.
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

stop_cluster() {
    if [ -f "$dir/cluster" ]; then
        cluster=$(cat "$dir/cluster")
        if [ -d "$cluster/data" ]; then
            as_owner "$pg_ctl" -D "$cluster/data" stop -m fast >/dev/null 2>&1 || true
        fi
        case "$cluster" in /tmp/tevanu-pg.*) rm -rf "$cluster" ;; esac
    fi
    rm -rf "$dir"
}

cd /tmp
case "$action" in
start)
    initdb=$(find_tool initdb)
    pg_ctl=$(find_tool pg_ctl)
    psql=$(find_tool psql)
    stop_cluster
    mkdir -p "$dir"
    cluster=$(mktemp -d /tmp/tevanu-pg.XXXXXX)
    echo "$cluster" >"$dir/cluster"
    mkdir "$cluster/socket"
    password=$(od -An -N12 -tx1 /dev/urandom | tr -d ' \n')
    superpass=$(od -An -N12 -tx1 /dev/urandom | tr -d ' \n')
    echo "$superpass" >"$cluster/superpass"
    chmod 600 "$cluster/superpass"
    if [ "$(id -u)" = 0 ]; then chown -R nobody "$cluster"; fi
    if ! as_owner "$initdb" -D "$cluster/data" -U postgres --pwfile="$cluster/superpass" -E UTF8 --locale=C \
        --auth-local=trust --auth-host=scram-sha-256 >"$dir/initdb.log" 2>&1; then
        cat "$dir/initdb.log" >&2
        exit 1
    fi
    # Tests need no durability; TEVANU_PG_DURABLE=1 keeps the server's defaults (for benchmarks).
    durability="-c fsync=off -c synchronous_commit=off -c full_page_writes=off"
    if [ "${TEVANU_PG_DURABLE:-}" = 1 ]; then durability=""; fi
    port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    if ! as_owner "$pg_ctl" -D "$cluster/data" -l "$cluster/server.log" -w -t 60 \
        -o "-p $port -c listen_addresses=127.0.0.1 -k $cluster/socket $durability \
-c max_connections=300 -c shared_buffers=64MB" start >/dev/null; then
        cat "$cluster/server.log" >&2
        exit 1
    fi
    as_owner "$psql" -h "$cluster/socket" -p "$port" -U postgres -d postgres -v ON_ERROR_STOP=1 -q \
        -c "CREATE ROLE tevanu LOGIN CREATEDB PASSWORD '$password'" >/dev/null
    echo "127.0.0.1 $port tevanu $password" >"$dir/conninfo"
    chmod 600 "$dir/conninfo"
    echo "PostgreSQL on 127.0.0.1:$port ($cluster)"
    ;;
stop)
    pg_ctl=$(find_tool pg_ctl)
    stop_cluster
    ;;
*)
    echo "usage: pg_cluster.sh start|stop DIR" >&2
    exit 2
    ;;
esac
