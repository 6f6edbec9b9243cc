#!/usr/bin/env bash
# Installs what the lending desk needs on Debian 12 and configures Firebird.
# Safe to run again: it installs only what is missing and changes only what
# is not as it should be.
set -euo pipefail
source "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/common.sh"

PACKAGES=(
  cmake ninja-build g++ pkg-config clang-format
  qt6-base-dev qt6-base-dev-tools qt6-translations-l10n libgl-dev
  firebird3.0-server firebird3.0-utils firebird-dev libfbclient2
  libgtest-dev googletest
  fonts-dejavu-core libcap2-bin
  libzint-dev zbar-tools poppler-utils
  xvfb x11-apps
  desktop-file-utils librsvg2-bin systemd dpkg-dev file lintian
)

install_missing "${PACKAGES[@]}"

ensure_database_alias

# The embedded engine of a desk user and the Firebird server (user firebird)
# share the database folder and the lock folder through the group firebird;
# new files there take that group.
as_root install -d -o firebird -g firebird -m 2770 "$FIREBIRD_LOCK_DIR"
as_root chmod 2770 "$FIREBIRD_DATA_DIR"

# A desk user who is not root works in the group firebird.
desk_user="${SUDO_USER:-$(id -un)}"
if [ "$desk_user" != root ] && ! id -nG "$desk_user" | tr ' ' '\n' | grep -qx firebird; then
  say "adding $desk_user to the group firebird"
  as_root usermod -a -G firebird "$desk_user"
fi
