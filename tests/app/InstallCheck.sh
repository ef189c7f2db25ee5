#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what a desktop needs from it, then
# builds the Debian package and checks its dependencies.
#   InstallCheck.sh <build dir>
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$work/usr" > /dev/null
[ -x "$work/usr/bin/kelmora" ] || fail "no program"
desktop=$work/usr/share/applications/kelmora.desktop
[ -f "$desktop" ] || fail "no desktop entry"
grep -qx 'Categories=AudioVideo;Audio;' "$desktop" || fail "desktop entry without its categories"
grep -qx 'Exec=kelmora' "$desktop" || fail "desktop entry does not start kelmora"
grep -qx 'Icon=kelmora' "$desktop" || fail "desktop entry without the icon"
if command -v desktop-file-validate > /dev/null; then
  desktop-file-validate "$desktop" || fail "desktop-file-validate rejects the desktop entry"
else
  echo "desktop-file-validate is not installed: desktop entry not validated"
fi
[ -f "$work/usr/share/icons/hicolor/scalable/apps/kelmora.svg" ] || fail "no icon in the hicolor theme"
metainfo=$work/usr/share/metainfo/io.github.kelmora.Kelmora.metainfo.xml
[ -f "$metainfo" ] || fail "no metainfo"
if command -v appstreamcli > /dev/null; then
  appstreamcli validate --no-net "$metainfo" || fail "appstreamcli rejects the metainfo"
else
  echo "appstreamcli is not installed: metainfo not validated"
fi

if command -v dpkg-deb > /dev/null; then
  (cd "$work" && cpack --config "$(realpath "$build")/CPackConfig.cmake" -B "$work/package" > /dev/null)
  deb=$(ls "$work"/package/*.deb)
  depends=$(dpkg-deb -f "$deb" Depends)
  recommends=$(dpkg-deb -f "$deb" Recommends)
  for need in libqt6widgets6 libqt6svg6 qt6-qpa-plugins libpulse0 libcurl4; do
    [[ "$depends" == *"$need"* ]] || fail "the package does not depend on $need: $depends"
  done
  for want in libflac12 ffmpeg; do
    [[ "$recommends" == *"$want"* ]] || fail "the package does not recommend $want: $recommends"
    [[ "$depends" != *"$want"* ]] || fail "the package requires $want"
  done
  contents=$(dpkg-deb -c "$deb")
  grep -q './usr/bin/kelmora$' <<< "$contents" || fail "the package lacks the program"
  grep -q 'usr/share/applications/kelmora.desktop$' <<< "$contents" || fail "the package lacks the desktop entry"
else
  echo "dpkg-deb is not installed: package not checked"
fi
echo "install check passed"
