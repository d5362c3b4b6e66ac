#!/usr/bin/env bash
# The Debian package as a user gets it: builds melodrift_<version>_amd64.deb with cpack, makes a
# clean Debian root with debootstrap (kept in build-package/root for the next run), installs the
# package there with apt-get, which brings its dependencies from the Debian mirror, and runs
# melodrift-cli inside: --version, a video download and a conversion with the real ffmpeg
# from the local video site, which runs outside the root on loopback.
# Needs root and the Debian mirror; takes minutes on its first run.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/install_packages.sh
install_packages test-package debootstrap dpkg-dev

root=${MELODRIFT_PACKAGE_ROOT:-$PWD/build-package/root}
mkdir -p build-package
mirror=$(sed -n 's/^URIs: *\(http[^ ]*debian\)$/\1/p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -n1)
mirror=${mirror:-http://deb.debian.org/debian}
suite=$(. /etc/os-release && echo "$VERSION_CODENAME")

cmake --build build -j "$(nproc)"
(cd build && cpack -G DEB >/dev/null)
deb=$(ls build/melodrift_*_amd64.deb | head -n1)
echo "== package $deb"
dpkg-deb -f "$deb" Package Version Architecture Depends
dpkg-deb -c "$deb" | awk '{print $6}' | grep -E 'bin/|\.so|applications|icons/hicolor/256'

if [ ! -x "$root/usr/bin/apt-get" ]; then
  echo "== debootstrap $suite into $root"
  rm -rf "$root"
  mkdir -p "$(dirname "$root")"
  debootstrap --variant=minbase "$suite" "$root" "$mirror" >/dev/null
fi
cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
mounted=
cleanup() {
  [ -n "${site_pid:-}" ] && kill "$site_pid" 2>/dev/null || true
  [ -n "$mounted" ] && umount "$root/proc" 2>/dev/null || true
  rm -f "$root/tmp/$(basename "$deb")"
}
trap cleanup EXIT
mount -t proc proc "$root/proc" && mounted=1
# A root that had the package from an earlier run starts clean again.
chroot "$root" env DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq melodrift >/dev/null 2>&1 || true
cp "$deb" "$root/tmp/"
echo "== apt-get install ./$(basename "$deb") in the clean root"
chroot "$root" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
chroot "$root" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "./tmp/$(basename "$deb")" >/dev/null

failed=0
fail() { echo "FAIL: $*"; failed=1; }
inside() { chroot "$root" env -i PATH=/usr/bin:/bin HOME=/root LANG=C.UTF-8 MELODRIFT_VIDEO_SITE_HOST="$host" "$@"; }

build/bin/melodrift-demosite 0 >build-package/site 2>/dev/null &
site_pid=$!
for _ in $(seq 200); do [ -s build-package/site ] && break; sleep 0.05; done
site=$(head -n1 build-package/site)
host=${site#http://}

version=$(inside melodrift-cli --version)
[ "$version" = "Melodrift $(dpkg-deb -f "$deb" Version)" ] || fail "--version said '$version'"
for file in /usr/bin/Melodrift /usr/bin/melodrift-cli /usr/lib/libterralook.so \
            /usr/share/applications/melodrift.desktop /usr/share/icons/hicolor/48x48/apps/melodrift.png; do
  [ -e "$root$file" ] || fail "$file not installed"
done
inside ldd /usr/bin/Melodrift /usr/bin/melodrift-cli | grep -q 'not found' && fail "a library is missing"

rm -rf "$root/tmp/out"
inside melodrift-cli --video -o /tmp/out "$site/watch?v=demo" >build-package/video.out 2>&1 ||
  fail "video download: $(cat build-package/video.out)"
[ -s "$root/tmp/out/Melodrift Demo Test Tone.mp4" ] || fail "no video downloaded"
inside melodrift-cli --audio -q 1 -o /tmp/out "$site/watch?v=demo" >build-package/audio.out 2>&1 ||
  fail "conversion: $(cat build-package/audio.out)"
[ -s "$root/tmp/out/Melodrift Demo Test Tone.mp3" ] || fail "no MP3 made by the installed ffmpeg"

if [ "$failed" -ne 0 ]; then echo "test-package: FAILED"; exit 1; fi
echo "test-package: the package installs into a clean $suite root and runs"
