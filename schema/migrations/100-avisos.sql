/*
  Notices to readers: a courtesy notice before a line is due, up to three
  reminders after it, and a copy set aside for a hold, by e-mail or by a
  printed letter.

  PESSOA.EMAIL is where a reader's notices go (empty: none) and
  PESSOA.AVISO_POR how they want to be told: 'E' by e-mail (a letter when
  there is no address), 'C' by letter, 'N' not at all. ServerFolio refuses
  an address that is not one, naming the field.

  The library's rules in PARAMETROS:
  - DIAS_CORTESIA: a line gets a courtesy notice once in the last so many
    days before it is due (0: none).
  - AVISO_ATRASO1, 2, 3: the reminders go out at so many days after the due
    date; 0 turns one off (and the ones after it), otherwise each comes later
    than the one before.
  - AVISO_RESERVA: 'S' tells the reader of a copy set aside for their hold.
  - BIBLIOTECA, EMAIL_BIBLIOTECA: the name the notices are signed with and
    the address they are sent from.

  FOLIO_MODELO_AVISO holds the texts an ADMIN wrote for one kind of notice
  (TIPO 'C' courtesy, 'A' overdue, 'R' hold ready): subject, text and the
  line written per copy, with placeholders ({nome}, {itens}, ...). A kind
  without a row uses the texts ServerFolio comes with.

  FOLIO_AVISO is the ledger: one row per notice a run decided, written in
  the transaction that read the lines it lists: the reader, kind, reminder
  number (the highest of its lines), the day of the run, how it went
  (MEIO 'E' e-mail, 'C' letter), to whom (DESTINO: the address, or the
  letter's postal address), what it said and the outcome: RESULTADO 'E' sent
  (the mail server accepted it), 'C' letter made, 'F' failed (MENSAGEM: why).
  FOLIO_AVISO_LINHA lists the lines and holds a notice that went out told
  of, each with the date it concerned (the due date, or the day the copy was
  set aside) and the reminder number: the unique key makes "never twice"
  hold across every ServerFolio at once. A failed notice lists none, so the
  next run sends it again. The ledger refers to nothing by a foreign key and
  is never changed or deleted by the desk.

  Audit: PESSOA's and PARAMETROS's triggers of 085 are written again with
  the new columns, and the templates get triggers of the same kind (one row
  per change, the fields listed; CHAVE is empty, TIPO names the template).
  The ledger writes no audit rows: it is itself the record of what was sent,
  by whom (USUARIO, filled as the trail's) and when, and nobody may change
  or delete a row of it, so an audit row would only repeat each one.
*/

ALTER TABLE PESSOA ADD EMAIL VARCHAR(100);
ALTER TABLE PESSOA ADD AVISO_POR CHAR(1) DEFAULT 'E' NOT NULL;
ALTER TABLE PESSOA ADD CONSTRAINT CK_PESSOA_AVISO_POR CHECK (AVISO_POR IN ('E', 'C', 'N'));

ALTER TABLE PARAMETROS ADD DIAS_CORTESIA INTEGER DEFAULT 2 NOT NULL;
ALTER TABLE PARAMETROS ADD AVISO_ATRASO1 INTEGER DEFAULT 1 NOT NULL;
ALTER TABLE PARAMETROS ADD AVISO_ATRASO2 INTEGER DEFAULT 7 NOT NULL;
ALTER TABLE PARAMETROS ADD AVISO_ATRASO3 INTEGER DEFAULT 14 NOT NULL;
ALTER TABLE PARAMETROS ADD AVISO_RESERVA CHAR(1) DEFAULT 'S' NOT NULL;
ALTER TABLE PARAMETROS ADD BIBLIOTECA VARCHAR(100) DEFAULT 'Biblioteca' NOT NULL;
ALTER TABLE PARAMETROS ADD EMAIL_BIBLIOTECA VARCHAR(100);
ALTER TABLE PARAMETROS ADD CONSTRAINT CK_PARAMETROS_DIAS_CORTESIA
  CHECK (DIAS_CORTESIA BETWEEN 0 AND 60);
ALTER TABLE PARAMETROS ADD CONSTRAINT CK_PARAMETROS_AVISOS_ATRASO
  CHECK (AVISO_ATRASO1 BETWEEN 0 AND 365 AND AVISO_ATRASO2 BETWEEN 0 AND 365 AND
         AVISO_ATRASO3 BETWEEN 0 AND 365 AND
         (AVISO_ATRASO2 = 0 OR AVISO_ATRASO2 > AVISO_ATRASO1) AND
         (AVISO_ATRASO3 = 0 OR AVISO_ATRASO3 > AVISO_ATRASO2) AND
         (AVISO_ATRASO1 > 0 OR AVISO_ATRASO2 = 0) AND (AVISO_ATRASO2 > 0 OR AVISO_ATRASO3 = 0));
ALTER TABLE PARAMETROS ADD CONSTRAINT CK_PARAMETROS_AVISO_RESERVA
  CHECK (AVISO_RESERVA IN ('S', 'N'));

CREATE TABLE FOLIO_MODELO_AVISO (
  TIPO CHAR(1) NOT NULL,
  ASSUNTO VARCHAR(200) NOT NULL,
  TEXTO VARCHAR(4000) NOT NULL,
  LINHA VARCHAR(400) NOT NULL,
  CONSTRAINT PK_FOLIO_MODELO_AVISO PRIMARY KEY (TIPO),
  CONSTRAINT CK_FOLIO_MODELO_AVISO_TIPO CHECK (TIPO IN ('C', 'A', 'R'))
);

CREATE TABLE FOLIO_AVISO (
  IDAVISO INTEGER NOT NULL,
  DIA DATE NOT NULL,
  MOMENTO TIMESTAMP DEFAULT CURRENT_TIMESTAMP NOT NULL,
  USUARIO VARCHAR(63) DEFAULT CURRENT_USER NOT NULL,
  IDPESSOA INTEGER NOT NULL,
  PESSOA VARCHAR(100),
  TIPO CHAR(1) NOT NULL,
  NUMERO INTEGER DEFAULT 0 NOT NULL,
  MEIO CHAR(1) NOT NULL,
  DESTINO VARCHAR(400),
  RESULTADO CHAR(1) NOT NULL,
  MENSAGEM VARCHAR(300),
  ASSUNTO VARCHAR(200),
  TEXTO VARCHAR(16000),
  CONSTRAINT PK_FOLIO_AVISO PRIMARY KEY (IDAVISO),
  CONSTRAINT CK_FOLIO_AVISO_TIPO CHECK (TIPO IN ('C', 'A', 'R')),
  CONSTRAINT CK_FOLIO_AVISO_MEIO CHECK (MEIO IN ('E', 'C')),
  CONSTRAINT CK_FOLIO_AVISO_RESULTADO CHECK (RESULTADO IN ('E', 'C', 'F'))
);
CREATE INDEX IX_FOLIO_AVISO_DIA ON FOLIO_AVISO (DIA);
CREATE INDEX IX_FOLIO_AVISO_PESSOA ON FOLIO_AVISO (IDPESSOA);

CREATE TABLE FOLIO_AVISO_LINHA (
  IDAVISO INTEGER NOT NULL,
  TIPO CHAR(1) NOT NULL,
  IDEMPRESTIMO_ITEM INTEGER DEFAULT 0 NOT NULL,
  IDRESERVA INTEGER DEFAULT 0 NOT NULL,
  DATA_REF DATE NOT NULL,
  NUMERO INTEGER DEFAULT 0 NOT NULL,
  CONSTRAINT UQ_FOLIO_AVISO_LINHA UNIQUE (IDEMPRESTIMO_ITEM, IDRESERVA, TIPO, DATA_REF, NUMERO)
);
CREATE INDEX IX_FOLIO_AVISO_LINHA_AVISO ON FOLIO_AVISO_LINHA (IDAVISO);

CREATE GENERATOR GEN_IDAVISO;

SET TERM ^ ;

/* Who and when are the attachment's own, whatever an insert says: who as
   FOLIO_AUDITORIA_QUEM finds them, the librarian (or the nightly job's user)
   that ServerFolio's attachment works for. */
CREATE TRIGGER FOLIO_AVISO_QUEM FOR FOLIO_AVISO BEFORE INSERT AS
BEGIN
  NEW.MOMENTO = CURRENT_TIMESTAMP;
  NEW.USUARIO = CURRENT_USER;
  IF (NOT EXISTS (SELECT 1 FROM FOLIO_USUARIO WHERE USUARIO = CURRENT_USER)) THEN
    NEW.USUARIO = COALESCE(RDB$GET_CONTEXT('USER_SESSION', 'FOLIO_USUARIO'), CURRENT_USER);
END^

/* The audit triggers of PESSOA and PARAMETROS again, listing the new
   columns, and those of the templates: one row per change, as 085's.
   Written by schema/tools/audit-triggers.py PESSOA PARAMETROS
   FOLIO_MODELO_AVISO. */
CREATE OR ALTER TRIGGER PESSOA_AUDITA_INC FOR PESSOA AFTER INSERT AS
BEGIN
  INSERT INTO FOLIO_AUDITORIA (ACAO, TABELA, CHAVE, DETALHE)
  VALUES ('INCLUSAO', 'PESSOA', NEW.IDPESSOA, SUBSTRING(
          'IDPESSOA: ' || COALESCE(NEW.IDPESSOA || '', 'nulo') || '; ' ||
          'PESSOA: ' || COALESCE(NEW.PESSOA || '', 'nulo') || '; ' ||
          'ENDERECO: ' || COALESCE(NEW.ENDERECO || '', 'nulo') || '; ' ||
          'BAIRRO: ' || COALESCE(NEW.BAIRRO || '', 'nulo') || '; ' ||
          'CIDADE: ' || COALESCE(NEW.CIDADE || '', 'nulo') || '; ' ||
          'ESTADO: ' || COALESCE(NEW.ESTADO || '', 'nulo') || '; ' ||
          'TELEFONE: ' || COALESCE(NEW.TELEFONE || '', 'nulo') || '; ' ||
          'EMAIL: ' || COALESCE(NEW.EMAIL || '', 'nulo') || '; ' ||
          'AVISO_POR: ' || COALESCE(NEW.AVISO_POR || '', 'nulo')
          FROM 1 FOR 2000));
END^

CREATE OR ALTER TRIGGER PESSOA_AUDITA_ALT FOR PESSOA AFTER UPDATE AS
  DECLARE D VARCHAR(8000) = '';
BEGIN
  IF (NEW.IDPESSOA IS DISTINCT FROM OLD.IDPESSOA) THEN
    D = D || '; IDPESSOA: ' || COALESCE(OLD.IDPESSOA || '', 'nulo') || ' -> ' ||
        COALESCE(NEW.IDPESSOA || '', 'nulo');
  IF (NEW.PESSOA IS DISTINCT FROM OLD.PESSOA) THEN
    D = D || '; PESSOA: ' || COALESCE(OLD.PESSOA || '', 'nulo') || ' -> ' ||
        COALESCE(NEW.PESSOA || '', 'nulo');
  IF (NEW.ENDERECO IS DISTINCT FROM OLD.ENDERECO) THEN
    D = D || '; ENDERECO: ' || COALESCE(OLD.ENDERECO || '', 'nulo') || ' -> ' ||
        COALESCE(NEW.ENDERECO || '', 'nulo');
  IF (NEW.BAIRRO IS DISTINCT FROM OLD.BAIRRO) THEN
    D = D || '; BAIRRO: ' || COALESCE(OLD.BAIRRO || '', 'nulo') || ' -> ' ||
        COALESCE(NEW.BAIRRO || '', 'nulo');
  IF (NEW.CIDADE IS DISTINCT FROM OLD.CIDADE) THEN
    D = D || '; CIDADE: ' || COALESCE(OLD.CIDADE || '', 'nulo') || ' -> ' ||
        COALESCE(NEW.CIDADE || '', 'nulo');
  IF (NEW.ESTADO IS DISTINCT FROM OLD.ESTADO) THEN
    D = D || '; ESTADO: ' || COALESCE(OLD.ESTADO || '', 'nulo') || ' -> ' ||
        COALESCE(NEW.ESTADO || '', 'nulo');
  IF (NEW.TELEFONE IS DISTINCT FROM OLD.TELEFONE) THEN
    D = D || '; TELEFONE: ' || COALESCE(OLD.TELEFONE || '', 'nulo') || ' -> ' ||
        COALESCE(NEW.TELEFONE || '', 'nulo');
  IF (NEW.EMAIL IS DISTINCT FROM OLD.EMAIL) THEN
    D = D || '; EMAIL: ' || COALESCE(OLD.EMAIL || '', 'nulo') || ' -> ' ||
        COALESCE(NEW.EMAIL || '', 'nulo');
  IF (NEW.AVISO_POR IS DISTINCT FROM OLD.AVISO_POR) THEN
    D = D || '; AVISO_POR: ' || COALESCE(OLD.AVISO_POR || '', 'nulo') || ' -> ' ||
        COALESCE(NEW.AVISO_POR || '', 'nulo');
  IF (D <> '') THEN
    INSERT INTO FOLIO_AUDITORIA (ACAO, TABELA, CHAVE, DETALHE)
    VALUES ('ALTERACAO', 'PESSOA', NEW.IDPESSOA, SUBSTRING(:D FROM 3 FOR 2000));
END^

CREATE OR ALTER TRIGGER PESSOA_AUDITA_DEL FOR PESSOA AFTER DELETE AS
BEGIN
  INSERT INTO FOLIO_AUDITORIA (ACAO, TABELA, CHAVE, DETALHE)
  VALUES ('EXCLUSAO', 'PESSOA', OLD.IDPESSOA, SUBSTRING(
          'IDPESSOA: ' || COALESCE(OLD.IDPESSOA || '', 'nulo') || '; ' ||
          'PESSOA: ' || COALESCE(OLD.PESSOA || '', 'nulo') || '; ' ||
          'ENDERECO: ' || COALESCE(OLD.ENDERECO || '', 'nulo') || '; ' ||
          'BAIRRO: ' || COALESCE(OLD.BAIRRO || '', 'nulo') || '; ' ||
          'CIDADE: ' || COALESCE(OLD.CIDADE || '', 'nulo') || '; ' ||
          'ESTADO: ' || COALESCE(OLD.ESTADO || '', 'nulo') || '; ' ||
          'TELEFONE: ' || COALESCE(OLD.TELEFONE || '', 'nulo') || '; ' ||
          'EMAIL: ' || COALESCE(OLD.EMAIL || '', 'nulo') || '; ' ||
          'AVISO_POR: ' || COALESCE(OLD.AVISO_POR || '', 'nulo')
          FROM 1 FOR 2000));
END^

CREATE OR ALTER TRIGGER PARAMETROS_AUDITA_INC FOR PARAMETROS AFTER INSERT AS
BEGIN
  INSERT INTO FOLIO_AUDITORIA (ACAO, TABELA, CHAVE, DETALHE)
  VALUES ('REGRAS', 'PARAMETROS', NEW.IDPARAMETROS, SUBSTRING(
          'IDPARAMETROS: ' || COALESCE(NEW.IDPARAMETROS || '', 'nulo') || '; ' ||
          'DIAS_EMPRESTIMO: ' || COALESCE(NEW.DIAS_EMPRESTIMO || '', 'nulo') || '; ' ||
          'DIAS_RENOVACAO: ' || COALESCE(NEW.DIAS_RENOVACAO || '', 'nulo') || '; ' ||
          'MAX_RENOVACOES: ' || COALESCE(NEW.MAX_RENOVACOES || '', 'nulo') || '; ' ||
          'MAX_EXEMPLARES: ' || COALESCE(NEW.MAX_EXEMPLARES || '', 'nulo') || '; ' ||
          'BLOQUEAR_ATRASO: ' || COALESCE(NEW.BLOQUEAR_ATRASO || '', 'nulo') || '; ' ||
          'LIBERAR_ATRASO: ' || COALESCE(NEW.LIBERAR_ATRASO || '', 'nulo') || '; ' ||
          'DIAS_RETIRADA: ' || COALESCE(NEW.DIAS_RETIRADA || '', 'nulo') || '; ' ||
          'DIAS_CORTESIA: ' || COALESCE(NEW.DIAS_CORTESIA || '', 'nulo') || '; ' ||
          'AVISO_ATRASO1: ' || COALESCE(NEW.AVISO_ATRASO1 || '', 'nulo') || '; ' ||
          'AVISO_ATRASO2: ' || COALESCE(NEW.AVISO_ATRASO2 || '', 'nulo') || '; ' ||
          'AVISO_ATRASO3: ' || COALESCE(NEW.AVISO_ATRASO3 || '', 'nulo') || '; ' ||
          'AVISO_RESERVA: ' || COALESCE(NEW.AVISO_RESERVA || '', 'nulo') || '; ' ||
          'BIBLIOTECA: ' || COALESCE(NEW.BIBLIOTECA || '', 'nulo') || '; ' ||
          'EMAIL_BIBLIOTECA: ' || COALESCE(NEW.EMAIL_BIBLIOTECA || '', 'nulo')
          FROM 1 FOR 2000));
END^

CREATE OR ALTER TRIGGER PARAMETROS_AUDITA_UPD FOR PARAMETROS AFTER UPDATE AS
  DECLARE D VARCHAR(8000) = '';
BEGIN
  IF (NEW.IDPARAMETROS IS DISTINCT FROM OLD.IDPARAMETROS) THEN
    D = D || '; IDPARAMETROS: ' || COALESCE(OLD.IDPARAMETROS || '', 'nulo') || ' -> ' ||
        COALESCE(NEW.IDPARAMETROS || '', 'nulo');
  IF (NEW.DIAS_EMPRESTIMO IS DISTINCT FROM OLD.DIAS_EMPRESTIMO) THEN
    D = D || '; DIAS_EMPRESTIMO: ' || COALESCE(OLD.DIAS_EMPRESTIMO || '', 'nulo') || ' -> ' ||
        COALESCE(NEW.DIAS_EMPRESTIMO || '', 'nulo');
  IF (NEW.DIAS_RENOVACAO IS DISTINCT FROM OLD.DIAS_RENOVACAO) THEN
    D = D || '; DIAS_RENOVACAO: ' || COALESCE(OLD.DIAS_RENOVACAO || '', 'nulo') || ' -> ' ||
        COALESCE(NEW.DIAS_RENOVACAO || '', 'nulo');
  IF (NEW.MAX_RENOVACOES IS DISTINCT FROM OLD.MAX_RENOVACOES) THEN
    D = D || '; MAX_RENOVACOES: ' || COALESCE(OLD.MAX_RENOVACOES || '', 'nulo') || ' -> ' ||
        COALESCE(NEW.MAX_RENOVACOES || '', 'nulo');
  IF (NEW.MAX_EXEMPLARES IS DISTINCT FROM OLD.MAX_EXEMPLARES) THEN
    D = D || '; MAX_EXEMPLARES: ' || COALESCE(OLD.MAX_EXEMPLARES || '', 'nulo') || ' -> ' ||
        COALESCE(NEW.MAX_EXEMPLARES || '', 'nulo');
  IF (NEW.BLOQUEAR_ATRASO IS DISTINCT FROM OLD.BLOQUEAR_ATRASO) THEN
    D = D || '; BLOQUEAR_ATRASO: ' || COALESCE(OLD.BLOQUEAR_ATRASO || '', 'nulo') || ' -> ' ||
        COALESCE(NEW.BLOQUEAR_ATRASO || '', 'nulo');
  IF (NEW.LIBERAR_ATRASO IS DISTINCT FROM OLD.LIBERAR_ATRASO) THEN
    D = D || '; LIBERAR_ATRASO: ' || COALESCE(OLD.LIBERAR_ATRASO || '', 'nulo') || ' -> ' ||
        COALESCE(NEW.LIBERAR_ATRASO || '', 'nulo');
  IF (NEW.DIAS_RETIRADA IS DISTINCT FROM OLD.DIAS_RETIRADA) THEN
    D = D || '; DIAS_RETIRADA: ' || COALESCE(OLD.DIAS_RETIRADA || '', 'nulo') || ' -> ' ||
        COALESCE(NEW.DIAS_RETIRADA || '', 'nulo');
  IF (NEW.DIAS_CORTESIA IS DISTINCT FROM OLD.DIAS_CORTESIA) THEN
    D = D || '; DIAS_CORTESIA: ' || COALESCE(OLD.DIAS_CORTESIA || '', 'nulo') || ' -> ' ||
        COALESCE(NEW.DIAS_CORTESIA || '', 'nulo');
  IF (NEW.AVISO_ATRASO1 IS DISTINCT FROM OLD.AVISO_ATRASO1) THEN
    D = D || '; AVISO_ATRASO1: ' || COALESCE(OLD.AVISO_ATRASO1 || '', 'nulo') || ' -> ' ||
        COALESCE(NEW.AVISO_ATRASO1 || '', 'nulo');
  IF (NEW.AVISO_ATRASO2 IS DISTINCT FROM OLD.AVISO_ATRASO2) THEN
    D = D || '; AVISO_ATRASO2: ' || COALESCE(OLD.AVISO_ATRASO2 || '', 'nulo') || ' -> ' ||
        COALESCE(NEW.AVISO_ATRASO2 || '', 'nulo');
  IF (NEW.AVISO_ATRASO3 IS DISTINCT FROM OLD.AVISO_ATRASO3) THEN
    D = D || '; AVISO_ATRASO3: ' || COALESCE(OLD.AVISO_ATRASO3 || '', 'nulo') || ' -> ' ||
        COALESCE(NEW.AVISO_ATRASO3 || '', 'nulo');
  IF (NEW.AVISO_RESERVA IS DISTINCT FROM OLD.AVISO_RESERVA) THEN
    D = D || '; AVISO_RESERVA: ' || COALESCE(OLD.AVISO_RESERVA || '', 'nulo') || ' -> ' ||
        COALESCE(NEW.AVISO_RESERVA || '', 'nulo');
  IF (NEW.BIBLIOTECA IS DISTINCT FROM OLD.BIBLIOTECA) THEN
    D = D || '; BIBLIOTECA: ' || COALESCE(OLD.BIBLIOTECA || '', 'nulo') || ' -> ' ||
        COALESCE(NEW.BIBLIOTECA || '', 'nulo');
  IF (NEW.EMAIL_BIBLIOTECA IS DISTINCT FROM OLD.EMAIL_BIBLIOTECA) THEN
    D = D || '; EMAIL_BIBLIOTECA: ' || COALESCE(OLD.EMAIL_BIBLIOTECA || '', 'nulo') || ' -> ' ||
        COALESCE(NEW.EMAIL_BIBLIOTECA || '', 'nulo');
  IF (D <> '') THEN
    INSERT INTO FOLIO_AUDITORIA (ACAO, TABELA, CHAVE, DETALHE)
    VALUES ('REGRAS', 'PARAMETROS', NEW.IDPARAMETROS, SUBSTRING(:D FROM 3 FOR 2000));
END^

CREATE OR ALTER TRIGGER PARAMETROS_AUDITA_DEL FOR PARAMETROS AFTER DELETE AS
BEGIN
  INSERT INTO FOLIO_AUDITORIA (ACAO, TABELA, CHAVE, DETALHE)
  VALUES ('REGRAS', 'PARAMETROS', OLD.IDPARAMETROS, SUBSTRING(
          'IDPARAMETROS: ' || COALESCE(OLD.IDPARAMETROS || '', 'nulo') || '; ' ||
          'DIAS_EMPRESTIMO: ' || COALESCE(OLD.DIAS_EMPRESTIMO || '', 'nulo') || '; ' ||
          'DIAS_RENOVACAO: ' || COALESCE(OLD.DIAS_RENOVACAO || '', 'nulo') || '; ' ||
          'MAX_RENOVACOES: ' || COALESCE(OLD.MAX_RENOVACOES || '', 'nulo') || '; ' ||
          'MAX_EXEMPLARES: ' || COALESCE(OLD.MAX_EXEMPLARES || '', 'nulo') || '; ' ||
          'BLOQUEAR_ATRASO: ' || COALESCE(OLD.BLOQUEAR_ATRASO || '', 'nulo') || '; ' ||
          'LIBERAR_ATRASO: ' || COALESCE(OLD.LIBERAR_ATRASO || '', 'nulo') || '; ' ||
          'DIAS_RETIRADA: ' || COALESCE(OLD.DIAS_RETIRADA || '', 'nulo') || '; ' ||
          'DIAS_CORTESIA: ' || COALESCE(OLD.DIAS_CORTESIA || '', 'nulo') || '; ' ||
          'AVISO_ATRASO1: ' || COALESCE(OLD.AVISO_ATRASO1 || '', 'nulo') || '; ' ||
          'AVISO_ATRASO2: ' || COALESCE(OLD.AVISO_ATRASO2 || '', 'nulo') || '; ' ||
          'AVISO_ATRASO3: ' || COALESCE(OLD.AVISO_ATRASO3 || '', 'nulo') || '; ' ||
          'AVISO_RESERVA: ' || COALESCE(OLD.AVISO_RESERVA || '', 'nulo') || '; ' ||
          'BIBLIOTECA: ' || COALESCE(OLD.BIBLIOTECA || '', 'nulo') || '; ' ||
          'EMAIL_BIBLIOTECA: ' || COALESCE(OLD.EMAIL_BIBLIOTECA || '', 'nulo')
          FROM 1 FOR 2000));
END^

CREATE OR ALTER TRIGGER FOLIO_MODELO_AVISO_AUDITA_INC FOR FOLIO_MODELO_AVISO AFTER INSERT AS
BEGIN
  INSERT INTO FOLIO_AUDITORIA (ACAO, TABELA, CHAVE, DETALHE)
  VALUES ('INCLUSAO', 'FOLIO_MODELO_AVISO', NULL, SUBSTRING(
          'TIPO: ' || COALESCE(NEW.TIPO || '', 'nulo') || '; ' ||
          'ASSUNTO: ' || COALESCE(NEW.ASSUNTO || '', 'nulo') || '; ' ||
          'TEXTO: ' || COALESCE(SUBSTRING(NEW.TEXTO FROM 1 FOR 600), 'nulo') || '; ' ||
          'LINHA: ' || COALESCE(NEW.LINHA || '', 'nulo')
          FROM 1 FOR 2000));
END^

CREATE OR ALTER TRIGGER FOLIO_MODELO_AVISO_AUDITA_ALT FOR FOLIO_MODELO_AVISO AFTER UPDATE AS
  DECLARE D VARCHAR(8000) = '';
BEGIN
  IF (NEW.TIPO IS DISTINCT FROM OLD.TIPO) THEN
    D = D || '; TIPO: ' || COALESCE(OLD.TIPO || '', 'nulo') || ' -> ' ||
        COALESCE(NEW.TIPO || '', 'nulo');
  IF (NEW.ASSUNTO IS DISTINCT FROM OLD.ASSUNTO) THEN
    D = D || '; ASSUNTO: ' || COALESCE(OLD.ASSUNTO || '', 'nulo') || ' -> ' ||
        COALESCE(NEW.ASSUNTO || '', 'nulo');
  IF (NEW.TEXTO IS DISTINCT FROM OLD.TEXTO) THEN
    D = D || '; TEXTO: ' || COALESCE(SUBSTRING(OLD.TEXTO FROM 1 FOR 600), 'nulo') || ' -> ' ||
        COALESCE(SUBSTRING(NEW.TEXTO FROM 1 FOR 600), 'nulo');
  IF (NEW.LINHA IS DISTINCT FROM OLD.LINHA) THEN
    D = D || '; LINHA: ' || COALESCE(OLD.LINHA || '', 'nulo') || ' -> ' ||
        COALESCE(NEW.LINHA || '', 'nulo');
  IF (D <> '') THEN
    INSERT INTO FOLIO_AUDITORIA (ACAO, TABELA, CHAVE, DETALHE)
    VALUES ('ALTERACAO', 'FOLIO_MODELO_AVISO', NULL, SUBSTRING(:D FROM 3 FOR 2000));
END^

CREATE OR ALTER TRIGGER FOLIO_MODELO_AVISO_AUDITA_DEL FOR FOLIO_MODELO_AVISO AFTER DELETE AS
BEGIN
  INSERT INTO FOLIO_AUDITORIA (ACAO, TABELA, CHAVE, DETALHE)
  VALUES ('EXCLUSAO', 'FOLIO_MODELO_AVISO', NULL, SUBSTRING(
          'TIPO: ' || COALESCE(OLD.TIPO || '', 'nulo') || '; ' ||
          'ASSUNTO: ' || COALESCE(OLD.ASSUNTO || '', 'nulo') || '; ' ||
          'TEXTO: ' || COALESCE(SUBSTRING(OLD.TEXTO FROM 1 FOR 600), 'nulo') || '; ' ||
          'LINHA: ' || COALESCE(OLD.LINHA || '', 'nulo')
          FROM 1 FOR 2000));
END^

SET TERM ; ^

-- Everyone reads the texts; only ADMIN writes them.
GRANT SELECT ON FOLIO_MODELO_AVISO TO BALCAO, ACERVO, "ADMIN";
GRANT INSERT, UPDATE, DELETE ON FOLIO_MODELO_AVISO TO "ADMIN";

-- ServerFolio, for the counter and for the nightly job (a counter user),
-- records notices; nobody changes or deletes one.
GRANT SELECT, INSERT ON FOLIO_AVISO TO BALCAO, "ADMIN";
GRANT SELECT, INSERT ON FOLIO_AVISO_LINHA TO BALCAO, "ADMIN";
GRANT USAGE ON GENERATOR GEN_IDAVISO TO BALCAO, "ADMIN";
GRANT SELECT ON FOLIO_USUARIO TO TRIGGER FOLIO_AVISO_QUEM;
