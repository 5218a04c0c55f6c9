#!/bin/sh
# A real Prometheus, started here on loopback, scrapes the collector's /metrics with a token and
# answers a query for brellion_devices and for an alert channel's backlog.
# Usage: web_prometheus_test.sh BRELLION MAKEHISTORY
set -eu
program=$(realpath "$1")
here=$(dirname "$(realpath "$0")")
makehistory=$(realpath "$2")
command -v prometheus >/dev/null || { echo "SKIP: needs prometheus"; exit 77; }
command -v curl >/dev/null || { echo "SKIP: needs curl"; exit 77; }

. "$here/webcollector.sh"
show_more() { echo "--- prometheus:"; tail -n 20 "$work/prom.log" 2>/dev/null || true; }
# An alert channel to a port where nothing listens: its metrics name it by its number alone.
web_configure 18181 '[alerts]' '1\url=json://127.0.0.1:9/private-hook'
mkdir -p "$work/tsdb"
"$makehistory" data.qtx 1 02-00-5e-00-00-01 198.51.100.1 02-00-5e-00-00-02 198.51.100.2 02-00-5e-00-00-03 198.51.100.3
"$program" --folder . --web-token prometheus >"$work/token" || fail "--web-token failed"
chmod 600 "$work/token"
"$program" --headless 2>"$work/app.log" &
app=$!

cat >"$work/prometheus.yml" <<CONFIG
global:
  scrape_interval: 1s
scrape_configs:
  - job_name: brellion
    authorization:
      credentials_file: $work/token
    static_configs:
      - targets: ['127.0.0.1:$port']
CONFIG
prometheus --config.file="$work/prometheus.yml" --storage.tsdb.path="$work/tsdb" \
    --web.listen-address=127.0.0.1:19090 >"$work/prom.log" 2>&1 &
others=$!
answer=
for _ in $(seq 120); do
    answer=$(curl -s 'http://127.0.0.1:19090/api/v1/query?query=sum(brellion_devices)' || true)
    printf '%s' "$answer" | grep -q '"value":\[[0-9.]*,"3"\]' && break
    sleep 0.5
done
printf '%s' "$answer" | grep -q '"value":\[[0-9.]*,"3"\]' || fail "Prometheus answered: $answer"
up=$(curl -s -G --data-urlencode 'query=up{job="brellion"}' http://127.0.0.1:19090/api/v1/query)
printf '%s' "$up" | grep -q '"value":\[[0-9.]*,"1"\]' || fail "the scrape is not up: $up"
echo "ok: Prometheus scraped the collector and counts its 3 devices"
alerts=$(curl -s -G --data-urlencode 'query=brellion_alert_backlog_events' http://127.0.0.1:19090/api/v1/query)
printf '%s' "$alerts" | grep -q '"channel":"1"' || fail "no alert backlog of channel 1: $alerts"
! printf '%s' "$alerts" | grep -q 'private-hook' || fail "the channel's URL is in its labels: $alerts"
echo "ok: the alert channel's backlog, by its number"
