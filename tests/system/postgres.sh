# Sourced by tests that need a central store: a PostgreSQL 15 cluster of their own in a temporary
# folder, on a socket there only, so no namespace and nothing of the machine's reaches it.
#
#   postgres_start FOLDER   makes the cluster in FOLDER/pg, starts it (logs in FOLDER), creates the
#                           database "central" and sets POSTGRES_URL, the connection string for it;
#                           exits 77 (skipped) without postgresql-15, 1 when a step fails
#   postgres_sql SQL        runs SQL in "central" and prints the rows, columns split by "|"
#   postgres_stop           stops the server and waits for it; for the caller's exit trap

POSTGRES_BIN=/usr/lib/postgresql/15/bin
POSTGRES_PID=
POSTGRES_URL=

postgres_start() {
    [ -x "$POSTGRES_BIN/postgres" ] || { echo "SKIP: needs postgresql-15"; exit 77; }
    # PostgreSQL refuses to run as root; setpriv runs it as nobody in its own process, to be stopped by its id.
    mkdir "$1/pg"
    chown nobody:nogroup "$1/pg"
    chmod 755 "$1"
    POSTGRES_SOCKET=$1/pg
    POSTGRES_PORT=$((20000 + $$ % 20000))
    setpriv --reuid=nobody --regid=nogroup --clear-groups -- "$POSTGRES_BIN/initdb" -D "$1/pg/data" -U brellion \
        --auth=trust --no-sync -E UTF8 --locale=C >"$1/initdb.log" 2>&1 ||
        { cat "$1/initdb.log"; echo "FAIL: initdb"; exit 1; }
    setpriv --reuid=nobody --regid=nogroup --clear-groups -- "$POSTGRES_BIN/postgres" -D "$1/pg/data" \
        -k "$POSTGRES_SOCKET" -p "$POSTGRES_PORT" -c listen_addresses= >"$1/postgres.log" 2>&1 &
    POSTGRES_PID=$!
    for _ in $(seq 100); do
        "$POSTGRES_BIN/pg_isready" -q -h "$POSTGRES_SOCKET" -p "$POSTGRES_PORT" && break
        sleep 0.1
    done
    "$POSTGRES_BIN/psql" -q -h "$POSTGRES_SOCKET" -p "$POSTGRES_PORT" -U brellion -d postgres \
        -c "CREATE DATABASE central" || { cat "$1/postgres.log"; echo "FAIL: creating the database"; exit 1; }
    POSTGRES_URL="host=$POSTGRES_SOCKET port=$POSTGRES_PORT user=brellion dbname=central"
}

postgres_sql() {
    "$POSTGRES_BIN/psql" -At -h "$POSTGRES_SOCKET" -p "$POSTGRES_PORT" -U brellion -d central -c "$1" 2>/dev/null
}

postgres_stop() {
    [ -n "$POSTGRES_PID" ] || return 0
    kill -INT "$POSTGRES_PID" 2>/dev/null
    wait "$POSTGRES_PID" 2>/dev/null || true
    POSTGRES_PID=
}
