#!/usr/bin/env bash
# The layers as the programs are linked: the socket server is a console
# program (no Qt Widgets, no Firebird client library), and the desk reaches
# the database only through the socket server (no Firebird client library,
# none of the database layer's code).
#   check-links.sh SOCKET_SERVER CLIENT
set -euo pipefail
socket_server=$1
client=$2
status=0

needed() { readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'; }

refuse_library() { # program pattern
  local found
  found=$(needed "$1" | grep "$2" || true)
  if [ -n "$found" ]; then
    echo "$(basename "$1") links $found" >&2
    status=1
  fi
}

refuse_code() { # program namespace
  local found
  found=$(nm -C --defined-only "$1" | grep -F " $2" || true)
  if [ -n "$found" ]; then
    echo "$(basename "$1") holds code of $2, for instance:" >&2
    head -3 <<<"$found" >&2
    status=1
  fi
}

refuse_library "$socket_server" '^libQt6Widgets'
refuse_library "$socket_server" '^libQt6Gui'
refuse_library "$socket_server" '^libfbclient'
refuse_code "$socket_server" 'folio::db::'
refuse_code "$socket_server" 'folio::provider::DataSetProvider'
refuse_library "$client" '^libfbclient'
refuse_code "$client" 'folio::db::'
refuse_code "$client" 'folio::provider::DataSetProvider'

if [ "$status" -eq 0 ]; then
  echo "the socket server and the desk link only their own layers"
fi
exit "$status"
