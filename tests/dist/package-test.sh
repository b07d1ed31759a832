#!/usr/bin/env bash
# Makes the Debian package as `make package` does, from the given build, into a temporary folder
# and checks it: its name, its files (those `cmake --install --prefix /usr` installs), its
# dependencies (a package for every shared library the program needs, and Qt's platform
# plugins) and lintian, which may report no error and no warning.
#   package-test.sh BUILD-FOLDER
set -euo pipefail

build=$(realpath "$1")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$tmp"
fail() {
    echo "FAIL: $*" | tee -a "$tmp/failures" >&2
}

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/out" >"$tmp/cpack.log" 2>&1 ||
    { cat "$tmp/cpack.log" >&2; exit 1; }
version=$("$build/bin/tarnwell" --version | sed 's/^Tarnwell //')
deb=$tmp/out/tarnwell_${version}_$(dpkg --print-architecture).deb
[[ -f $deb ]] || { fail "no $deb: $(ls "$tmp/out")"; exit 1; }
fields=$(dpkg-deb -f "$deb" Package Version Section)
[[ $fields == $'Package: tarnwell\nVersion: '"$version"$'\nSection: mail' ]] ||
    fail "the control fields: $fields"

# The package holds what an install for /usr holds, owned by root.
DESTDIR=$tmp/usr-tree cmake --install "$build" --prefix /usr >/dev/null
diff <(cd "$tmp/usr-tree" && find . -type f | sort) \
    <(dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sort) ||
    fail "the package's files (< installed for /usr, > in the package)"
owners=$(dpkg-deb --fsys-tarfile "$deb" | tar -tv | awk '$2 != "root/root"')
[[ -z $owners ]] || fail "files not owned by root: $owners"
[[ $(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/lib/systemd/user/tarnwell.service |
    grep '^ExecStart=') == 'ExecStart=/usr/bin/tarnwell --headless' ]] ||
    fail "the user unit does not run /usr/bin/tarnwell"

# Every library the program needs comes from a package it depends on.
depends=$(dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed -E 's/^ *//; s/ .*//')
grep -qx qt6-qpa-plugins <<<"$depends" || fail "no dependency on qt6-qpa-plugins: $depends"
declare -A found
while read -r name _ path _; do
    found[$name]=$path
done < <(ldd "$build/bin/tarnwell" | grep ' => /')
for library in $(readelf -d "$build/bin/tarnwell" | sed -nE 's/.*\(NEEDED\).*\[(.*)\]/\1/p'); do
    path=${found[$library]:-}
    [[ -n $path ]] || { fail "ldd does not find $library"; continue; }
    # dpkg knows a library by the path its package gives, with or without /usr before it.
    owner=''
    for candidate in "$path" "$(realpath "$path")" "${path#/usr}" "/usr$path"; do
        owner=$(dpkg -S "$candidate" 2>/dev/null) && break
    done
    [[ -n $owner ]] || { fail "no package holds $library ($path)"; continue; }
    owner=${owner%%:*}
    grep -qx "$owner" <<<"$depends" || fail "$library is in $owner, which is no dependency"
done

# Beyond its notes, which it shows only when asked, lintian may say no more than that root
# should not run it.
report=$(lintian --fail-on error,warning "$deb" 2>&1) || fail "lintian: $report"
grep -v '^running with root privileges' <<<"$report" | grep . && fail "lintian reports: $report"

if [[ -s $tmp/failures ]]; then
    echo "$(wc -l <"$tmp/failures") failures" >&2
    exit 1
fi
echo "package $(basename "$deb") checked"
