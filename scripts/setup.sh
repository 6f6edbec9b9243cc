#!/usr/bin/env bash
# Installs what the lending desk needs on Debian 12 and configures Firebird.
# Safe to run again: it installs only what is missing and changes only what
# is not as it should be.
set -euo pipefail
source "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/common.sh"

PACKAGES=(
  cmake ninja-build g++ pkg-config clang-format-14  # the version scripts/check-format.sh runs
  qt6-base-dev qt6-base-dev-tools qt6-translations-l10n libgl-dev
  firebird3.0-server firebird3.0-utils firebird-dev libfbclient2
  libgtest-dev googletest
  fonts-dejavu-core libcap2-bin python3 procps
  libzint-dev zbar-tools poppler-utils
  libcurl4-openssl-dev python3-aiosmtpd openssl  # notices by e-mail; a mail server in tests
  libyaz-dev yaz idzebra-2.0
  qt6-charts-dev libqt6opengl6-dev  # the charts (their CMake files ask for Qt OpenGL's)
  xvfb x11-apps
  libsodium-dev  # readers' PINs (Argon2id)
  qt6-httpserver-dev qt6-websockets-dev  # the web catalogue (Qt HTTP Server's CMake files ask for WebSockets')
  chromium chromium-driver python3-selenium  # the web catalogue's browser tests
  desktop-file-utils librsvg2-bin systemd dpkg-dev file lintian
)

install_missing "${PACKAGES[@]}"

ensure_database_alias

# The embedded engine of a desk user and the Firebird server (user firebird)
# share the database folder and the lock folder through the group firebird;
# new files there take that group.
as_root install -d -o firebird -g firebird -m 2770 "$FIREBIRD_LOCK_DIR"
as_root chmod 2770 "$FIREBIRD_DATA_DIR"
# No desk user is added to the group firebird here: a member may read, copy
# and change every database file of Firebird's data folder. Only the
# two-command route (scripts/run-desk.sh: one trusted user on one machine,
# with the embedded engine) asks for it, for that one user.
