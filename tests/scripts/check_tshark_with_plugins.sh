#!/usr/bin/env bash
# scripts/tshark-with-plugins as root, from a checkout that only root may enter (a home folder
# of mode 700): the capture, named in each way tshark takes it, reads as it does for root; the
# files tshark writes land where they are named, relative paths from the caller's folder, and
# belong to the caller, or the path is refused before tshark starts; usage and help.
#   check_tshark_with_plugins.sh SCRIPT PLUGIN_DIR SAMPLE_CAPTURE
set -euo pipefail
script=$1
plugins=$2
sample=$3
if [ "$(id -u)" != 0 ]; then
  echo "skipped: the copy into a private HOME is made as root only"
  exit 77
fi

work=$(mktemp -d /tmp/its-twp.XXXXXX)
trap 'rm -rf "$work"' EXIT
chmod 700 "$work"
mkdir "$work/checkout"
cp "$sample" "$work/checkout/its sample.pcap"
expected=$(tshark -r "$sample" -T fields -e frame.number 2>/dev/null)

failures=0
while IFS='|' read -r what args; do
  eval "set -- $args"
  if out=$(cd "$work/checkout" && "$script" "$plugins" "$@" -T fields -e frame.number 2>"$work/stderr") &&
     [ "$out" = "$expected" ] && [ ! -s "$work/stderr" ]; then
    echo "ok: $what"
  else
    echo "FAIL: $what: $(head -3 "$work/stderr")"
    failures=$((failures + 1))
  fi
done <<ROWS
relative path|-r 'its sample.pcap'
absolute path|-r '$work/checkout/its sample.pcap'
after options without a value|-n -2 -r 'its sample.pcap'
last of a cluster|-nr 'its sample.pcap'
in the cluster|'-r$work/checkout/its sample.pcap'
after an option with a value|-Y frame -r 'its sample.pcap'
ROWS
if [ ! -f "$work/checkout/its sample.pcap" ]; then echo "FAIL: the capture is gone"; failures=$((failures + 1)); fi

count=$(echo "$expected" | wc -l)
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
packets() { capinfos -c -M "$1" 2>/dev/null | sed -n 's/^Number of packets: *//p'; }
# written FILE: the file is there, the caller's, and holds the capture (a page: its tracks).
written() {
  local file=$work/checkout/$1
  [ -f "$file" ] || { echo "$1 missing"; return; }
  [ "$(stat -c %u "$file")" = "$(id -u)" ] || echo "$1 belongs to $(stat -c %U "$file")"
  case "$1" in
    *.html) grep -q 'id="its-tracks"' "$file" || echo "$1 is no map page" ;;
    *.pcap*) [ "$(packets "$file")" = "$count" ] || echo "$1 holds $(packets "$file") packets, not $count" ;;
  esac
}
mkdir "$work/checkout/sub"
# what|arguments|the files written (:-separated)
while IFS='|' read -r what args files; do
  eval "set -- $args"
  if (cd "$work/checkout" && "$script" "$plugins" -r 'its sample.pcap' -q "$@" >"$work/stdout" 2>"$work/stderr"); then
    problems=
    IFS=: read -ra names <<<"$files"
    for file in "${names[@]}"; do problems+=$(written "$file"); done
    if [ -s "$work/stderr" ] || [ -s "$work/stdout" ]; then problems+=" output: $(head -c 300 "$work/stderr" "$work/stdout")"; fi
    if [ -z "$problems" ]; then echo "ok: writes $what"; else fail "writes $what: $problems"; fi
  else
    fail "writes $what: exit $?: $(head -3 "$work/stderr")"
  fi
  IFS=: read -ra names <<<"$files"
  (cd "$work/checkout" && rm -f -- "${names[@]}")
done <<ROWS
-w, relative|-w out.pcap|out.pcap
-w, last of a cluster|-nw out.pcap|out.pcap
-w, in the cluster|-wout.pcapng|out.pcapng
-w, into a folder below|-w sub/out.pcap|sub/out.pcap
-w, absolute|-w '$work/checkout/sub/absolute.pcap'|sub/absolute.pcap
-w with a space in the name|-w 'its copy.pcap'|its copy.pcap
the map page|-z lumo.map,page.html|page.html
the map page with a filter, and -w|-z lumo.map,sub/page.html,cam -w out.pcap|sub/page.html:out.pcap
the log file|--log-file=run.log|run.log
the log file, its path apart|--log-file run.log|run.log
ROWS

# -w - is standard output.
if (cd "$work/checkout" && "$script" "$plugins" -r 'its sample.pcap' -w - >"$work/stdout.pcap" 2>"$work/stderr") &&
   [ "$(packets "$work/stdout.pcap")" = "$count" ]; then
  echo "ok: -w - writes to standard output"
else
  fail "-w - writes to standard output: $(head -3 "$work/stderr")"
fi

# Ctrl-C stops tshark reading a capture that does not end; what it wrote is still delivered.
set -m   # the reader in a process group of its own, which Ctrl-C reaches as a whole
(cat "$sample"; sleep 60) | (cd "$work/checkout" && exec "$script" "$plugins" -r - -q -w interrupted.pcap) \
  2>"$work/stderr" &
reader=$!
set +m
for _ in $(seq 100); do   # until tshark has opened its output
  [ -n "$(find /tmp -maxdepth 4 -path '/tmp/its-tshark-home.*/output/*/interrupted.pcap' 2>/dev/null)" ] && break
  sleep 0.2
done
sleep 1
group=$(ps -o pgid= "$reader" | tr -d ' ' || true)
[ -z "$group" ] || kill -INT -- "-$group" 2>/dev/null || true
wait "$reader" || true
[ -z "$group" ] || pkill -KILL -g "$group" 2>/dev/null || true   # the capture's writer, if it is left
problems=$(written interrupted.pcap)
if [ -z "$problems" ]; then echo "ok: Ctrl-C delivers what tshark wrote"; else fail "Ctrl-C delivers what tshark wrote: $problems"; fi
rm -f "$work/checkout/interrupted.pcap"

# Refused in one line, exit 2, before tshark starts: nothing written.
while IFS='|' read -r what args; do
  eval "set -- $args"
  status=0
  (cd "$work/checkout" && "$script" "$plugins" -r 'its sample.pcap' -q "$@" >"$work/stdout" 2>"$work/stderr") || status=$?
  if [ "$status" = 2 ] && [ "$(wc -l <"$work/stderr")" = 1 ] && grep -q '^tshark-with-plugins: ' "$work/stderr" &&
     [ -z "$(find "$work/checkout" -newer "$work/stdout" -type f)" ]; then
    echo "ok: refuses $what"
  else
    fail "refuses $what: exit $status: $(head -3 "$work/stderr")"
  fi
done <<ROWS
-w into a folder that is not there|-w nothere/out.pcap
-w naming a folder|-w sub
the map page in a folder that is not there|-z lumo.map,nothere/page.html
ROWS

# Usage: no argument is a mistake, help is asked for; neither starts tshark.
mkdir "$work/bin"
printf '#!/bin/sh\ntouch "%s/tshark-ran"\n' "$work" >"$work/bin/tshark"
chmod +x "$work/bin/tshark"
while IFS='|' read -r what args want_status stream; do
  eval "set -- $args"
  status=0
  PATH="$work/bin:$PATH" "$script" "$@" >"$work/stdout" 2>"$work/stderr" || status=$?
  case "$stream" in
    stdout) said() { grep -q '^usage: ' "$work/stdout"; } ;;
    stderr-line) said() { [ "$(wc -l <"$work/stderr")" = 1 ] && grep -q 'PLUGIN_DIR' "$work/stderr"; } ;;
  esac
  if [ "$status" = "$want_status" ] && said && [ ! -e "$work/tshark-ran" ]; then
    echo "ok: $what"
  else
    fail "$what: exit $status: $(head -3 "$work/stderr")"
  fi
  rm -f "$work/tshark-ran"
done <<ROWS
no argument||2|stderr-line
--help|--help|0|stdout
-h|-h|0|stdout
ROWS
echo "$failures failures"
[ "$failures" = 0 ]
