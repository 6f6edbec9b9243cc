/*
  The life of a copy and of a reader.

  LIVRO_ITEM.STATUS gets three more values beside 'D' on the shelf, 'E' on
  loan and 'R' set aside for a hold: 'P' lost, 'B' withdrawn, 'C' in repair.
  A copy in one of them is out of circulation: it has no open loan line
  (LIVRO_ITEM_ESTADO_BU refuses the state while one is open, and a loan of
  such a copy), and the lookup and the scan never offer it.
  LIVRO_ITEM_ESTADO keeps every change into or out of those three states
  with its date and reason, written by ServerFolio in the transaction that
  changes the copy (a copy's latest row says since when and why it is in
  its state), each one also written to the audit trail. The copy's own row
  gains no column, so that what reads or writes it stays as it was.

  EMPRESTIMO_ITEM.EXTRAVIADO 'S' marks a line closed because its reader lost
  the copy ("Extraviado" in the return form): its DATA_DEVOLUCAO is the day the
  loss was recorded, and the copy became 'P'. Lines there are read 'N'.

  PESSOA.VALIDADE_CARTAO is the last day of a reader's card (Null: it never
  expires); a new reader gets today plus PARAMETROS.MESES_CARTAO months (0:
  cards do not expire). An expired card refuses new loans and renewals
  unless the desk goes past it on purpose, recorded in LIBERACAO with TIPO
  'C' (the overdue block's rows are 'A').

  PESSOA.DATA_ANONIMIZACAO is the day the reader's personal data was
  erased on request: the row keeps its key (and so its loans, for the
  library's counts) and never changes again (PESSOA_ANONIMA_FICA).
*/

ALTER TABLE LIVRO_ITEM DROP CONSTRAINT CK_LIVRO_ITEM_STATUS;
ALTER TABLE LIVRO_ITEM ADD CONSTRAINT CK_LIVRO_ITEM_STATUS
  CHECK (STATUS IN ('D', 'E', 'R', 'P', 'B', 'C'));

ALTER TABLE EMPRESTIMO_ITEM ADD EXTRAVIADO CHAR(1) DEFAULT 'N' NOT NULL;
ALTER TABLE EMPRESTIMO_ITEM ADD CONSTRAINT CK_EMPRESTIMO_ITEM_EXTRAVIADO
  CHECK (EXTRAVIADO IN ('S', 'N'));

ALTER TABLE PESSOA ADD VALIDADE_CARTAO DATE;
ALTER TABLE PESSOA ADD DATA_ANONIMIZACAO DATE;

ALTER TABLE PARAMETROS ADD MESES_CARTAO INTEGER DEFAULT 0 NOT NULL;
ALTER TABLE PARAMETROS ADD CONSTRAINT CK_PARAMETROS_MESES_CARTAO
  CHECK (MESES_CARTAO BETWEEN 0 AND 120);

ALTER TABLE LIBERACAO ADD TIPO CHAR(1) DEFAULT 'A' NOT NULL;
ALTER TABLE LIBERACAO ADD CONSTRAINT CK_LIBERACAO_TIPO CHECK (TIPO IN ('A', 'C'));

/* Every change of a copy into or out of 'P', 'B' or 'C'; never deleted, and
   kept when the copy is deleted (no foreign key). IDEMPRESTIMO_ITEM names
   the line closed as lost, for a copy lost at the counter. */
CREATE TABLE LIVRO_ITEM_ESTADO (
  IDLIVRO_ITEM_ESTADO INTEGER NOT NULL,
  IDLIVRO_ITEM INTEGER NOT NULL,
  ANTERIOR CHAR(1) NOT NULL,
  ESTADO CHAR(1) NOT NULL,
  DATA_ESTADO DATE NOT NULL,
  MOTIVO VARCHAR(200),
  IDEMPRESTIMO_ITEM INTEGER,
  MOMENTO TIMESTAMP DEFAULT CURRENT_TIMESTAMP NOT NULL,
  USUARIO VARCHAR(63) DEFAULT CURRENT_USER NOT NULL,
  CONSTRAINT PK_LIVRO_ITEM_ESTADO PRIMARY KEY (IDLIVRO_ITEM_ESTADO)
);

CREATE INDEX IX_LIVRO_ITEM_ESTADO_COPIA ON LIVRO_ITEM_ESTADO (IDLIVRO_ITEM);

CREATE GENERATOR GEN_IDLIVRO_ITEM_ESTADO;

/* A line's loss is found by the copy's lines that are lost. */
CREATE INDEX IX_EMPRESTIMO_ITEM_EXTRAVIADO ON EMPRESTIMO_ITEM (IDLIVRO_ITEM, EXTRAVIADO);

CREATE EXCEPTION EXEMPLAR_FORA_DE_CIRCULACAO
  'Um exemplar emprestado nao fica extraviado, baixado ou em reparo, nem um destes e emprestado';
CREATE EXCEPTION PESSOA_ANONIMIZADA 'Os dados da pessoa foram apagados a pedido e nao mudam mais';

SET TERM ^ ;

/* The invariant of a copy: it is out ('E') exactly when it has an open line,
   whatever its other state. */
CREATE TRIGGER LIVRO_ITEM_ESTADO_BU FOR LIVRO_ITEM BEFORE UPDATE AS
BEGIN
  IF (NEW.STATUS IS DISTINCT FROM OLD.STATUS) THEN
  BEGIN
    IF (NEW.STATUS IN ('P', 'B', 'C') AND EXISTS (SELECT 1 FROM EMPRESTIMO_ITEM
        WHERE EMPRESTIMO_ITEM.IDLIVRO_ITEM = NEW.IDLIVRO_ITEM
        AND EMPRESTIMO_ITEM.DATA_DEVOLUCAO IS NULL)) THEN
      EXCEPTION EXEMPLAR_FORA_DE_CIRCULACAO;
    IF (OLD.STATUS IN ('P', 'B', 'C') AND NEW.STATUS = 'E') THEN
      EXCEPTION EXEMPLAR_FORA_DE_CIRCULACAO;
  END
END^

CREATE TRIGGER LIVRO_ITEM_ESTADO_AUDITA_INS FOR LIVRO_ITEM_ESTADO AFTER INSERT AS
BEGIN
  INSERT INTO FOLIO_AUDITORIA (ACAO, TABELA, CHAVE, DETALHE)
  VALUES ('ESTADO', 'LIVRO_ITEM', NEW.IDLIVRO_ITEM,
          SUBSTRING('exemplar ' || NEW.IDLIVRO_ITEM || ': ' || NEW.ANTERIOR || ' para ' ||
                    NEW.ESTADO || ' em ' || NEW.DATA_ESTADO ||
                    COALESCE(', linha ' || NEW.IDEMPRESTIMO_ITEM, '') ||
                    COALESCE(': ' || NEW.MOTIVO, '') FROM 1 FOR 200));
END^

/* A line closed as lost says so in the trail, not "devolvido". */
CREATE OR ALTER TRIGGER EMPRESTIMO_ITEM_AUDITA_UPD FOR EMPRESTIMO_ITEM AFTER UPDATE AS
BEGIN
  IF (OLD.DATA_DEVOLUCAO IS NULL AND NEW.DATA_DEVOLUCAO IS NOT NULL AND
      NEW.EXTRAVIADO = 'S') THEN
    INSERT INTO FOLIO_AUDITORIA (ACAO, TABELA, CHAVE, DETALHE)
    VALUES ('EXTRAVIO', 'EMPRESTIMO_ITEM', NEW.IDEMPRESTIMO_ITEM,
            'exemplar ' || NEW.IDLIVRO_ITEM || ', extraviado em ' || NEW.DATA_DEVOLUCAO);
  ELSE IF (OLD.DATA_DEVOLUCAO IS NULL AND NEW.DATA_DEVOLUCAO IS NOT NULL) THEN
    INSERT INTO FOLIO_AUDITORIA (ACAO, TABELA, CHAVE, DETALHE)
    VALUES ('DEVOLUCAO', 'EMPRESTIMO_ITEM', NEW.IDEMPRESTIMO_ITEM,
            'exemplar ' || NEW.IDLIVRO_ITEM || ', devolvido em ' || NEW.DATA_DEVOLUCAO);
  IF (NEW.DATA_PREVISTA IS DISTINCT FROM OLD.DATA_PREVISTA) THEN
    INSERT INTO FOLIO_AUDITORIA (ACAO, TABELA, CHAVE, DETALHE)
    VALUES ('RENOVACAO', 'EMPRESTIMO_ITEM', NEW.IDEMPRESTIMO_ITEM,
            'exemplar ' || NEW.IDLIVRO_ITEM || ', previsto de ' || OLD.DATA_PREVISTA ||
            ' para ' || NEW.DATA_PREVISTA);
  IF (OLD.DATA_DEVOLUCAO IS NOT NULL AND NEW.DATA_DEVOLUCAO IS DISTINCT FROM OLD.DATA_DEVOLUCAO) THEN
    INSERT INTO FOLIO_AUDITORIA (ACAO, TABELA, CHAVE, DETALHE)
    VALUES ('DEVOLUCAO', 'EMPRESTIMO_ITEM', NEW.IDEMPRESTIMO_ITEM,
            'exemplar ' || NEW.IDLIVRO_ITEM || ', devolucao mudada de ' || OLD.DATA_DEVOLUCAO ||
            ' para ' || COALESCE(CAST(NEW.DATA_DEVOLUCAO AS VARCHAR(10)), 'nenhuma'));
  IF (NEW.EXTRAVIADO <> OLD.EXTRAVIADO AND NOT (OLD.DATA_DEVOLUCAO IS NULL AND
      NEW.DATA_DEVOLUCAO IS NOT NULL)) THEN
    INSERT INTO FOLIO_AUDITORIA (ACAO, TABELA, CHAVE, DETALHE)
    VALUES ('EXTRAVIO', 'EMPRESTIMO_ITEM', NEW.IDEMPRESTIMO_ITEM,
            'exemplar ' || NEW.IDLIVRO_ITEM || ', extraviado ' || OLD.EXTRAVIADO || ' para ' ||
            NEW.EXTRAVIADO);
END^

/* A new reader's card runs for the library's length; 0 months: no expiry. */
CREATE TRIGGER PESSOA_CARTAO_BI FOR PESSOA BEFORE INSERT AS
DECLARE MESES INTEGER;
BEGIN
  IF (NEW.VALIDADE_CARTAO IS NULL) THEN
  BEGIN
    MESES = 0;
    SELECT PARAMETROS.MESES_CARTAO FROM PARAMETROS WHERE PARAMETROS.IDPARAMETROS = 1
      INTO :MESES;
    IF (COALESCE(MESES, 0) > 0) THEN
      NEW.VALIDADE_CARTAO = DATEADD(MESES MONTH TO CURRENT_DATE);
  END
  NEW.DATA_ANONIMIZACAO = NULL;
END^

/* Erased on request: what was erased never comes back, whatever writes the row. */
CREATE TRIGGER PESSOA_ANONIMA_FICA FOR PESSOA BEFORE UPDATE AS
BEGIN
  IF (OLD.DATA_ANONIMIZACAO IS NOT NULL) THEN
    EXCEPTION PESSOA_ANONIMIZADA;
END^

CREATE TRIGGER PESSOA_AUDITA_CARTAO FOR PESSOA AFTER UPDATE AS
BEGIN
  IF (NEW.VALIDADE_CARTAO IS DISTINCT FROM OLD.VALIDADE_CARTAO) THEN
    INSERT INTO FOLIO_AUDITORIA (ACAO, TABELA, CHAVE, DETALHE)
    VALUES ('CARTAO', 'PESSOA', NEW.IDPESSOA,
            'validade do cartao de ' || COALESCE(CAST(OLD.VALIDADE_CARTAO AS VARCHAR(10)), 'nenhuma') ||
            ' para ' || COALESCE(CAST(NEW.VALIDADE_CARTAO AS VARCHAR(10)), 'nenhuma'));
  /* Without the data erased: only that it was. */
  IF (OLD.DATA_ANONIMIZACAO IS NULL AND NEW.DATA_ANONIMIZACAO IS NOT NULL) THEN
    INSERT INTO FOLIO_AUDITORIA (ACAO, TABELA, CHAVE, DETALHE)
    VALUES ('ANONIMIZACAO', 'PESSOA', NEW.IDPESSOA, 'dados pessoais apagados a pedido');
END^

CREATE TRIGGER PARAMETROS_AUDITA_CARTAO FOR PARAMETROS AFTER UPDATE AS
BEGIN
  IF (NEW.MESES_CARTAO <> OLD.MESES_CARTAO) THEN
    INSERT INTO FOLIO_AUDITORIA (ACAO, TABELA, CHAVE, DETALHE)
    VALUES ('REGRAS', 'PARAMETROS', NEW.IDPARAMETROS,
            'validade do cartao ' || OLD.MESES_CARTAO || ' para ' || NEW.MESES_CARTAO ||
            ' meses');
END^

SET TERM ; ^

-- Everyone reads the changes of state; only the trigger writes them.
GRANT SELECT ON LIVRO_ITEM_ESTADO TO BALCAO, ACERVO, "ADMIN";
-- The counter records a copy lost at the counter and one found; the
-- collection every other change (the server checks who may do which).
GRANT INSERT ON LIVRO_ITEM_ESTADO TO BALCAO, ACERVO, "ADMIN";
GRANT USAGE ON GENERATOR GEN_IDLIVRO_ITEM_ESTADO TO BALCAO, ACERVO, "ADMIN";
-- The copy's state, which ACERVO and ADMIN may change already.
GRANT SELECT ON EMPRESTIMO_ITEM TO TRIGGER LIVRO_ITEM_ESTADO_BU;
GRANT SELECT ON PARAMETROS TO TRIGGER PESSOA_CARTAO_BI;
GRANT USAGE ON EXCEPTION EXEMPLAR_FORA_DE_CIRCULACAO TO BALCAO, ACERVO, "ADMIN";
GRANT USAGE ON EXCEPTION PESSOA_ANONIMIZADA TO BALCAO, ACERVO, "ADMIN";
