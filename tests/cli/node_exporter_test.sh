#!/usr/bin/env bash
# The metrics file as its consumer reads it: Debian's node exporter with only its textfile
# collector, on a free port of 127.0.0.1, scraped over HTTP while rq561-cli logs two sensors.
# Exits 77 (skipped) when the exporter is not installed.
set -euo pipefail
cli=$1
exporter=$(command -v prometheus-node-exporter || true)
[ -x /usr/bin/prometheus-node-exporter ] && exporter=/usr/bin/prometheus-node-exporter
if [ -z "$exporter" ]; then
    echo "prometheus-node-exporter is not installed: skipped"
    exit 77
fi

dir=$(mktemp -d)
exporter_pid=
logger_pid=
cleanup() {
    [ -n "$logger_pid" ] && kill "$logger_pid" 2>/dev/null || true
    [ -n "$exporter_pid" ] && kill "$exporter_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$dir"
}
trap cleanup EXIT

free_port() {
    python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# Scrapes until `pattern` shows up, for at most 10 s.
scrape_for() {
    local pattern=$1
    for _ in $(seq 100); do
        if curl -sf --max-time 2 "http://127.0.0.1:$port/metrics" >"$dir/scrape" 2>/dev/null &&
            grep -qF -- "$pattern" "$dir/scrape"; then
            return 0
        fi
        sleep 0.1
    done
    echo "FAIL: not seen within 10 s: $pattern"
    [ -f "$dir/scrape" ] && grep -E '^(rq561_|node_textfile)' "$dir/scrape" || true
    return 1
}

for attempt in 1 2 3; do
    port=$(free_port)
    "$exporter" --web.listen-address="127.0.0.1:$port" --collector.disable-defaults \
        --collector.textfile --collector.textfile.directory="$dir/textfile" \
        >"$dir/exporter.log" 2>&1 &
    exporter_pid=$!
    mkdir -p "$dir/textfile"
    up=no
    for _ in $(seq 50); do
        if curl -sf --max-time 2 "http://127.0.0.1:$port/metrics" >/dev/null 2>&1; then up=yes; break; fi
        kill -0 "$exporter_pid" 2>/dev/null || break
        sleep 0.1
    done
    [ "$up" = yes ] && break
    kill "$exporter_pid" 2>/dev/null || true
    wait "$exporter_pid" 2>/dev/null || true
    exporter_pid=
done
if [ -z "$exporter_pid" ]; then
    echo "FAIL: the exporter did not come up"
    cat "$dir/exporter.log"
    exit 1
fi

# A running logger: the gauges appear, and the exporter finds nothing wrong with the file.
RQ561_BOARD=sim RQ561_SIM=temp=21.5,tos=30,thyst=25,config=0x10 \
    "$cli" log --address 0x48,0x49 --interval 50ms --metrics "$dir/textfile/rq561.prom" >/dev/null 2>&1 &
logger_pid=$!
scrape_for 'rq561_temperature_celsius{address="0x48",device="rq561"} 21.5'
scrape_for 'rq561_temperature_celsius{address="0x49",device="lm75"} 21.5'
scrape_for 'rq561_tos_celsius{address="0x48",device="rq561"} 30'
scrape_for 'rq561_os_output{address="0x49",device="lm75"} 0'
scrape_for 'rq561_up 1'
scrape_for 'rq561_last_sample_timestamp_seconds '
scrape_for 'node_textfile_scrape_error 0'

# Two loggers, one folder: labels of their own keep their series apart, values escaped.
RQ561_BOARD=sim RQ561_SIM=temp=40 "$cli" log --interval 50ms --metrics "$dir/textfile/two.prom" \
    --label board=chamber2 --label 'note=say "hi" \ bye' >/dev/null 2>&1 &
second_pid=$!
scrape_for 'rq561_temperature_celsius{address="0x48",board="chamber2",device="rq561",note="say \"hi\" \\ bye"} 40'
scrape_for 'rq561_temperature_celsius{address="0x48",device="rq561"} 21.5'
scrape_for 'rq561_up{board="chamber2",note="say \"hi\" \\ bye"} 1'
scrape_for 'node_textfile_scrape_error 0'
kill -TERM "$second_pid"
wait "$second_pid" || true
rm -f "$dir/textfile/two.prom"
kill -INT "$logger_pid"
wait "$logger_pid"
logger_pid=

# A board that fails mid-run leaves rq561_up 0 beside the last values.
RQ561_BOARD=sim RQ561_SIM=temp=22,fail_after=15 \
    "$cli" log --interval 20ms --metrics "$dir/textfile/rq561.prom" >/dev/null 2>&1 || true
scrape_for 'rq561_up 0'
scrape_for 'rq561_temperature_celsius{address="0x48",device="rq561"} 22'
scrape_for 'node_textfile_scrape_error 0'

# A new value replaces the old one; the temporary files never linger in the folder.
RQ561_BOARD=sim RQ561_SIM=temp=35,tos=30,thyst=25 \
    "$cli" log --count 3 --interval 50ms --metrics "$dir/textfile/rq561.prom" >/dev/null 2>&1
scrape_for 'rq561_temperature_celsius{address="0x48",device="rq561"} 35'
scrape_for 'rq561_os_output{address="0x48",device="rq561"} 1'
leftovers=$(find "$dir/textfile" -type f ! -name rq561.prom | wc -l)
if [ "$leftovers" -ne 0 ]; then
    echo "FAIL: files left beside the metrics file"
    ls -la "$dir/textfile"
    exit 1
fi
echo "node exporter on 127.0.0.1:$port served the gauges"
