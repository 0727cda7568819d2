#!/usr/bin/env bash
# Makes the packages of a built tree with cpack and checks them the way a user meets them:
#   check_package.sh BUILD_DIR SAMPLE_CAPTURE README
#
# Each .deb is installed with dpkg -i and removed with dpkg -r in a throwaway root: its
# dpkg database is a copy of the host's, so the dependencies are checked against what is
# really installed, and the host's own plug-ins are linked into its plug-in folder, so
# tshark (pointed at that folder with WIRESHARK_PLUGIN_DIR) sees what it would see after
# a real install. The system plug-in folder is never written, so the other tests, which
# load the plug-ins from a personal folder, can run beside this one. Each tarball is
# unpacked by the user into an empty personal plug-in folder. tshark runs as an ordinary
# user (nobody when run as root) with an empty HOME. Every decode of the sample capture
# must equal the decode with the freshly built plug-ins of the same package. The tarballs are
# unpacked and removed with the README's own lines.
set -euo pipefail
build=$(cd "$1" && pwd)
sample=$2
readme=$3
manifest=$build/packaging/manifest
tshark_home=$(cd "$(dirname "$0")/../../scripts" && pwd)/tshark-home

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

dpkg_cmd=(dpkg)
user_cmd=()
if [ "$(id -u)" = 0 ]; then
  user_cmd=(setpriv --reuid=65534 --regid=65534 --clear-groups --)
elif command -v fakeroot >/dev/null; then
  # dpkg looks for ldconfig and start-stop-daemon on the PATH, which has no sbin folders for
  # an ordinary user.
  dpkg_cmd=(env "PATH=$PATH:/usr/local/sbin:/usr/sbin:/sbin" fakeroot dpkg --force-not-root)
else
  echo "skipped: dpkg -i into a throwaway root needs root or fakeroot"
  exit 77
fi

work=$(mktemp -d /tmp/its-package.XXXXXX)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
cp "$sample" "$work/sample.pcap"
chmod 644 "$work/sample.pcap"

# ---------------------------------------------------------------- manifest

folder=$(awk '$1 == "folder" {print $2}' "$manifest")
depends=$(awk '$1 == "depends" {$1 = ""; sub(/^ /, ""); print}' "$manifest")
series=$(basename "$folder")
plugins_of() { awk -v k="$1" '$1 == "plugin" && $2 == k {print $3}' "$manifest"; }
version_of() { awk -v p="$1" '$1 == "plugin" && $3 == p {print $4}' "$manifest"; }
all_plugins=$(awk '$1 == "plugin" {print $3}' "$manifest")
conflicts_of() { awk -v k="$1" '$1 == "conflicts" && $2 == k {print $3}' "$manifest"; }

# ---------------------------------------------------------------- tshark as a user

# tshark_as_user HOME GLOBAL_PLUGIN_BASE_OR_EMPTY ARGS...: stdout to stdout, stderr to $work/stderr.
tshark_as_user() {
  local home=$1 global=$2
  shift 2
  local env_args=(env -u WIRESHARK_PLUGIN_DIR -u WIRESHARK_CONFIG_DIR HOME="$home"
                  XDG_CONFIG_HOME="$home/.config" WIRESHARK_ABORT_ON_DISSECTOR_BUG=1)
  [ -n "$global" ] && env_args+=(WIRESHARK_PLUGIN_DIR="$global")
  (cd "$home" && "${user_cmd[@]}" "${env_args[@]}" tshark "$@" 2>"$work/stderr")
}

# decode HOME GLOBAL OUT: the sample's full tree and protocol stacks, into OUT.
decode() {
  if ! tshark_as_user "$1" "$2" -r "$work/sample.pcap" -V >"$3"; then
    fail "tshark -r failed: $(cat "$work/stderr")"
  fi
  if [ -s "$work/stderr" ]; then fail "tshark wrote to stderr: $(cat "$work/stderr")"; fi
  tshark_as_user "$1" "$2" -r "$work/sample.pcap" -T fields -e frame.protocols >"$3.protocols" || true
}

# check_plugins HOME GLOBAL KEY DIR: tshark -G plugins lists the package's plug-ins once,
# with their versions, from DIR, and no other plug-in of the suite.
check_plugins() {
  local home=$1 global=$2 key=$3 dir=$4 listing p line
  # Columns: name (padded), version, type, path.
  listing=$(tshark_as_user "$home" "$global" -G plugins) || fail "tshark -G plugins failed"
  for p in $(plugins_of "$key"); do
    line=$(printf '%s\n' "$listing" | awk -F'\t' -v n="$p.so" '{sub(/ +$/, "", $1)} $1 == n {print $2 " " $3 " " $4}')
    if [ "$line" = "$(version_of "$p") dissector $dir/$p.so" ]; then
      pass "$key: tshark -G plugins lists $p $(version_of "$p") from $dir"
    else
      fail "$key: tshark -G plugins shows for $p: '${line:-nothing}'"
    fi
  done
  for p in $all_plugins; do
    if ! plugins_of "$key" | grep -qx "$p" && printf '%s\n' "$listing" | grep -q "^$p\.so"; then
      fail "$key: tshark also loads $p"
    fi
  done
}

# The decode of the sample with the freshly built plug-ins of one package.
reference_for() {
  local key=$1 home
  home=$("$tshark_home" --folder-version "$series" "$work" "$build/plugins/epan" $(plugins_of "$key"))
  decode "$home" "" "$work/reference.$key"
  if [ "$key" = main ] && ! grep -q ':lumo' "$work/reference.$key.protocols"; then
    fail "main: the sample does not reach the plug-ins"
  fi
}

same_decode() {
  if cmp -s "$work/reference.$1" "$2" && cmp -s "$work/reference.$1.protocols" "$2.protocols"; then
    pass "$1: $3 decodes the sample as the built plug-ins do"
  else
    fail "$1: $3 decodes the sample differently:"
    diff "$work/reference.$1" "$2" | head -20
  fi
}

# ---------------------------------------------------------------- build the packages

if ! cpack --config "$build/CPackConfig.cmake" -B "$work/packages" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  echo "FAIL: cpack"
  exit 1
fi

# ---------------------------------------------------------------- Debian packages

# A throwaway root: a copy of the host's dpkg database and the host's own plug-ins.
new_root() {
  local root=$1
  mkdir -p "$root/admin" "$root/tree"
  tar -C /var/lib/dpkg --anchored --exclude=./lock --exclude=./lock-frontend \
    --exclude=./triggers/Lock -cf - . | tar -C "$root/admin" -xf -
  local f
  for f in "$folder"/*/*.so; do
    [ -e "$f" ] || continue
    mkdir -p "$root/tree$(dirname "$f")"
    ln -s "$f" "$root/tree$f"
  done
  chmod -R a+rX "$root/tree"
  (cd "$root/tree" && find . ! -type d | sort) >"$root/host-files"
}
in_root() { "${dpkg_cmd[@]}" --admindir="$1/admin" --instdir="$1/tree" "${@:2}"; }
installed() { dpkg-query --admindir="$1/admin" -W -f='${Status}' "$2" 2>/dev/null | grep -q 'install ok installed'; }

# stand_in NAME: a package of that name that declares nothing and holds one document.
stand_in() {
  local dir=$work/stand-in/$1
  if [ ! -f "$dir.deb" ]; then
    mkdir -p "$dir/DEBIAN" "$dir/usr/share/doc/$1"
    echo "stand-in" >"$dir/usr/share/doc/$1/README"
    printf 'Package: %s\nVersion: 0.0.1\nArchitecture: all\nMaintainer: tests\nDescription: stand-in\n' "$1" \
      >"$dir/DEBIAN/control"
    dpkg-deb --root-owner-group -b "$dir" "$dir.deb" >/dev/null
  fi
  echo "$dir.deb"
}

while read -r _ key file name; do
  deb=$work/packages/$file
  if [ ! -f "$deb" ]; then
    fail "$key: cpack made no $file"
    continue
  fi
  reference_for "$key"

  if dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed 's/^ *//' | grep -qxF "$depends"; then
    pass "$key: $name depends on $depends"
  else
    fail "$key: $name does not depend on $depends: $(dpkg-deb -f "$deb" Depends)"
  fi

  expected=$( (for p in $(plugins_of "$key"); do echo ".$folder/epan/$p.so"; done
               echo "./usr/share/doc/$name/README.md"; echo "./usr/share/doc/$name/copyright") | sort)
  listing=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/')
  if [ "$(printf '%s\n' "$listing" | awk '{print $6}' | sort)" = "$expected" ]; then
    pass "$key: $name holds the plug-ins and the documents"
  else
    fail "$key: $name holds: $(printf '%s\n' "$listing" | awk '{print $6}' | tr '\n' ' ')"
  fi
  if printf '%s\n' "$listing" | awk '$1 != "-rw-r--r--" || $2 != "root/root"' | grep -q .; then
    fail "$key: $name has files that are not root-owned 0644"
  fi

  root=$work/root.$key
  new_root "$root"
  if ! in_root "$root" -i "$deb" >"$work/dpkg.log" 2>&1; then
    fail "$key: dpkg -i $file: $(cat "$work/dpkg.log")"
    continue
  fi
  pass "$key: dpkg -i $file"
  home=$("$tshark_home" "$work")
  check_plugins "$home" "$root/tree$(dirname "$folder")" "$key" "$root/tree$folder/epan"
  decode "$home" "$root/tree$(dirname "$folder")" "$work/installed.$key"
  same_decode "$key" "$work/installed.$key" "the installed package"

  # Each package this one conflicts with (built or not: one build makes one Upper Tester
  # package) is refused beside it; a stand-in of that name shows it, as it declares nothing.
  for other in $(conflicts_of "$key"); do
    if in_root "$root" -i "$(stand_in "$other")" >"$work/dpkg.log" 2>&1 || installed "$root" "$other"; then
      fail "$key: $other installs beside $name"
      in_root "$root" -r "$other" >/dev/null 2>&1 || true
    else
      pass "$key: $other is refused beside $name"
    fi
  done

  if ! in_root "$root" -r "$name" >"$work/dpkg.log" 2>&1; then
    fail "$key: dpkg -r $name: $(cat "$work/dpkg.log")"
    continue
  fi
  left=$( (cd "$root/tree" && find . ! -type d | sort) | comm -23 - "$root/host-files")
  if [ -z "$left" ] && [ ! -e "$root/tree/usr/share/doc/$name" ]; then
    pass "$key: dpkg -r $name removes every file it installed"
  else
    fail "$key: dpkg -r $name leaves: $left"
  fi
  listing=$(tshark_as_user "$home" "$root/tree$(dirname "$folder")" -G plugins) || true
  for p in $all_plugins; do
    if printf '%s\n' "$listing" | grep -q "^$p\.so"; then fail "$key: $p still loads after dpkg -r"; fi
  done

  # ... and is replaced when this one is installed over it.
  for other in $(conflicts_of "$key"); do
    in_root "$root" -i "$(stand_in "$other")" >"$work/dpkg.log" 2>&1 || fail "$key: the stand-in $other: $(cat "$work/dpkg.log")"
    if in_root "$root" -i "$deb" >"$work/dpkg.log" 2>&1 && ! installed "$root" "$other"; then
      pass "$key: $name replaces $other"
    else
      fail "$key: $name does not replace $other: $(cat "$work/dpkg.log")"
    fi
    in_root "$root" -r "$name" "$other" >/dev/null 2>&1 || true
  done
done < <(awk '$1 == "deb"' "$manifest")

# ---------------------------------------------------------------- release tarballs

# The README's lines that unpack a tarball into the personal folder and remove it again: the
# indented block after its `tarball=` line, up to the "# install" line and after it.
readme_tarball_lines() {
  awk '/^      tarball=/ {on = 1; next} on && !/^      / {exit} on {sub(/^      /, ""); print}' "$readme"
}
readme_install=$(readme_tarball_lines | sed -n '1,/# install/p')
readme_remove=$(readme_tarball_lines | sed '1,/# install/d')
if [ -z "$readme_install" ] || [ -z "$readme_remove" ]; then
  fail "the README shows no lines that unpack and remove a tarball"
fi
# as_user_in FOLDER HOME TARBALL LINES: the lines run by bash as the user, from FOLDER.
as_user_in() {
  (cd "$1" && "${user_cmd[@]}" env HOME="$2" tarball="$3" bash -euo pipefail -c "$4")
}

while read -r _ key file name; do
  tarball=$work/packages/$file
  if [ ! -f "$tarball" ]; then
    fail "$key: cpack made no $file"
    continue
  fi
  expected=$( (for p in $(plugins_of "$key"); do echo "epan/$p.so"; done
               echo "$name/README.md"; echo "$name/copyright") | sort)
  if [ "$(tar -tzf "$tarball" | grep -v '/$' | sed 's|^\./||' | sort)" = "$expected" ]; then
    pass "$key: $file holds the plug-ins and the documents"
  else
    fail "$key: $file holds: $(tar -tzf "$tarball" | tr '\n' ' ')"
  fi
  home=$("$tshark_home" "$work")
  chmod 644 "$tarball"
  personal=$home/.local/lib/wireshark/plugins/$series
  as_user_in "$home" "$home" "$tarball" "$readme_install" >"$work/tar.log" 2>&1 ||
    fail "$key: the README's lines do not unpack $file: $(cat "$work/tar.log")"
  check_plugins "$home" "" "$key" "$personal/epan"
  decode "$home" "" "$work/unpacked.$key"
  same_decode "$key" "$work/unpacked.$key" "the unpacked tarball"
  if ! as_user_in "$personal" "$home" "$tarball" "$readme_remove" >"$work/tar.log" 2>&1; then
    fail "$key: the README's lines do not remove $file: $(cat "$work/tar.log")"
  elif [ -n "$(find "$personal" -mindepth 1)" ]; then
    fail "$key: the README's lines leave of $file: $(cd "$personal" && find . -mindepth 1 | tr '\n' ' ')"
  else
    pass "$key: the README's lines unpack and remove $file"
  fi
done < <(awk '$1 == "tarball"' "$manifest")

echo "$(grep -c . <<<"$(awk '$1 == "deb" || $1 == "tarball"' "$manifest")") packages checked, $failures failures"
[ "$failures" = 0 ]
