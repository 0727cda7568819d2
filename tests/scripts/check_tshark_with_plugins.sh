#!/usr/bin/env bash
# scripts/tshark-with-plugins as root, from a checkout that only root may enter (a home folder
# of mode 700): the capture, named in each way tshark takes it, reads as it does for root.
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
echo "$failures failures"
[ "$failures" = 0 ]
