#!/usr/bin/env bash
# install_test.sh BUILD: `cmake --install BUILD --prefix /usr` into a DESTDIR
# lays out the desk as Debian lays out a desktop program, with menu entries
# that desktop-file-validate accepts, units that systemd-analyze verify
# accepts, and site scripts that find the installed schema.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

build=${1:?the build folder}
root="$scratch/root"
DESTDIR="$root" cmake --install "$build" --prefix /usr >"$scratch/install.log" 2>&1
check "cmake --install succeeds" test $? -eq 0

case_begin "the programs, the schema and the site commands"
for program in ClientFolio ServerFolio folio-socket-server folio-opac; do
  check "usr/bin/$program" test -x "$root/usr/bin/$program" -a -f "$root/usr/bin/$program"
done
check "the schema" test -f "$root/usr/share/folio/schema/biblioteca.sql"
check "its migrations" test -f "$root/usr/share/folio/schema/migrations/000-versoes.sql"
for command in create-database backup restore sysdba-password create-admin check create-service-user create-opac-user; do
  link="$root/usr/sbin/folio-$command"
  script=$command.sh
  [ "$command" != check ] || script=folio-check.sh
  check "usr/sbin/folio-$command is a relative link" test -L "$link" -a "$(readlink "$link")" = "../share/folio/scripts/$script"
  check "to an executable script" test -x "$(readlink -f "$link")"
done
check "the scripts' helpers" test -f "$root/usr/share/folio/scripts/common.sh"
check "folio-backup --help answers" quietly "$root/usr/sbin/folio-backup" --help
check "folio-sysdba-password --help answers" quietly "$root/usr/sbin/folio-sysdba-password" --help
check "folio-create-admin --help answers" quietly "$root/usr/sbin/folio-create-admin" --help
check "folio-check --help answers" quietly "$root/usr/sbin/folio-check" --help
check "folio-create-service-user --help answers" quietly "$root/usr/sbin/folio-create-service-user" --help
check "folio-create-opac-user --help answers" quietly "$root/usr/sbin/folio-create-opac-user" --help
check "folio-restore refuses an unknown option" fails quietly "$root/usr/sbin/folio-restore" --replace-everything
# The installed command, through its link, finds the installed schema.
check "folio-create-database creates a database" \
  quietly env FOLIO_DB_FILE="$scratch/installed.fdb" "$root/usr/sbin/folio-create-database"
check "with the six tables of the schema" test "$(scalar "$scratch/installed.fdb" \
  "SELECT COUNT(*) FROM RDB\$RELATIONS WHERE RDB\$RELATION_NAME IN ('EDITORA', 'PESSOA', 'LIVRO', 'LIVRO_ITEM', 'EMPRESTIMO', 'EMPRESTIMO_ITEM')")" = 6
check "and every installed migration" test "$(scalar "$scratch/installed.fdb" 'SELECT COUNT(*) FROM FOLIO_VERSAO')" = \
  "$(ls "$root/usr/share/folio/schema/migrations" | wc -l)"

case_begin "the menu entries and their icon"
applications="$root/usr/share/applications"
for entry in folio-client folio-server; do
  check "$entry.desktop is valid" quietly desktop-file-validate "$applications/$entry.desktop"
  check "$entry.desktop draws no warning" test ! -s "$scratch/out"
  exec_line=$(sed -n 's/^Exec=//p' "$applications/$entry.desktop")
  check "$entry.desktop runs an installed program ($exec_line)" test -x "$root/usr/bin/${exec_line%% *}"
done
check "ClientFolio's entry is \"Sistema de Bibliotecas\"" contains "$applications/folio-client.desktop" "Name=Sistema de Bibliotecas"
for size in 16 32 48 64 128 256; do
  icon="$root/usr/share/icons/hicolor/${size}x${size}/apps/folio.png"
  check "the icon at $size pixels" contains <(file "$icon") "PNG image data, $size x $size"
done
check "the scalable icon" test -f "$root/usr/share/icons/hicolor/scalable/apps/folio.svg"

case_begin "the socket server's systemd units"
units="$root/lib/systemd/system"
check "the socket unit listens on 127.0.0.1:211" contains "$units/folio-socket-server.socket" "ListenStream=127.0.0.1:211"
check "the service runs the installed program" contains "$units/folio-socket-server.service" "ExecStart=/usr/bin/folio-socket-server"
for setting in FOLIO_REGISTRY=/var/lib/folio/registry.json FOLIO_RUNTIME_DIR=/run/folio; do
  check "the service sets $setting" contains "$units/folio-socket-server.service" "Environment=$setting"
done
check "the holds expire every night" contains "$units/folio-holds-expire.timer" "OnCalendar=*-*-* 00:15:00"
check "by the installed ClientFolio" contains "$units/folio-holds-expire.service" "ExecStart=/usr/bin/ClientFolio --holds-expire"
check "the web catalogue runs the installed folio-opac" contains "$units/folio-opac.service" "ExecStart=/usr/bin/folio-opac"
check "folio-opac --help answers" quietly "$root/usr/bin/folio-opac" --help
check "the notices go every morning" contains "$units/folio-notices.timer" "OnCalendar=*-*-* 06:30:00"
check "by the installed ClientFolio" contains "$units/folio-notices.service" "/usr/bin/ClientFolio --notices --letters"
# systemd-analyze verify needs no running systemd, but finds the programs on
# this machine's paths: the copies checked name them in the install tree.
mkdir -p "$scratch/units"
for unit in folio-socket-server.socket folio-socket-server.service folio-holds-expire.service \
  folio-holds-expire.timer folio-notices.service folio-notices.timer folio-opac.service; do
  sed "s|=/usr/bin/|=$root/usr/bin/|" "$units/$unit" >"$scratch/units/$unit"
done
check "systemd-analyze verify accepts them" \
  quietly systemd-analyze verify "$scratch/units/folio-socket-server.socket" "$scratch/units/folio-socket-server.service" \
  "$scratch/units/folio-holds-expire.service" "$scratch/units/folio-holds-expire.timer" \
  "$scratch/units/folio-notices.service" "$scratch/units/folio-notices.timer" \
  "$scratch/units/folio-opac.service"
check "without a word" test ! -s "$scratch/out"
cat "$scratch/out"

case_begin "the documentation"
for doc in README.md protocol.md copyright changelog.gz; do
  check "usr/share/doc/folio/$doc" test -s "$root/usr/share/doc/folio/$doc"
done
for page in man1/ClientFolio.1 man1/ServerFolio.1 man1/folio-socket-server.1 man1/folio-opac.1 \
  man8/folio-create-opac-user.8 \
  man8/folio-create-database.8 man8/folio-backup.8 man8/folio-restore.8 man8/folio-sysdba-password.8 \
  man8/folio-create-admin.8 man8/folio-check.8; do
  check "the manual page $page" quietly man -l "$root/usr/share/man/$page.gz"
done

finish
