#!/usr/bin/env bash
# create-admin.sh: the first ADMIN of a site, made as SYSDBA through the
# Firebird server: a user of its own whose desk role is ADMIN and who holds
# no right in Firebird, its making audited, in one transaction; bad names,
# passwords and password files are refused before anything is made.
# create-service-user.sh: ServerFolio's own user, with the desk's roles and
# its password in a file of root's, made again without harm. The database
# is a scratch one; the users are dropped at the end.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

export FOLIO_DB_FILE="$scratch/biblioteca.fdb"
export FOLIO_DATABASE="localhost:$FOLIO_DB_FILE"
bash "$SCRIPTS/create-database.sh" >/dev/null || { echo "cannot create the scratch database"; exit 1; }

name="FOLIO_A$$_$RANDOM"
password="it's 6 ok"
export FOLIO_SERVICE_USER="FOLIO_SV$$_$RANDOM"
export FOLIO_SERVICE_PASSWORD_FILE="$scratch/service.password"
drop_user() {
  printf 'DROP USER "%s" USING PLUGIN Srp;\nCOMMIT;\nDROP USER "%s" USING PLUGIN Srp;\nCOMMIT;\n' \
    "$name" "$FOLIO_SERVICE_USER" |
    ISC_USER=SYSDBA ISC_PASSWORD="$FOLIO_DB_PASSWORD" timeout 60 isql-fb -q "$FOLIO_DATABASE" >/dev/null 2>&1
  rm -rf "$scratch"
}
trap drop_user EXIT
printf '%s\n' "$password" >"$scratch/pw"
chmod 600 "$scratch/pw"

# as_user ROLE SQL: the first column of SQL's answer, as the new user with ROLE.
as_user() {
  printf 'SET HEADING OFF;\n%s;\n' "$2" |
    ISC_USER="$name" ISC_PASSWORD="$password" timeout 60 isql-fb -q -role "$1" "$FOLIO_DATABASE" 2>&1 |
    awk 'NF { print $1; exit }'
}
# server_scalar SQL: the first column of SQL's answer, as SYSDBA through the server
# (which holds the security database and, once users logged in, the scratch one).
server_scalar() {
  printf 'SET HEADING OFF;\n%s;\n' "$1" |
    ISC_USER=SYSDBA ISC_PASSWORD="$FOLIO_DB_PASSWORD" timeout 60 isql-fb -q "$FOLIO_DATABASE" 2>&1 |
    awk 'NF { print $1; exit }'
}
equals() { [ "$1" = "$2" ] || { printf '      got "%s", not "%s"\n' "$1" "$2"; return 1; }; }
audit_rows() { server_scalar "SELECT COUNT(*) FROM FOLIO_AUDITORIA WHERE DETALHE = '$name criado, papel ADMIN' AND USUARIO = 'SYSDBA'"; }

case_begin "refused before anything is made"
check "a name with a quote" fails quietly env FOLIO_NEW_PASSWORD_FILE="$scratch/pw" bash "$SCRIPTS/create-admin.sh" "ana'x"
check "SYSDBA" fails quietly env FOLIO_NEW_PASSWORD_FILE="$scratch/pw" bash "$SCRIPTS/create-admin.sh" sysdba
check "no terminal and no password file" fails quietly bash "$SCRIPTS/create-admin.sh" "$name"
check "the refusal says what to do" contains "$scratch/out" "FOLIO_NEW_PASSWORD_FILE"
chmod 644 "$scratch/pw"
check "a password file others may read" fails quietly env FOLIO_NEW_PASSWORD_FILE="$scratch/pw" bash "$SCRIPTS/create-admin.sh" "$name"
printf 'curta\n' >"$scratch/short"
chmod 600 "$scratch/pw" "$scratch/short"
check "a short password" fails quietly env FOLIO_NEW_PASSWORD_FILE="$scratch/short" bash "$SCRIPTS/create-admin.sh" "$name"
check "no user was made" equals "$(server_scalar "SELECT COUNT(*) FROM SEC\$USERS WHERE SEC\$USER_NAME = '$name'")" 0

case_begin "the first ADMIN"
check "create-admin.sh succeeds" quietly env FOLIO_NEW_PASSWORD_FILE="$scratch/pw" bash "$SCRIPTS/create-admin.sh" "${name,,}"
check "the password is not in its output" fails contains "$scratch/out" "$password"
check "the desk role is ADMIN" equals "$(as_user NONE 'SELECT PAPEL FROM FOLIO_PAPEL_DE_ENTRADA')" ADMIN
check "Firebird gives the user no role" equals "$(as_user ADMIN 'SELECT CURRENT_ROLE FROM RDB$DATABASE')" NONE
check "isql-fb with its password reads no register" equals "$(as_user ADMIN 'SELECT COUNT(*) FROM EDITORA')" Statement
check "nor changes one" equals "$(as_user 'RDB$ADMIN' "UPDATE PARAMETROS SET MAX_EXEMPLARES = 0")" Statement
check "nor RDB\$ADMIN" equals "$(as_user 'RDB$ADMIN' 'SELECT CURRENT_ROLE FROM RDB$DATABASE')" NONE
check "nor the admin role of the security database" equals "$(server_scalar "SELECT IIF(SEC\$ADMIN, 'S', 'N') FROM SEC\$USERS WHERE SEC\$USER_NAME = '$name'")" N
check "its making is audited" equals "$(audit_rows)" 1
check "a second run refuses the name taken" fails quietly env FOLIO_NEW_PASSWORD_FILE="$scratch/pw" bash "$SCRIPTS/create-admin.sh" "$name"
check "and audits nothing" equals "$(audit_rows)" 1

# as_service SQL: the first column of SQL's answer, as ServerFolio's user with the role ADMIN.
as_service() {
  printf 'SET HEADING OFF;\n%s;\n' "$1" |
    ISC_USER="$FOLIO_SERVICE_USER" ISC_PASSWORD="$(head -n 1 "$FOLIO_SERVICE_PASSWORD_FILE")" \
      timeout 60 isql-fb -q -role ADMIN "$FOLIO_DATABASE" 2>&1 | awk 'NF { print $1; exit }'
}
case_begin "ServerFolio's own user"
check "create-service-user.sh succeeds" quietly bash "$SCRIPTS/create-service-user.sh"
check "its password is not in its output" fails contains "$scratch/out" "$(head -n 1 "$FOLIO_SERVICE_PASSWORD_FILE")"
check "the password file is root's, mode 600" equals "$(stat -c '%U %a' "$FOLIO_SERVICE_PASSWORD_FILE")" "root 600"
check "it works with the role ADMIN" equals "$(as_service 'SELECT COUNT(*) FROM FOLIO_USUARIO')" 1
check "as an admin of the security database" equals "$(server_scalar "SELECT IIF(SEC\$ADMIN, 'S', 'N') FROM SEC\$USERS WHERE SEC\$USER_NAME = '$FOLIO_SERVICE_USER'")" S
check "and is no desk user" equals "$(server_scalar "SELECT COUNT(*) FROM FOLIO_USUARIO WHERE USUARIO = '$FOLIO_SERVICE_USER'")" 0
first=$(head -n 1 "$FOLIO_SERVICE_PASSWORD_FILE")
check "a second run keeps the password" quietly bash "$SCRIPTS/create-service-user.sh"
check "the same one" equals "$(head -n 1 "$FOLIO_SERVICE_PASSWORD_FILE")" "$first"
check "--new makes another" quietly bash "$SCRIPTS/create-service-user.sh" --new
check "that works" equals "$(as_service 'SELECT COUNT(*) FROM FOLIO_USUARIO')" 1
check "and differs" fails equals "$(head -n 1 "$FOLIO_SERVICE_PASSWORD_FILE")" "$first"

finish
