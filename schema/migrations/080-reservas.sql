/*
  Holds: a borrower waits for a title, and a copy that comes back is set
  aside for the first borrower in its queue.

  RESERVA holds one row per hold, never deleted, so that the queue of a
  title and what became of each hold can be read back:

  - IDRESERVA: key, from GEN_IDRESERVA. ORDEM places the hold in its
    title's queue (the lowest first); a new hold takes its own key, so that
    the first placed is the first served, and moving a hold down swaps its
    ORDEM with the next one's.
  - SITUACAO: 'A' waiting, 'S' a copy set aside (IDLIVRO_ITEM, since
    DATA_SEPARACAO, to be picked up until RETIRAR_ATE), and three ends that
    never change again: 'T' met by a loan (IDEMPRESTIMO), 'C' cancelled,
    'X' expired (not picked up in time). DATA_FIM says when it ended.
  - SUSPENSA_ATE: a waiting hold is skipped up to and including that day,
    keeping its place.

  A borrower holds a title once at a time (UQ_RESERVA_ATIVA), and a copy is
  set aside for one hold at most (UQ_RESERVA_SEPARADO): both are unique
  indexes over what the row is while active, so that two servers that try
  at once take turns and the second is refused.

  LIVRO_ITEM.STATUS gets a third value, 'R': set aside for a hold, neither on
  the shelf nor on loan. The copy lookup and the scan offer only 'D'. The
  check is one named constraint over the list of letters: a later state of
  a copy drops CK_LIVRO_ITEM_STATUS and adds it again with its letter.

  PARAMETROS.DIAS_RETIRADA: the days a borrower has to pick up a copy set
  aside (7 by default); past them the hold expires and the copy passes on.

  LIBERACAO_RESERVA records each time a desk went past a hold or past the
  block of overdue copies on a hold, on purpose: lending a copy set aside for
  someone else, renewing a copy that a waiting hold wants, placing a hold on
  a title with a copy on the shelf, placing one for a borrower with overdue
  copies. Like LIBERACAO it refers to nothing by a foreign key and is never
  deleted.
*/

ALTER TABLE LIVRO_ITEM DROP CONSTRAINT CK_LIVRO_ITEM_STATUS;
ALTER TABLE LIVRO_ITEM ADD CONSTRAINT CK_LIVRO_ITEM_STATUS CHECK (STATUS IN ('D', 'E', 'R'));

ALTER TABLE PARAMETROS ADD DIAS_RETIRADA INTEGER DEFAULT 7 NOT NULL;
UPDATE PARAMETROS SET DIAS_RETIRADA = 7 WHERE DIAS_RETIRADA IS NULL;
ALTER TABLE PARAMETROS ADD CONSTRAINT CK_PARAMETROS_DIAS_RETIRADA
  CHECK (DIAS_RETIRADA BETWEEN 1 AND 365);

CREATE TABLE RESERVA (
  IDRESERVA INTEGER NOT NULL,
  IDLIVRO INTEGER NOT NULL,
  IDPESSOA INTEGER NOT NULL,
  DATA_RESERVA TIMESTAMP DEFAULT CURRENT_TIMESTAMP NOT NULL,
  ORDEM INTEGER NOT NULL,
  SITUACAO CHAR(1) DEFAULT 'A' NOT NULL,
  SUSPENSA_ATE DATE,
  IDLIVRO_ITEM INTEGER,
  DATA_SEPARACAO DATE,
  RETIRAR_ATE DATE,
  IDEMPRESTIMO INTEGER,
  DATA_FIM TIMESTAMP,
  CONSTRAINT PK_RESERVA PRIMARY KEY (IDRESERVA),
  CONSTRAINT CK_RESERVA_SITUACAO CHECK (SITUACAO IN ('A', 'S', 'T', 'C', 'X')),
  CONSTRAINT CK_RESERVA_SEPARADA CHECK (SITUACAO <> 'S' OR
    (IDLIVRO_ITEM IS NOT NULL AND DATA_SEPARACAO IS NOT NULL AND RETIRAR_ATE IS NOT NULL)),
  CONSTRAINT CK_RESERVA_ATENDIDA CHECK (SITUACAO <> 'T' OR IDEMPRESTIMO IS NOT NULL)
);

CREATE UNIQUE INDEX UQ_RESERVA_ATIVA ON RESERVA COMPUTED BY
  (CASE WHEN SITUACAO IN ('A', 'S') THEN IDLIVRO || '/' || IDPESSOA END);
CREATE UNIQUE INDEX UQ_RESERVA_SEPARADO ON RESERVA COMPUTED BY
  (CASE WHEN SITUACAO = 'S' THEN IDLIVRO_ITEM END);
CREATE INDEX IX_RESERVA_LIVRO ON RESERVA (IDLIVRO, SITUACAO, ORDEM);
CREATE INDEX IX_RESERVA_PESSOA ON RESERVA (IDPESSOA);

CREATE GENERATOR GEN_IDRESERVA;

CREATE EXCEPTION RESERVA_ENCERRADA 'A reserva ja foi encerrada e nao muda mais';

CREATE TABLE LIBERACAO_RESERVA (
  IDLIBERACAO_RESERVA INTEGER NOT NULL,
  IDRESERVA INTEGER,
  IDLIVRO INTEGER NOT NULL,
  IDPESSOA INTEGER NOT NULL,
  IDEMPRESTIMO INTEGER,
  ESTACAO VARCHAR(100) NOT NULL,
  DATA_HORA TIMESTAMP DEFAULT CURRENT_TIMESTAMP NOT NULL,
  MOTIVO VARCHAR(300) NOT NULL,
  CONSTRAINT PK_LIBERACAO_RESERVA PRIMARY KEY (IDLIBERACAO_RESERVA)
);

CREATE GENERATOR GEN_IDLIBERACAO_RESERVA;

SET TERM ^ ;

/* An ended hold stays as it ended; its key, title and borrower never change. */
CREATE TRIGGER RESERVA_ENCERRADA_FICA FOR RESERVA BEFORE UPDATE AS
BEGIN
  IF (OLD.SITUACAO IN ('T', 'C', 'X') OR NEW.IDRESERVA <> OLD.IDRESERVA OR
      NEW.IDLIVRO <> OLD.IDLIVRO OR NEW.IDPESSOA <> OLD.IDPESSOA) THEN
    EXCEPTION RESERVA_ENCERRADA;
  IF (NEW.SITUACAO IN ('T', 'C', 'X') AND NEW.DATA_FIM IS NULL) THEN
    NEW.DATA_FIM = CURRENT_TIMESTAMP;
END^

CREATE TRIGGER RESERVA_AUDITA_INS FOR RESERVA AFTER INSERT AS
BEGIN
  INSERT INTO FOLIO_AUDITORIA (ACAO, TABELA, CHAVE, DETALHE)
  VALUES ('RESERVA', 'RESERVA', NEW.IDRESERVA,
          'livro ' || NEW.IDLIVRO || ', pessoa ' || NEW.IDPESSOA || ': colocada');
END^

CREATE TRIGGER RESERVA_AUDITA_UPD FOR RESERVA AFTER UPDATE AS
DECLARE MUDOU VARCHAR(120);
BEGIN
  MUDOU = NULL;
  IF (NEW.SITUACAO <> OLD.SITUACAO) THEN
    MUDOU = CASE NEW.SITUACAO
      WHEN 'A' THEN 'volta a esperar (exemplar ' || COALESCE(OLD.IDLIVRO_ITEM, 0) || ' liberado)'
      WHEN 'S' THEN 'exemplar ' || NEW.IDLIVRO_ITEM || ' separado ate ' || NEW.RETIRAR_ATE
      WHEN 'T' THEN 'atendida pelo emprestimo ' || NEW.IDEMPRESTIMO
      WHEN 'C' THEN 'cancelada'
      WHEN 'X' THEN 'expirada (exemplar ' || COALESCE(OLD.IDLIVRO_ITEM, 0) || ')'
    END;
  ELSE IF (NEW.IDLIVRO_ITEM IS DISTINCT FROM OLD.IDLIVRO_ITEM) THEN
    MUDOU = 'exemplar ' || COALESCE(NEW.IDLIVRO_ITEM, 0) || ' separado ate ' ||
          COALESCE(CAST(NEW.RETIRAR_ATE AS VARCHAR(10)), '-');
  IF (NEW.SUSPENSA_ATE IS DISTINCT FROM OLD.SUSPENSA_ATE) THEN
    MUDOU = COALESCE(MUDOU || '; ', '') ||
          COALESCE('suspensa ate ' || NEW.SUSPENSA_ATE, 'suspensao retirada');
  IF (NEW.ORDEM <> OLD.ORDEM) THEN
    MUDOU = COALESCE(MUDOU || '; ', '') || 'ordem ' || OLD.ORDEM || ' para ' || NEW.ORDEM;
  IF (MUDOU IS NOT NULL) THEN
    INSERT INTO FOLIO_AUDITORIA (ACAO, TABELA, CHAVE, DETALHE)
    VALUES ('RESERVA', 'RESERVA', NEW.IDRESERVA,
            SUBSTRING('livro ' || NEW.IDLIVRO || ', pessoa ' || NEW.IDPESSOA || ': ' || :MUDOU
                      FROM 1 FOR 200));
END^

CREATE TRIGGER LIBERACAO_RESERVA_AUDITA_INS FOR LIBERACAO_RESERVA AFTER INSERT AS
BEGIN
  INSERT INTO FOLIO_AUDITORIA (ACAO, TABELA, CHAVE, DETALHE)
  VALUES ('LIBERACAO', 'LIBERACAO_RESERVA', NEW.IDLIBERACAO_RESERVA,
          SUBSTRING('livro ' || NEW.IDLIVRO || ', pessoa ' || NEW.IDPESSOA || ', estacao ' ||
                    SUBSTRING(NEW.ESTACAO FROM 1 FOR 40) || ': ' || NEW.MOTIVO FROM 1 FOR 200));
END^

CREATE TRIGGER PARAMETROS_AUDITA_RETIRADA FOR PARAMETROS AFTER UPDATE AS
BEGIN
  IF (NEW.DIAS_RETIRADA <> OLD.DIAS_RETIRADA) THEN
    INSERT INTO FOLIO_AUDITORIA (ACAO, TABELA, CHAVE, DETALHE)
    VALUES ('REGRAS', 'PARAMETROS', NEW.IDPARAMETROS,
            'retirada de reserva ' || OLD.DIAS_RETIRADA || ' para ' || NEW.DIAS_RETIRADA ||
            ' dias');
END^

SET TERM ; ^

-- Everyone reads the holds; the counter places, meets, cancels and moves
-- them; nobody deletes one.
GRANT SELECT ON RESERVA TO BALCAO, ACERVO, "ADMIN";
GRANT INSERT, UPDATE ON RESERVA TO BALCAO, "ADMIN";
-- A copy the collection adds goes to the first reader waiting for its title.
GRANT UPDATE ON RESERVA TO ACERVO;
GRANT USAGE ON GENERATOR GEN_IDRESERVA TO BALCAO, "ADMIN";

GRANT INSERT ON LIBERACAO_RESERVA TO BALCAO, "ADMIN";
GRANT SELECT ON LIBERACAO_RESERVA TO "ADMIN";
GRANT USAGE ON GENERATOR GEN_IDLIBERACAO_RESERVA TO BALCAO, "ADMIN";
GRANT USAGE ON EXCEPTION RESERVA_ENCERRADA TO BALCAO, ACERVO, "ADMIN";
