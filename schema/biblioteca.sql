/*
  BIBLIOTECA: the tables and key generators of the lending desk.

  This script creates objects only; scripts/create-database.sh creates the
  database itself (default character set WIN1252) and runs it. It needs no
  COMMIT of its own: isql commits each DDL statement, and so does the
  programs' own script runner.

  Decisions beyond the six tables, their keys and the two detail references:

  - The two detail references (LIVRO_ITEM.IDLIVRO, EMPRESTIMO_ITEM.IDEMPRESTIMO)
    are foreign keys that cascade on delete and on update: deleting a book
    removes its copies, deleting a loan removes its lines.
  - The other three references (LIVRO.IDEDITORA, EMPRESTIMO.IDPESSOA,
    EMPRESTIMO_ITEM.IDLIVRO_ITEM) are not declared as foreign keys. The desk
    reads them through left joins and keeps showing a book whose publisher,
    or a loan whose borrower, has been deleted (with an empty name); a
    foreign key would refuse those deletions, and deleting a book that was
    ever lent would fail on its loan lines. They are indexed instead, as the
    joins, the loan search by borrower and the check for a copy's open loan
    line look rows up by them.
  - STATUS holds 'D' (available) or 'E' (on loan) and nothing else.
  - The generators start at 0, so the first key drawn (GEN_ID(..., 1)) is 1,
    and every key drawn is positive: 0 and -1 keep their meanings as the
    placeholder of a new master and the key of a failed draw.
*/

CREATE TABLE EDITORA (
  IDEDITORA INTEGER NOT NULL,
  EDITORA VARCHAR(100) NOT NULL,
  CONSTRAINT PK_EDITORA PRIMARY KEY (IDEDITORA)
);

CREATE TABLE PESSOA (
  IDPESSOA INTEGER NOT NULL,
  PESSOA VARCHAR(100) NOT NULL,
  ENDERECO VARCHAR(100) NOT NULL,
  BAIRRO VARCHAR(100) NOT NULL,
  CIDADE VARCHAR(100) NOT NULL,
  ESTADO CHAR(2) NOT NULL,
  TELEFONE VARCHAR(11) NOT NULL,
  CONSTRAINT PK_PESSOA PRIMARY KEY (IDPESSOA)
);

CREATE TABLE LIVRO (
  IDLIVRO INTEGER NOT NULL,
  IDEDITORA INTEGER NOT NULL,
  LIVRO VARCHAR(100) NOT NULL,
  QUANTIDADE INTEGER NOT NULL,
  CONSTRAINT PK_LIVRO PRIMARY KEY (IDLIVRO)
);

CREATE TABLE LIVRO_ITEM (
  IDLIVRO_ITEM INTEGER NOT NULL,
  IDLIVRO INTEGER NOT NULL,
  ITEM INTEGER NOT NULL,
  STATUS CHAR(1) NOT NULL,
  DATA_ENTRADA DATE,
  CONSTRAINT PK_LIVRO_ITEM PRIMARY KEY (IDLIVRO_ITEM),
  CONSTRAINT FK_LIVRO_ITEM_LIVRO FOREIGN KEY (IDLIVRO) REFERENCES LIVRO (IDLIVRO)
    ON DELETE CASCADE ON UPDATE CASCADE,
  CONSTRAINT CK_LIVRO_ITEM_STATUS CHECK (STATUS IN ('D', 'E'))
);

CREATE TABLE EMPRESTIMO (
  IDEMPRESTIMO INTEGER NOT NULL,
  IDPESSOA INTEGER NOT NULL,
  DATA_EMPRESTIMO DATE NOT NULL,
  CONSTRAINT PK_EMPRESTIMO PRIMARY KEY (IDEMPRESTIMO)
);

CREATE TABLE EMPRESTIMO_ITEM (
  IDEMPRESTIMO_ITEM INTEGER NOT NULL,
  IDEMPRESTIMO INTEGER NOT NULL,
  IDLIVRO_ITEM INTEGER NOT NULL,
  DATA_PREVISTA DATE NOT NULL,
  DATA_DEVOLUCAO DATE,
  CONSTRAINT PK_EMPRESTIMO_ITEM PRIMARY KEY (IDEMPRESTIMO_ITEM),
  CONSTRAINT FK_EMPRESTIMO_ITEM_EMPRESTIMO FOREIGN KEY (IDEMPRESTIMO)
    REFERENCES EMPRESTIMO (IDEMPRESTIMO) ON DELETE CASCADE ON UPDATE CASCADE
);

CREATE INDEX IX_LIVRO_IDEDITORA ON LIVRO (IDEDITORA);
CREATE INDEX IX_EMPRESTIMO_IDPESSOA ON EMPRESTIMO (IDPESSOA);
CREATE INDEX IX_EMPRESTIMO_ITEM_IDLIVRO_ITEM ON EMPRESTIMO_ITEM (IDLIVRO_ITEM);

CREATE GENERATOR GEN_IDEDITORA;
CREATE GENERATOR GEN_IDPESSOA;
CREATE GENERATOR GEN_IDLIVRO;
CREATE GENERATOR GEN_IDLIVRO_ITEM;
CREATE GENERATOR GEN_IDEMPRESTIMO;
CREATE GENERATOR GEN_IDEMPRESTIMO_ITEM;
