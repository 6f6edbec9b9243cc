#!/usr/bin/env bash
# package_test.sh BUILD: `cpack -G DEB` makes folio_<version>_<arch>.deb with
# the install tree under /usr and /lib, its dependencies by Debian's package
# names, the maintainer scripts, and no error from lintian.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

build=${1:?the build folder}
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
# The scratch folder passes its group on (set-group-ID); the package's
# folders would take that bit too.
staging="$scratch/package"
mkdir "$staging"
chmod g-s "$staging"
deb="$staging/folio_${version}_$(dpkg --print-architecture).deb"

case_begin "the package"
check "cpack -G DEB succeeds" quietly cpack -G DEB -B "$staging" --config "$build/CPackConfig.cmake"
check "named folio_<version>_<arch>.deb" test -f "$deb"
dpkg-deb -I "$deb" >"$scratch/info"
dpkg-deb -c "$deb" | awk '{ print $6 }' >"$scratch/contents"
for dependency in firebird3.0-server firebird3.0-utils libfbclient2 adduser libqt6widgets6 libqt6network6; do
  check "depends on $dependency" grep -qE "^ Depends: (.*, )?$dependency( |,|$)" "$scratch/info"
done
for script in postinst prerm postrm; do
  check "has its $script" grep -qE "^ +[0-9]+ bytes, +[0-9]+ lines +\* +$script " "$scratch/info"
done
for path in ./usr/bin/ClientFolio ./usr/sbin/folio-backup ./usr/share/folio/schema/biblioteca.sql \
  ./usr/share/folio/schema/migrations/000-versoes.sql \
  ./usr/share/applications/folio-client.desktop ./lib/systemd/system/folio-socket-server.socket \
  ./usr/share/doc/folio/copyright; do
  check "holds $path" grep -qxF "$path" "$scratch/contents"
done
check "nothing under /usr/local" fails grep -q '^\./usr/local' "$scratch/contents"
# lintian fails on an error (and when it cannot run); its warnings are shown.
check "lintian passes" quietly lintian --tag-display-limit 0 "$deb"
grep -E '^[EW]: ' "$scratch/out"

finish
