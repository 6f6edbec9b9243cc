/*
  The record of the schema's migrations: one row per migration applied to
  this database, written in the same run as the migration itself. The
  migrations are the files of schema/migrations, applied in the order of the
  number their name starts with, each once: to a new database right after
  biblioteca.sql, to an existing one by scripts/create-database.sh (the
  set-up runs it). A migration only adds: it never drops a table, a column
  or a row that holds the library's data.
*/

CREATE TABLE FOLIO_VERSAO (
  VERSAO INTEGER NOT NULL,
  NOME VARCHAR(100) NOT NULL,
  APLICADA TIMESTAMP DEFAULT CURRENT_TIMESTAMP NOT NULL,
  CONSTRAINT PK_FOLIO_VERSAO PRIMARY KEY (VERSAO)
);
