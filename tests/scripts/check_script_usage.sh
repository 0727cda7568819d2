#!/usr/bin/env bash
# Every script of scripts/ as a new user meets it: --help (and -h) prints what it does and
# starts nothing; a missing or bad argument ends it in one line with exit status 2, before it
# starts anything. Whatever a script would start (cmake, apt-get, tshark, ...) is a stand-in
# on PATH that leaves a mark.
#   check_script_usage.sh SCRIPTS_DIR
set -euo pipefail
scripts=$1
work=$(mktemp -d /tmp/its-script-usage.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
for tool in cmake ctest apt-get dpkg-query debootstrap chroot setpriv sudo npm tshark clang clang++ mergecap \
            capinfos editcap python3 node git; do
  real=$(command -v "$tool" || true)
  # The Python scripts need their interpreter: it runs, but a script it runs may not go on.
  if [ "$tool" = python3 ] && [ -n "$real" ]; then
    printf '#!/bin/sh\ncase "$1" in */scripts/*) exec "%s" "$@" ;; esac\ntouch "%s/started"\n' "$real" "$work" >"$work/bin/$tool"
  else
    printf '#!/bin/sh\ntouch "%s/started"\necho "$0 $*" >>"%s/started"\n' "$work" "$work" >"$work/bin/$tool"
  fi
  chmod +x "$work/bin/$tool"
done
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
run() {  # run SCRIPT ARGS...: its status in $status, stdout and stderr in $work
  status=0
  (cd "$work" && PATH="$work/bin:$PATH" BUILD_DIR="$work/no-build" FUZZ_BUILD_DIR="$work/no-fuzz-build" \
     timeout 60 "$@" >"$work/stdout" 2>"$work/stderr") || status=$?
}

for script in "$scripts"/*; do
  [ -f "$script" ] && [ -x "$script" ] || continue
  for help in --help -h; do
    rm -f "$work/started"
    run "$script" "$help"
    name=$(basename "$script")
    if [ "$status" = 0 ] && [ -s "$work/stdout" ] && [ ! -e "$work/started" ]; then
      echo "ok: $name $help"
    else
      fail "$name $help: exit $status, $(wc -l <"$work/stdout") lines, $(cat "$work/started" 2>/dev/null | head -2) $(head -2 "$work/stderr")"
    fi
  done
done

# script|arguments: refused in one line with exit status 2, nothing started.
while IFS='|' read -r script args; do
  eval "set -- $args"
  rm -f "$work/started"
  run "$scripts/$script" "$@"
  if [ "$status" = 2 ] && [ "$(wc -l <"$work/stderr")" = 1 ] && [ ! -e "$work/started" ]; then
    echo "ok: $script $args: $(cat "$work/stderr")"
  else
    fail "$script $args: exit $status: $(head -3 "$work/stderr") $(cat "$work/started" 2>/dev/null | head -2)"
  fi
done <<ROWS
tshark-with-plugins|/nonexistent/plugins/epan -v
plugin-folder-version|
plugin-folder-version|/nonexistent/plugins/epan
plugin-folder-version|a b
tshark-home|
tshark-home|/nonexistent/parent
tshark-home|--folder-version
fuzz-long|
fuzz-long|eth 0
fuzz-long|eth ten
fuzz-long|nosuchtarget
fuzz-smoke|now
run-tests|now
run-sample|--uninstall
install-deps|--everything
install-deps|--tests --gui
package-counts|
package-counts|/nonexistent/root
host-root|
host-root|make testing
test-hosts|--frames
test-hosts|--frames ten
test-hosts|--everything
ROWS
# run-sample --uninstall removes this build's plug-ins from the folder it installed them in,
# and nothing else there.
build=$work/build
mkdir -p "$build/plugins/epan" "$work/personal/epan"
echo "ITS_PLUGIN_DIR:PATH=$work/personal/epan" >"$build/CMakeCache.txt"
touch "$build/plugins/epan/lumo.so" "$build/plugins/epan/cam.so" "$work/personal/epan/lumo.so" \
      "$work/personal/epan/cam.so" "$work/personal/epan/other.so"
if out=$(BUILD_DIR=$build "$scripts/run-sample" --uninstall) &&
   [ "$(ls "$work/personal/epan")" = other.so ] && [ "$out" = "run-sample: removed 2 plug-ins from $work/personal/epan" ]; then
  echo "ok: run-sample --uninstall"
else
  fail "run-sample --uninstall: $out; left: $(ls "$work/personal/epan" | tr '\n' ' ')"
fi

echo "$failures failures"
[ "$failures" = 0 ]
