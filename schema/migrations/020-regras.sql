/*
  The library's circulation rules, set once for every desk.

  PARAMETROS holds one row (IDPARAMETROS = 1), made here with the defaults,
  which keep the desk as it was before the rules: a new line is expected
  back the day it is added, a borrower may hold any number of copies, and an
  overdue copy blocks nothing. A site may also set the rules by SQL, as in
  UPDATE PARAMETROS SET MAX_EXEMPLARES = 5, BLOQUEAR_ATRASO = 'S'.

  - DIAS_EMPRESTIMO: days after the loan date a new line is expected back
    (0: the day it is added).
  - DIAS_RENOVACAO: a renewal moves the expected date to today plus this.
  - MAX_RENOVACOES: the most renewals of one line (0: none allowed).
  - MAX_EXEMPLARES: the most copies one borrower holds at once (0: no limit).
  - BLOQUEAR_ATRASO: 'S' refuses new lines and renewals to a borrower with
    an overdue copy; 'N' does not.

  EMPRESTIMO_ITEM.RENOVACOES counts a line's renewals; lines that exist get 0.

  LIBERACAO records each save in which a desk lent to a borrower whom an
  overdue copy blocked, on purpose: which desk (its host name), when, for
  which loan and borrower, and the overdue copies it lent past. It refers to
  nothing by a foreign key, so that deleting a loan or a person keeps it,
  and the programs never delete from it.
*/

CREATE TABLE PARAMETROS (
  IDPARAMETROS INTEGER NOT NULL,
  DIAS_EMPRESTIMO INTEGER DEFAULT 0 NOT NULL,
  DIAS_RENOVACAO INTEGER DEFAULT 7 NOT NULL,
  MAX_RENOVACOES INTEGER DEFAULT 2 NOT NULL,
  MAX_EXEMPLARES INTEGER DEFAULT 0 NOT NULL,
  BLOQUEAR_ATRASO CHAR(1) DEFAULT 'N' NOT NULL,
  CONSTRAINT PK_PARAMETROS PRIMARY KEY (IDPARAMETROS),
  CONSTRAINT CK_PARAMETROS_UMA CHECK (IDPARAMETROS = 1),
  CONSTRAINT CK_PARAMETROS_DIAS_EMPRESTIMO CHECK (DIAS_EMPRESTIMO BETWEEN 0 AND 3650),
  CONSTRAINT CK_PARAMETROS_DIAS_RENOVACAO CHECK (DIAS_RENOVACAO BETWEEN 0 AND 3650),
  CONSTRAINT CK_PARAMETROS_MAX_RENOVACOES CHECK (MAX_RENOVACOES BETWEEN 0 AND 999),
  CONSTRAINT CK_PARAMETROS_MAX_EXEMPLARES CHECK (MAX_EXEMPLARES BETWEEN 0 AND 999),
  CONSTRAINT CK_PARAMETROS_BLOQUEAR_ATRASO CHECK (BLOQUEAR_ATRASO IN ('S', 'N'))
);

INSERT INTO PARAMETROS (IDPARAMETROS) VALUES (1);

ALTER TABLE EMPRESTIMO_ITEM ADD RENOVACOES INTEGER DEFAULT 0 NOT NULL;

UPDATE EMPRESTIMO_ITEM SET RENOVACOES = 0 WHERE RENOVACOES IS NULL;

/* The open lines past their expected date, which a save looks up for the
   borrower it lends to: few in a library, however many lines it keeps. */
CREATE INDEX IX_EMPRESTIMO_ITEM_ATRASO ON EMPRESTIMO_ITEM (DATA_DEVOLUCAO, DATA_PREVISTA);

CREATE TABLE LIBERACAO (
  IDLIBERACAO INTEGER NOT NULL,
  IDEMPRESTIMO INTEGER NOT NULL,
  IDPESSOA INTEGER NOT NULL,
  ESTACAO VARCHAR(100) NOT NULL,
  DATA_HORA TIMESTAMP DEFAULT CURRENT_TIMESTAMP NOT NULL,
  ATRASOS VARCHAR(1000) NOT NULL,
  CONSTRAINT PK_LIBERACAO PRIMARY KEY (IDLIBERACAO)
);

CREATE INDEX IX_LIBERACAO_IDEMPRESTIMO ON LIBERACAO (IDEMPRESTIMO);

CREATE GENERATOR GEN_IDLIBERACAO;
