#!/usr/bin/env bash
# The Debian package's round trip on a fresh Debian 12: installs the package with apt into a
# chroot made by debootstrap, starts the installed program once as a user, in the tray of a
# desktop (Xvfb, openbox, trayer) on this machine, ends it, purges the package and the packages
# it brought, and compares the chroot's files before and after. Only the user's program folder
# may be new; the package manager's own records and logs are left out of the comparison.
#   deb-roundtrip.sh DEB [CACHE-FOLDER]
# The first run downloads Debian 12 (about 2 minutes) and the package's dependencies into the
# cache folder (default /var/cache/tarnwell-roundtrip); later runs need no network. Runs as root
# and needs debootstrap besides the desktop of the tests (xwd too for TARNWELL_ROUNDTRIP_SHOT).
# Every mount it makes lies in a mount namespace of its own, which ends with it.
set -euo pipefail

if [[ -z ${TARNWELL_ROUNDTRIP_NAMESPACE:-} ]]; then
    TARNWELL_ROUNDTRIP_NAMESPACE=1 exec unshare --mount --propagation private "$0" "$@"
fi

deb=$(realpath "$1")
cache=${2:-/var/cache/tarnwell-roundtrip}
mirror=http://deb.debian.org/debian
start=$SECONDS
mkdir -p "$cache/archives"
work=$(mktemp -d /var/tmp/tarnwell-roundtrip.XXXXXX)
root=$work/root
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    if mountpoint -q "$root/proc"; then umount "$root/proc"; fi
    rm -rf "$work"
}
trap cleanup EXIT
say() { printf '[%3ds] %s\n' $((SECONDS - start)) "$*"; }
in_root() {
    chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive "$@"
}

# --- A fresh Debian 12 with its package lists, kept as a tar file ------------------------------

if [[ ! -s $cache/bookworm.tar ]]; then
    say "debootstrap bookworm from $mirror"
    debootstrap --variant=minbase bookworm "$root" "$mirror" >"$work/debootstrap.log" 2>&1 ||
        { tail -20 "$work/debootstrap.log" >&2; exit 1; }
    in_root apt-get update -qq
    in_root apt-get clean
    tar -C "$root" -cf "$cache/bookworm.tar.part" .
    mv "$cache/bookworm.tar.part" "$cache/bookworm.tar"
    rm -rf "$root"
fi
say "unpacking the cached Debian 12"
mkdir "$root"
tar -C "$root" -xf "$cache/bookworm.tar"
# Services never start in the chroot; a user to run the program as.
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod 755 "$root/usr/sbin/policy-rc.d"
in_root useradd --create-home --uid 1500 pat
mkdir -m 700 "$root/run/user-1500" && chown 1500:1500 "$root/run/user-1500"
# What every installed Debian has and a debootstrap lacks, so that its staying after the package
# has gone is not taken for something the package left: the hosts file and the machine's id
# (which the installer and the first boot write, and the packages of D-Bus and netbase write
# when missing), and the certificates (apt itself recommends them).
printf '127.0.0.1\tlocalhost\n::1\t\tlocalhost ip6-localhost ip6-loopback\n' >"$root/etc/hosts"
od -An -tx1 -N16 /dev/urandom | tr -d ' \n' >"$root/etc/machine-id"
echo >>"$root/etc/machine-id"
cp "$cache/archives/"*.deb "$root/var/cache/apt/archives/" 2>/dev/null || true
in_root apt-get install -y -q ca-certificates >"$work/baseline.log" 2>&1 ||
    { tail -30 "$work/baseline.log" >&2; exit 1; }
cp "$root/var/cache/apt/archives/"*.deb "$cache/archives/" 2>/dev/null || true
packages() { in_root dpkg-query -W -f '${Package}\n' | sort; }
packages >"$work/packages-before"

# Every file, folder and link, with its type, but for what the package manager writes about
# itself (its database, lists, caches and logs), the kernel's folders and the folders a running
# system keeps in memory.
snapshot() {
    (cd "$root" && find . -xdev \( -path ./proc -o -path ./sys -o -path ./dev \
        -o -path ./var/lib/dpkg -o -path ./var/lib/apt -o -path ./var/cache/apt \
        -o -path ./var/cache/debconf -o -path ./var/cache/ldconfig -o -path ./var/log \
        -o -path ./tmp -o -path ./run \) -prune -o -printf '%y %p\n' | sort)
}
snapshot >"$work/before"

# --- apt install ./tarnwell_*.deb --------------------------------------------------------------

say "apt install ./${deb##*/}"
cp "$deb" "$root/tmp/"
in_root apt-get install -y -q "./tmp/${deb##*/}" >"$work/install.log" 2>&1 ||
    { tail -30 "$work/install.log" >&2; exit 1; }
cp "$root/var/cache/apt/archives/"*.deb "$cache/archives/" 2>/dev/null || true
brought=$(grep -c '^Setting up ' "$work/install.log")
say "installed: tarnwell and $((brought - 1)) packages it needs"
[[ -x $root/usr/bin/tarnwell ]] || { echo "FAIL: no /usr/bin/tarnwell" >&2; exit 1; }
version=$(in_root /usr/bin/tarnwell --version)
say "$version"

# --- The program in the tray -------------------------------------------------------------------

# An account, so that the program stays: without one it says how to add one and ends. Its
# servers are a closed port on this machine, so the start-up check fails at once.
as_pat=(chroot --userspec=1500:1500 "$root" env -i HOME=/home/pat USER=pat PATH=/usr/bin:/bin
    XDG_RUNTIME_DIR=/run/user-1500 LANG=C.UTF-8)
echo secret | "${as_pat[@]}" /usr/bin/tarnwell accounts add pop3 --description Home \
    --name 'Pat Doe' --email pat@example.com --pop3 127.0.0.1:9 --pop3-security none --user pat \
    --smtp 127.0.0.1:9 --smtp-security none --password-stdin >"$work/account.log" 2>&1 ||
    { cat "$work/account.log" >&2; exit 1; }

exec {display_pipe}<> <(:)
Xvfb -displayfd "$display_pipe" -screen 0 1024x768x24 -nolisten tcp >"$work/Xvfb.log" 2>&1 &
pids+=($!)
read -r -t 20 number <&"$display_pipe" || { cat "$work/Xvfb.log" >&2; exit 1; }
export DISPLAY=:$number
openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)
sleep 1
trayer --edge bottom --align right --widthtype request --height 24 --SetDockType true \
    --transparent false --tint 0x404040 >"$work/trayer.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
    xdotool search --onlyvisible --classname '^trayer$' >/dev/null 2>&1 && break
    sleep 0.1
done

# The X server's abstract socket reaches into the chroot; /proc lets the program find itself.
mount -t proc proc "$root/proc"
"${as_pat[@]}" DISPLAY="$DISPLAY" /usr/bin/tarnwell >"$work/tarnwell.log" 2>&1 &
program=$!
pids+=("$program")
icon=''
for _ in $(seq 200); do
    icon=$(xdotool search --onlyvisible --classname '^tarnwell$' 2>/dev/null | head -1) || true
    [[ -n $icon ]] && break
    kill -0 "$program" 2>/dev/null || break
    sleep 0.1
done
if [[ -z $icon ]]; then
    echo "FAIL: the program shows no window in the tray:" >&2
    cat "$work/tarnwell.log" >&2
    exit 1
fi
geometry=$(xdotool getwindowgeometry "$icon" | tr -s ' \n' ' ')
say "window of the program:$geometry"
# A picture of the icon in the tray, when asked for (xwd's format).
if [[ -n ${TARNWELL_ROUNDTRIP_SHOT:-} ]]; then
    sleep 2
    xwd -id "$icon" -silent >"$TARNWELL_ROUNDTRIP_SHOT"
fi
sleep 2
kill -TERM "$program"
status=0
wait "$program" || status=$?
say "the program ended with status $status"
umount "$root/proc"
[[ $status == 0 ]] || { cat "$work/tarnwell.log" >&2; exit 1; }

# --- apt purge, and what is left ---------------------------------------------------------------

# apt keeps what a package it keeps suggests: perl came for the package, and the base system
# suggests it.
say "apt purge tarnwell; apt autoremove --purge"
in_root apt-get purge -y -q tarnwell >"$work/purge.log" 2>&1 ||
    { tail -30 "$work/purge.log" >&2; exit 1; }
in_root apt-get autoremove --purge -y -q -o APT::AutoRemove::SuggestsImportant=false \
    >>"$work/purge.log" 2>&1 || { tail -30 "$work/purge.log" >&2; exit 1; }
rm -f "$root/tmp/${deb##*/}"
kept=$(packages | comm -13 "$work/packages-before" -)
[[ -z $kept ]] || { printf 'FAIL: packages still installed: %s\n' "$(echo $kept)" >&2; exit 1; }
snapshot >"$work/after"
program_folder=./home/pat/.local/share/tarnwell
new=$(comm -13 "$work/before" "$work/after")
gone=$(comm -23 "$work/before" "$work/after")
left=$(grep -v -e " $program_folder\$" -e " $program_folder/" <<<"$new" |
    grep -vx 'd ./home/pat/.local\(/share\)\?' || true)
say "the user's program folder: $(grep -c " $program_folder" <<<"$new") entries"
if [[ -n $left || -n $gone ]]; then
    [[ -z $left ]] || printf 'FAIL: left behind:\n%s\n' "$left" | head -100 >&2
    [[ -z $gone ]] || printf 'FAIL: gone:\n%s\n' "$gone" | head -100 >&2
    exit 1
fi
say "nothing left behind outside the user's program folder"
