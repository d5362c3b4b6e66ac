#!/usr/bin/env bash
# The Debian packages as a user gets them. Builds them as a packager would (a Release build
# with BUILD_TESTING=OFF in build-package/build, which must make nothing but the products),
# checks them with lintian (no error, no warning), the desktop entry with desktop-file-validate
# and the AppStream data with appstreamcli, then makes a clean Debian root with debootstrap (kept
# in build-package/root for the next run), installs the packages there with apt-get, which brings
# their dependencies from the Debian mirror, and runs them inside: melodrift-cli --version, a
# video download and a conversion with the real ffmpeg from the local video site (built in
# build/, run outside the root on loopback), and a program built against libterralook-dev.
# Needs root and the Debian mirror; takes minutes on its first run, so scripts/test.sh does not
# run it.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/install_packages.sh
install_packages test-package debootstrap dpkg-dev lintian appstream desktop-file-utils help2man

root=${MELODRIFT_PACKAGE_ROOT:-$PWD/build-package/root}
packaged=build-package/build
mkdir -p build-package
mirror=$(sed -n 's/^URIs: *\(http[^ ]*debian\)$/\1/p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -n1)
mirror=${mirror:-http://deb.debian.org/debian}
suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)

failed=0
fail() { echo "FAIL: $*"; failed=1; }

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
echo "== packager's build in $packaged (Release, BUILD_TESTING=OFF)"
cmake -S . -B "$packaged" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF "${launcher[@]}" >/dev/null
cmake --build "$packaged" -j "$(nproc)" >/dev/null
programs=$(find "$packaged/bin" -maxdepth 1 -type f -printf '%f\n' | sort | tr '\n' ' ')
[ "$programs" = "Melodrift melodrift-cli " ] || fail "BUILD_TESTING=OFF built the programs $programs"
rm -f "$packaged"/*.deb
(cd "$packaged" && cpack -G DEB >/dev/null)
debs=("$packaged"/melodrift_*.deb "$packaged"/libterralook1_*.deb "$packaged"/libterralook-dev_*.deb)
for deb in "${debs[@]}"; do
  echo "== package $deb"
  dpkg-deb -f "$deb" Package Version Architecture Depends Recommends
done
dpkg-deb -c "${debs[0]}" | awk '{print $6}' | grep -E 'bin/|man1/|doc/|metainfo/|applications/|icons/hicolor/256'

echo "== lintian"
lintian_status=0
lintian --fail-on error,warning --info "${debs[@]}" >build-package/lintian.out 2>&1 || lintian_status=$?
grep -v 'running with root privileges' build-package/lintian.out || true
if [ "$lintian_status" -eq 0 ]; then echo "lintian: no errors, no warnings"; else fail "lintian reports errors or warnings"; fi

cmake --build build -j "$(nproc)" --target melodrift-demosite >/dev/null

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
  rm -rf "$root/tmp/packages"
}
trap cleanup EXIT
mount -t proc proc "$root/proc" && mounted=1
# A root that had the packages from an earlier run starts clean again.
chroot "$root" env DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq melodrift libterralook1 libterralook-dev >/dev/null 2>&1 || true
mkdir -p "$root/tmp/packages"
cp "${debs[@]}" "$root/tmp/packages/"
echo "== apt-get install the packages in the clean root"
chroot "$root" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
inside_debs=()
for deb in "${debs[@]}"; do inside_debs+=("/tmp/packages/$(basename "$deb")"); done
chroot "$root" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${inside_debs[@]}" >/dev/null

echo "== desktop-file-validate, appstreamcli validate"
desktop-file-validate "$root/usr/share/applications/melodrift.desktop" || fail "desktop entry"
metainfo=$root/usr/share/metainfo/example.brackenfold.melodrift.metainfo.xml
# --no-net: the addresses in it are only checked for their form, nothing is fetched.
appstreamcli validate --no-net "$metainfo" || fail "AppStream data"

inside() { chroot "$root" env -i PATH=/usr/bin:/bin HOME=/root LANG=C.UTF-8 MELODRIFT_VIDEO_SITE_HOST="$host" "$@"; }

# A site file left by an earlier run would name a port nobody listens on any more.
rm -f build-package/site
build/bin/melodrift-demosite 0 >build-package/site 2>/dev/null &
site_pid=$!
for _ in $(seq 200); do [ -s build-package/site ] && break; sleep 0.05; done
site=$(head -n1 build-package/site)
host=${site#http://}

version=$(inside melodrift-cli --version)
[ "$version" = "Melodrift $(dpkg-deb -f "${debs[0]}" Version)" ] || fail "--version said '$version'"
for file in /usr/bin/Melodrift /usr/bin/melodrift-cli \
            /usr/share/man/man1/Melodrift.1.gz /usr/share/man/man1/melodrift-cli.1.gz \
            /usr/share/doc/melodrift/copyright /usr/share/doc/melodrift/changelog.gz \
            /usr/lib/$multiarch/libterralook.so.1 /usr/lib/$multiarch/libterralook.so \
            /usr/include/$multiarch/terralook.h \
            /usr/share/applications/melodrift.desktop /usr/share/icons/hicolor/48x48/apps/melodrift.png; do
  [ -e "$root$file" ] || fail "$file not installed"
done
inside ldd /usr/bin/Melodrift /usr/bin/melodrift-cli | grep -q 'not found' && fail "a library is missing"
# The window answers --help and --version without a display, and without one it says so and
# ends with 1 (env -i: no DISPLAY in the root).
window_version=$(inside Melodrift --version | head -n1) || true
[ "$window_version" = "Melodrift $(dpkg-deb -f "${debs[0]}" Version)" ] || fail "Melodrift --version said '$window_version'"
window_help=$(inside Melodrift --help) || true
grep -q -- '--version' <<<"$window_help" || fail "Melodrift --help tells no options"
window_code=0
inside Melodrift >/dev/null 2>build-package/window.err || window_code=$?
{ [ "$window_code" -eq 1 ] && grep -q 'no display' build-package/window.err; } ||
  fail "Melodrift without a display: exit $window_code, $(cat build-package/window.err)"
# The CLI's manual page tells the options its --help tells.
zcat "$root/usr/share/man/man1/melodrift-cli.1.gz" | grep -q -- 'limit-rate' || fail "melodrift-cli.1 tells no options"
zcat "$root/usr/share/man/man1/melodrift-cli.1.gz" | grep -q -- 'server answer' || fail "melodrift-cli.1 tells no exit statuses"

rm -rf "$root/tmp/out"
inside melodrift-cli --video -d /tmp/out "$site/watch?v=demo" >build-package/video.out 2>&1 ||
  fail "video download: $(cat build-package/video.out)"
[ -s "$root/tmp/out/Melodrift Demo Test Tone.mp4" ] || fail "no video downloaded"
inside melodrift-cli --audio --quality 1 -d /tmp/out "$site/watch?v=demo" >build-package/audio.out 2>&1 ||
  fail "conversion: $(cat build-package/audio.out)"
[ -s "$root/tmp/out/Melodrift Demo Test Tone.mp3" ] || fail "no MP3 made by the installed ffmpeg"

# A program built against the installed header and link finds libterralook.so.1 at run time.
cat >build-package/terralook_caller.c <<'CALLER'
#include <stdio.h>
#include <terralook.h>
int main(int argc, char** argv) { return argc == 2 && puts(fnTerralook(argv[1])) >= 0 ? 0 : 1; }
CALLER
cc -o "$root/tmp/terralook_caller" build-package/terralook_caller.c \
  -isystem "$root/usr/include/$multiarch" -L "$root/usr/lib/$multiarch" -lterralook ||
  fail "no program builds against libterralook-dev"
country=$(inside /tmp/terralook_caller "$site/country" || true)
[ "$country" = "us" ] || fail "the installed libterralook answered '$country'"

if [ "$failed" -ne 0 ]; then echo "test-package: FAILED"; exit 1; fi
echo "test-package: the packages are lintian-clean, install into a clean $suite root and run"
