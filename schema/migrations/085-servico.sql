/*
  The rights to change the registers belong to ServerFolio's own database
  user, no longer to the librarians'.

  Each librarian keeps a Firebird user of their own (Firebird's SRP users),
  which only proves who they are: it holds no role and no right on any
  table, so that the password opens nothing outside the desk. ServerFolio's
  own user (the site's FOLIO_SERVICE_USER, made by folio-create-service-user
  with a password only root reads) holds the three desk roles BALCAO, ACERVO
  and "ADMIN", whose rights stay what migrations 030, 031 and 040 granted,
  and opens each desk's attachment with the role of the librarian who logged
  in there. The librarian's role is kept in FOLIO_USUARIO, which only ADMIN
  (in the form "Usuários") changes:

    USUARIO  the Firebird user, as Firebird keeps the name
    PAPEL    ADMIN, ACERVO or BALCAO
    ATIVO    'S' may log in at the desk, 'N' may not

  A login reads its own row through FOLIO_PAPEL_DE_ENTRADA, the one thing a
  librarian's user may run.

  The audit trail names the librarian: ServerFolio puts the name in the
  attachment's context (USER_SESSION, FOLIO_USUARIO) right after attaching,
  and FOLIO_AUDITORIA_QUEM takes it from there (else, and on the attachment
  of a desk user's own, the attachment's user);
  PAPEL is the attachment's role, the librarian's desk role. Every insert,
  change and deletion of every register now writes its row, with the record's
  key and the fields (the new values of an insert, the old and new values of
  the fields a change changed, the old values of a deletion), in the same
  transaction, by the triggers below; DETALHE grows to hold them. Each change
  writes one row: the loan lines, the holds and the overrides keep their
  sentence (a return, a renewal with its count and the library's limit, a
  hold set aside...) and add the fields it does not tell; the rules' row
  lists every field changed. Dates are written dd/mm/aaaa, as the desk shows
  them, and the sentences in Portuguese with their accents (written with
  ASCII_CHAR, so that the script reads the same whatever character set runs
  it). The triggers of the plain registers are written by
  schema/tools/audit-triggers.py; a later migration that adds a column to a
  register writes that register's triggers again (CREATE OR ALTER) with it.

  Moving a site: every user granted a desk role is recorded here with the
  widest one (ADMIN, then ACERVO, then BALCAO) and whether Firebird lets them
  log in, and the grants of those roles to users are revoked, with RDB$ADMIN
  of the ADMINs and their admin role of the security database, which the
  form "Usuários" and folio-create-admin gave them: user management is now
  done by ServerFolio's user on the ADMIN's behalf. A user Firebird had
  disabled is recorded inactive and made active in Firebird, so that the
  desk's own ATIVO alone decides. The roles are granted to ServerFolio's
  user by folio-create-service-user (scripts/create-service-user.sh), which
  the site runs once after this migration (the package's set-up does).

  The batches stored (FOLIO_LOTE) record whose they are: the provider that
  stored them, the librarian and a digest of the change log; a batch sent
  again under the same identity is answered from there only when all three
  match.
*/

CREATE TABLE FOLIO_USUARIO (
  USUARIO VARCHAR(63) NOT NULL,
  PAPEL VARCHAR(6) NOT NULL,
  ATIVO CHAR(1) DEFAULT 'S' NOT NULL,
  CONSTRAINT PK_FOLIO_USUARIO PRIMARY KEY (USUARIO),
  CONSTRAINT CK_FOLIO_USUARIO_PAPEL CHECK (PAPEL IN ('ADMIN', 'ACERVO', 'BALCAO')),
  CONSTRAINT CK_FOLIO_USUARIO_ATIVO CHECK (ATIVO IN ('S', 'N')),
  CONSTRAINT CK_FOLIO_USUARIO_SYSDBA CHECK (USUARIO <> 'SYSDBA')
);

ALTER TABLE FOLIO_AUDITORIA ALTER DETALHE TYPE VARCHAR(2000);

ALTER TABLE FOLIO_LOTE ADD PROVEDOR VARCHAR(63);
ALTER TABLE FOLIO_LOTE ADD DONO VARCHAR(63);
ALTER TABLE FOLIO_LOTE ADD RESUMO VARCHAR(64) CHARACTER SET ASCII;

SET TERM ^ ;

EXECUTE BLOCK AS
  DECLARE USUARIO VARCHAR(63);
  DECLARE PAPEL VARCHAR(63);
  DECLARE QUEM_DEU VARCHAR(63);
  DECLARE ORDEM INTEGER;
  DECLARE ATIVO CHAR(1);
  DECLARE FEITO INTEGER;
  DECLARE TENTATIVA INTEGER;
BEGIN
  FOR SELECT TRIM(RDB$USER),
             MIN(DECODE(TRIM(RDB$RELATION_NAME), 'ADMIN', 1, 'ACERVO', 2, 3))
      FROM RDB$USER_PRIVILEGES
      WHERE RDB$PRIVILEGE = 'M' AND RDB$USER_TYPE = 8
        AND RDB$RELATION_NAME IN ('ADMIN', 'ACERVO', 'BALCAO') AND RDB$USER <> 'SYSDBA'
      GROUP BY 1
      INTO :USUARIO, :ORDEM DO
  BEGIN
    ATIVO = 'S';
    BEGIN
      SELECT IIF(SEC$ACTIVE, 'S', 'N') FROM SEC$USERS WHERE SEC$USER_NAME = :USUARIO
        INTO :ATIVO;
      WHEN ANY DO
        ATIVO = COALESCE(ATIVO, 'S');
    END
    /* The security database takes one change of its users at a time: each
       change is made in a transaction of its own, tried again while another
       one holds it; one that cannot be made leaves the user as Firebird had
       it (disabled at the desk as well). */
    IF (ATIVO = 'N') THEN
    BEGIN
      FEITO = 0;
      TENTATIVA = 0;
      WHILE (FEITO = 0 AND TENTATIVA < 200) DO
      BEGIN
        TENTATIVA = TENTATIVA + 1;
        IN AUTONOMOUS TRANSACTION DO
          EXECUTE STATEMENT 'ALTER USER "' || REPLACE(USUARIO, '"', '""') || '" ACTIVE';
        FEITO = 1;
        WHEN ANY DO
        BEGIN
        END
      END
    END
    INSERT INTO FOLIO_USUARIO (USUARIO, PAPEL, ATIVO)
    VALUES (:USUARIO, DECODE(:ORDEM, 1, 'ADMIN', 2, 'ACERVO', 'BALCAO'), COALESCE(:ATIVO, 'S'));
  END

  FOR SELECT TRIM(P.RDB$USER), TRIM(P.RDB$RELATION_NAME), TRIM(P.RDB$GRANTOR)
      FROM RDB$USER_PRIVILEGES P
      WHERE P.RDB$PRIVILEGE = 'M' AND P.RDB$USER_TYPE = 8 AND P.RDB$USER <> 'SYSDBA'
        AND (P.RDB$RELATION_NAME IN ('ADMIN', 'ACERVO', 'BALCAO')
             OR (P.RDB$RELATION_NAME = 'RDB$ADMIN' AND EXISTS (
                   SELECT 1 FROM FOLIO_USUARIO U
                   WHERE U.USUARIO = TRIM(P.RDB$USER) AND U.PAPEL = 'ADMIN')))
      INTO :USUARIO, :PAPEL, :QUEM_DEU DO
    EXECUTE STATEMENT 'REVOKE "' || REPLACE(PAPEL, '"', '""') || '" FROM "' ||
                      REPLACE(USUARIO, '"', '""') || '" GRANTED BY "' ||
                      REPLACE(QUEM_DEU, '"', '""') || '"';

  FOR SELECT USUARIO FROM FOLIO_USUARIO WHERE PAPEL = 'ADMIN' INTO :USUARIO DO
  BEGIN
    FEITO = 0;
    TENTATIVA = 0;
    WHILE (FEITO = 0 AND TENTATIVA < 200) DO
    BEGIN
      TENTATIVA = TENTATIVA + 1;
      IN AUTONOMOUS TRANSACTION DO
        EXECUTE STATEMENT 'ALTER USER "' || REPLACE(USUARIO, '"', '""') ||
                          '" REVOKE ADMIN ROLE';
      FEITO = 1;
      WHEN ANY DO
      BEGIN
      END
    END
    /* The embedded engine may reach no security database: the trail says
       what is left to do by hand. */
    IF (FEITO = 0) THEN
      INSERT INTO FOLIO_AUDITORIA (ACAO, TABELA, DETALHE)
      VALUES ('USUARIO', 'USUARIOS', SUBSTRING(:USUARIO || ' ainda administra os usu' || CAST(ASCII_CHAR(225) AS CHAR(1) CHARACTER SET WIN1252) || 'rios do ' ||
              'Firebird: como SYSDBA, ALTER USER ' || :USUARIO || ' REVOKE ADMIN ROLE'
              FROM 1 FOR 200));
  END
END^

CREATE PROCEDURE FOLIO_PAPEL_DE_ENTRADA RETURNS (PAPEL VARCHAR(6), ATIVO CHAR(1)) AS
BEGIN
  SELECT PAPEL, ATIVO FROM FOLIO_USUARIO WHERE USUARIO = CURRENT_USER INTO :PAPEL, :ATIVO;
  SUSPEND;
END^

/* The context names the librarian only on an attachment of a user that is
   none of the desk's (ServerFolio's): a librarian's own attachment, had a
   site granted it a role by hand, is always recorded as itself. */
CREATE OR ALTER TRIGGER FOLIO_AUDITORIA_QUEM FOR FOLIO_AUDITORIA BEFORE INSERT AS
BEGIN
  NEW.MOMENTO = CURRENT_TIMESTAMP;
  NEW.USUARIO = CURRENT_USER;
  IF (NOT EXISTS (SELECT 1 FROM FOLIO_USUARIO WHERE USUARIO = CURRENT_USER)) THEN
    NEW.USUARIO = COALESCE(RDB$GET_CONTEXT('USER_SESSION', 'FOLIO_USUARIO'), CURRENT_USER);
  NEW.PAPEL = CURRENT_ROLE;
END^

/* Dates of the details as the desk writes them, dd/mm/aaaa (and the time
   of a moment), and keys as the desk prints them (a width, zeros before). */
CREATE OR ALTER FUNCTION FOLIO_TEXTO_DATA (D DATE) RETURNS VARCHAR(10) AS
BEGIN
  IF (D IS NULL) THEN
    RETURN NULL;
  RETURN LPAD(CAST(EXTRACT(DAY FROM D) AS VARCHAR(2)), 2, '0') || '/' ||
         LPAD(CAST(EXTRACT(MONTH FROM D) AS VARCHAR(2)), 2, '0') || '/' ||
         CAST(EXTRACT(YEAR FROM D) AS VARCHAR(4));
END^

CREATE OR ALTER FUNCTION FOLIO_TEXTO_MOMENTO (M TIMESTAMP) RETURNS VARCHAR(19) AS
BEGIN
  IF (M IS NULL) THEN
    RETURN NULL;
  RETURN FOLIO_TEXTO_DATA(CAST(M AS DATE)) || ' ' ||
         LPAD(CAST(EXTRACT(HOUR FROM M) AS VARCHAR(2)), 2, '0') || ':' ||
         LPAD(CAST(EXTRACT(MINUTE FROM M) AS VARCHAR(2)), 2, '0') || ':' ||
         LPAD(CAST(TRUNC(EXTRACT(SECOND FROM M)) AS VARCHAR(2)), 2, '0');
END^

CREATE OR ALTER FUNCTION FOLIO_CHAVE (N INTEGER, LARGURA SMALLINT) RETURNS VARCHAR(12) AS
BEGIN
  IF (N IS NULL) THEN
    RETURN NULL;
  IF (CHAR_LENGTH(CAST(N AS VARCHAR(12))) >= LARGURA) THEN
    RETURN CAST(N AS VARCHAR(12));
  RETURN LPAD(CAST(N AS VARCHAR(12)), LARGURA, '0');
END^

CREATE OR ALTER TRIGGER EDITORA_AUDITA_INC FOR EDITORA AFTER INSERT AS
BEGIN
  INSERT INTO FOLIO_AUDITORIA (ACAO, TABELA, CHAVE, DETALHE)
  VALUES ('INCLUSAO', 'EDITORA', NEW.IDEDITORA, SUBSTRING(
          'IDEDITORA: ' || COALESCE(NEW.IDEDITORA || '', 'nulo') || '; ' ||
          'EDITORA: ' || COALESCE(NEW.EDITORA || '', 'nulo')
          FROM 1 FOR 2000));
END^

CREATE OR ALTER TRIGGER EDITORA_AUDITA_ALT FOR EDITORA AFTER UPDATE AS
  DECLARE D VARCHAR(8000) = '';
BEGIN
  IF (NEW.IDEDITORA IS DISTINCT FROM OLD.IDEDITORA) THEN
    D = D || '; IDEDITORA: ' || COALESCE(OLD.IDEDITORA || '', 'nulo') || ' -> ' ||
        COALESCE(NEW.IDEDITORA || '', 'nulo');
  IF (NEW.EDITORA IS DISTINCT FROM OLD.EDITORA) THEN
    D = D || '; EDITORA: ' || COALESCE(OLD.EDITORA || '', 'nulo') || ' -> ' ||
        COALESCE(NEW.EDITORA || '', 'nulo');
  IF (D <> '') THEN
    INSERT INTO FOLIO_AUDITORIA (ACAO, TABELA, CHAVE, DETALHE)
    VALUES ('ALTERACAO', 'EDITORA', NEW.IDEDITORA, SUBSTRING(:D FROM 3 FOR 2000));
END^

CREATE OR ALTER TRIGGER EDITORA_AUDITA_DEL FOR EDITORA AFTER DELETE AS
BEGIN
  INSERT INTO FOLIO_AUDITORIA (ACAO, TABELA, CHAVE, DETALHE)
  VALUES ('EXCLUSAO', 'EDITORA', OLD.IDEDITORA, SUBSTRING(
          'IDEDITORA: ' || COALESCE(OLD.IDEDITORA || '', 'nulo') || '; ' ||
          'EDITORA: ' || COALESCE(OLD.EDITORA || '', 'nulo')
          FROM 1 FOR 2000));
END^

CREATE OR ALTER TRIGGER LIVRO_AUDITA_INC FOR LIVRO AFTER INSERT AS
BEGIN
  INSERT INTO FOLIO_AUDITORIA (ACAO, TABELA, CHAVE, DETALHE)
  VALUES ('INCLUSAO', 'LIVRO', NEW.IDLIVRO, SUBSTRING(
          'IDLIVRO: ' || COALESCE(NEW.IDLIVRO || '', 'nulo') || '; ' ||
          'IDEDITORA: ' || COALESCE(NEW.IDEDITORA || '', 'nulo') || '; ' ||
          'LIVRO: ' || COALESCE(NEW.LIVRO || '', 'nulo') || '; ' ||
          'QUANTIDADE: ' || COALESCE(NEW.QUANTIDADE || '', 'nulo') || '; ' ||
          'AUTOR: ' || COALESCE(NEW.AUTOR || '', 'nulo') || '; ' ||
          'ISBN: ' || COALESCE(NEW.ISBN || '', 'nulo') || '; ' ||
          'ANO: ' || COALESCE(NEW.ANO || '', 'nulo') || '; ' ||
          'EDICAO: ' || COALESCE(NEW.EDICAO || '', 'nulo') || '; ' ||
          'ASSUNTO: ' || COALESCE(NEW.ASSUNTO || '', 'nulo') || '; ' ||
          'CLASSIFICACAO: ' || COALESCE(NEW.CLASSIFICACAO || '', 'nulo')
          FROM 1 FOR 2000));
END^

CREATE OR ALTER TRIGGER LIVRO_AUDITA_ALT FOR LIVRO AFTER UPDATE AS
  DECLARE D VARCHAR(8000) = '';
BEGIN
  IF (NEW.IDLIVRO IS DISTINCT FROM OLD.IDLIVRO) THEN
    D = D || '; IDLIVRO: ' || COALESCE(OLD.IDLIVRO || '', 'nulo') || ' -> ' ||
        COALESCE(NEW.IDLIVRO || '', 'nulo');
  IF (NEW.IDEDITORA IS DISTINCT FROM OLD.IDEDITORA) THEN
    D = D || '; IDEDITORA: ' || COALESCE(OLD.IDEDITORA || '', 'nulo') || ' -> ' ||
        COALESCE(NEW.IDEDITORA || '', 'nulo');
  IF (NEW.LIVRO IS DISTINCT FROM OLD.LIVRO) THEN
    D = D || '; LIVRO: ' || COALESCE(OLD.LIVRO || '', 'nulo') || ' -> ' ||
        COALESCE(NEW.LIVRO || '', 'nulo');
  IF (NEW.QUANTIDADE IS DISTINCT FROM OLD.QUANTIDADE) THEN
    D = D || '; QUANTIDADE: ' || COALESCE(OLD.QUANTIDADE || '', 'nulo') || ' -> ' ||
        COALESCE(NEW.QUANTIDADE || '', 'nulo');
  IF (NEW.AUTOR IS DISTINCT FROM OLD.AUTOR) THEN
    D = D || '; AUTOR: ' || COALESCE(OLD.AUTOR || '', 'nulo') || ' -> ' ||
        COALESCE(NEW.AUTOR || '', 'nulo');
  IF (NEW.ISBN IS DISTINCT FROM OLD.ISBN) THEN
    D = D || '; ISBN: ' || COALESCE(OLD.ISBN || '', 'nulo') || ' -> ' ||
        COALESCE(NEW.ISBN || '', 'nulo');
  IF (NEW.ANO IS DISTINCT FROM OLD.ANO) THEN
    D = D || '; ANO: ' || COALESCE(OLD.ANO || '', 'nulo') || ' -> ' ||
        COALESCE(NEW.ANO || '', 'nulo');
  IF (NEW.EDICAO IS DISTINCT FROM OLD.EDICAO) THEN
    D = D || '; EDICAO: ' || COALESCE(OLD.EDICAO || '', 'nulo') || ' -> ' ||
        COALESCE(NEW.EDICAO || '', 'nulo');
  IF (NEW.ASSUNTO IS DISTINCT FROM OLD.ASSUNTO) THEN
    D = D || '; ASSUNTO: ' || COALESCE(OLD.ASSUNTO || '', 'nulo') || ' -> ' ||
        COALESCE(NEW.ASSUNTO || '', 'nulo');
  IF (NEW.CLASSIFICACAO IS DISTINCT FROM OLD.CLASSIFICACAO) THEN
    D = D || '; CLASSIFICACAO: ' || COALESCE(OLD.CLASSIFICACAO || '', 'nulo') || ' -> ' ||
        COALESCE(NEW.CLASSIFICACAO || '', 'nulo');
  IF (D <> '') THEN
    INSERT INTO FOLIO_AUDITORIA (ACAO, TABELA, CHAVE, DETALHE)
    VALUES ('ALTERACAO', 'LIVRO', NEW.IDLIVRO, SUBSTRING(:D FROM 3 FOR 2000));
END^

CREATE OR ALTER TRIGGER LIVRO_AUDITA_DEL FOR LIVRO AFTER DELETE AS
BEGIN
  INSERT INTO FOLIO_AUDITORIA (ACAO, TABELA, CHAVE, DETALHE)
  VALUES ('EXCLUSAO', 'LIVRO', OLD.IDLIVRO, SUBSTRING(
          'IDLIVRO: ' || COALESCE(OLD.IDLIVRO || '', 'nulo') || '; ' ||
          'IDEDITORA: ' || COALESCE(OLD.IDEDITORA || '', 'nulo') || '; ' ||
          'LIVRO: ' || COALESCE(OLD.LIVRO || '', 'nulo') || '; ' ||
          'QUANTIDADE: ' || COALESCE(OLD.QUANTIDADE || '', 'nulo') || '; ' ||
          'AUTOR: ' || COALESCE(OLD.AUTOR || '', 'nulo') || '; ' ||
          'ISBN: ' || COALESCE(OLD.ISBN || '', 'nulo') || '; ' ||
          'ANO: ' || COALESCE(OLD.ANO || '', 'nulo') || '; ' ||
          'EDICAO: ' || COALESCE(OLD.EDICAO || '', 'nulo') || '; ' ||
          'ASSUNTO: ' || COALESCE(OLD.ASSUNTO || '', 'nulo') || '; ' ||
          'CLASSIFICACAO: ' || COALESCE(OLD.CLASSIFICACAO || '', 'nulo')
          FROM 1 FOR 2000));
END^

CREATE OR ALTER TRIGGER LIVRO_ITEM_AUDITA_INC FOR LIVRO_ITEM AFTER INSERT AS
BEGIN
  INSERT INTO FOLIO_AUDITORIA (ACAO, TABELA, CHAVE, DETALHE)
  VALUES ('INCLUSAO', 'LIVRO_ITEM', NEW.IDLIVRO_ITEM, SUBSTRING(
          'IDLIVRO_ITEM: ' || COALESCE(NEW.IDLIVRO_ITEM || '', 'nulo') || '; ' ||
          'IDLIVRO: ' || COALESCE(NEW.IDLIVRO || '', 'nulo') || '; ' ||
          'ITEM: ' || COALESCE(NEW.ITEM || '', 'nulo') || '; ' ||
          'STATUS: ' || COALESCE(NEW.STATUS || '', 'nulo') || '; ' ||
          'DATA_ENTRADA: ' || COALESCE(FOLIO_TEXTO_DATA(NEW.DATA_ENTRADA), 'nulo')
          FROM 1 FOR 2000));
END^

CREATE OR ALTER TRIGGER LIVRO_ITEM_AUDITA_ALT FOR LIVRO_ITEM AFTER UPDATE AS
  DECLARE D VARCHAR(8000) = '';
BEGIN
  IF (NEW.IDLIVRO_ITEM IS DISTINCT FROM OLD.IDLIVRO_ITEM) THEN
    D = D || '; IDLIVRO_ITEM: ' || COALESCE(OLD.IDLIVRO_ITEM || '', 'nulo') || ' -> ' ||
        COALESCE(NEW.IDLIVRO_ITEM || '', 'nulo');
  IF (NEW.IDLIVRO IS DISTINCT FROM OLD.IDLIVRO) THEN
    D = D || '; IDLIVRO: ' || COALESCE(OLD.IDLIVRO || '', 'nulo') || ' -> ' ||
        COALESCE(NEW.IDLIVRO || '', 'nulo');
  IF (NEW.ITEM IS DISTINCT FROM OLD.ITEM) THEN
    D = D || '; ITEM: ' || COALESCE(OLD.ITEM || '', 'nulo') || ' -> ' ||
        COALESCE(NEW.ITEM || '', 'nulo');
  IF (NEW.STATUS IS DISTINCT FROM OLD.STATUS) THEN
    D = D || '; STATUS: ' || COALESCE(OLD.STATUS || '', 'nulo') || ' -> ' ||
        COALESCE(NEW.STATUS || '', 'nulo');
  IF (NEW.DATA_ENTRADA IS DISTINCT FROM OLD.DATA_ENTRADA) THEN
    D = D || '; DATA_ENTRADA: ' || COALESCE(FOLIO_TEXTO_DATA(OLD.DATA_ENTRADA), 'nulo') || ' -> ' ||
        COALESCE(FOLIO_TEXTO_DATA(NEW.DATA_ENTRADA), 'nulo');
  IF (D <> '') THEN
    INSERT INTO FOLIO_AUDITORIA (ACAO, TABELA, CHAVE, DETALHE)
    VALUES ('ALTERACAO', 'LIVRO_ITEM', NEW.IDLIVRO_ITEM, SUBSTRING(:D FROM 3 FOR 2000));
END^

CREATE OR ALTER TRIGGER LIVRO_ITEM_AUDITA_DEL FOR LIVRO_ITEM AFTER DELETE AS
BEGIN
  INSERT INTO FOLIO_AUDITORIA (ACAO, TABELA, CHAVE, DETALHE)
  VALUES ('EXCLUSAO', 'LIVRO_ITEM', OLD.IDLIVRO_ITEM, SUBSTRING(
          'IDLIVRO_ITEM: ' || COALESCE(OLD.IDLIVRO_ITEM || '', 'nulo') || '; ' ||
          'IDLIVRO: ' || COALESCE(OLD.IDLIVRO || '', 'nulo') || '; ' ||
          'ITEM: ' || COALESCE(OLD.ITEM || '', 'nulo') || '; ' ||
          'STATUS: ' || COALESCE(OLD.STATUS || '', 'nulo') || '; ' ||
          'DATA_ENTRADA: ' || COALESCE(FOLIO_TEXTO_DATA(OLD.DATA_ENTRADA), 'nulo')
          FROM 1 FOR 2000));
END^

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
          'TELEFONE: ' || COALESCE(NEW.TELEFONE || '', 'nulo')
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
          'TELEFONE: ' || COALESCE(OLD.TELEFONE || '', 'nulo')
          FROM 1 FOR 2000));
END^

CREATE OR ALTER TRIGGER EMPRESTIMO_AUDITA_INC FOR EMPRESTIMO AFTER INSERT AS
BEGIN
  INSERT INTO FOLIO_AUDITORIA (ACAO, TABELA, CHAVE, DETALHE)
  VALUES ('INCLUSAO', 'EMPRESTIMO', NEW.IDEMPRESTIMO, SUBSTRING(
          'IDEMPRESTIMO: ' || COALESCE(NEW.IDEMPRESTIMO || '', 'nulo') || '; ' ||
          'IDPESSOA: ' || COALESCE(NEW.IDPESSOA || '', 'nulo') || '; ' ||
          'DATA_EMPRESTIMO: ' || COALESCE(FOLIO_TEXTO_DATA(NEW.DATA_EMPRESTIMO), 'nulo')
          FROM 1 FOR 2000));
END^

CREATE OR ALTER TRIGGER EMPRESTIMO_AUDITA_ALT FOR EMPRESTIMO AFTER UPDATE AS
  DECLARE D VARCHAR(8000) = '';
BEGIN
  IF (NEW.IDEMPRESTIMO IS DISTINCT FROM OLD.IDEMPRESTIMO) THEN
    D = D || '; IDEMPRESTIMO: ' || COALESCE(OLD.IDEMPRESTIMO || '', 'nulo') || ' -> ' ||
        COALESCE(NEW.IDEMPRESTIMO || '', 'nulo');
  IF (NEW.IDPESSOA IS DISTINCT FROM OLD.IDPESSOA) THEN
    D = D || '; IDPESSOA: ' || COALESCE(OLD.IDPESSOA || '', 'nulo') || ' -> ' ||
        COALESCE(NEW.IDPESSOA || '', 'nulo');
  IF (NEW.DATA_EMPRESTIMO IS DISTINCT FROM OLD.DATA_EMPRESTIMO) THEN
    D = D || '; DATA_EMPRESTIMO: ' || COALESCE(FOLIO_TEXTO_DATA(OLD.DATA_EMPRESTIMO), 'nulo') || ' -> ' ||
        COALESCE(FOLIO_TEXTO_DATA(NEW.DATA_EMPRESTIMO), 'nulo');
  IF (D <> '') THEN
    INSERT INTO FOLIO_AUDITORIA (ACAO, TABELA, CHAVE, DETALHE)
    VALUES ('ALTERACAO', 'EMPRESTIMO', NEW.IDEMPRESTIMO, SUBSTRING(:D FROM 3 FOR 2000));
END^

CREATE OR ALTER TRIGGER EMPRESTIMO_AUDITA_DEL FOR EMPRESTIMO AFTER DELETE AS
BEGIN
  INSERT INTO FOLIO_AUDITORIA (ACAO, TABELA, CHAVE, DETALHE)
  VALUES ('EXCLUSAO', 'EMPRESTIMO', OLD.IDEMPRESTIMO, SUBSTRING(
          'IDEMPRESTIMO: ' || COALESCE(OLD.IDEMPRESTIMO || '', 'nulo') || '; ' ||
          'IDPESSOA: ' || COALESCE(OLD.IDPESSOA || '', 'nulo') || '; ' ||
          'DATA_EMPRESTIMO: ' || COALESCE(FOLIO_TEXTO_DATA(OLD.DATA_EMPRESTIMO), 'nulo')
          FROM 1 FOR 2000));
END^

CREATE OR ALTER TRIGGER CATALOGO_REMOTO_AUDITA_INC FOR CATALOGO_REMOTO AFTER INSERT AS
BEGIN
  INSERT INTO FOLIO_AUDITORIA (ACAO, TABELA, CHAVE, DETALHE)
  VALUES ('INCLUSAO', 'CATALOGO_REMOTO', NEW.IDCATALOGO_REMOTO, SUBSTRING(
          'IDCATALOGO_REMOTO: ' || COALESCE(NEW.IDCATALOGO_REMOTO || '', 'nulo') || '; ' ||
          'NOME: ' || COALESCE(NEW.NOME || '', 'nulo') || '; ' ||
          'HOST: ' || COALESCE(NEW.HOST || '', 'nulo') || '; ' ||
          'PORTA: ' || COALESCE(NEW.PORTA || '', 'nulo') || '; ' ||
          'BASE: ' || COALESCE(NEW.BASE || '', 'nulo') || '; ' ||
          'SINTAXE: ' || COALESCE(NEW.SINTAXE || '', 'nulo') || '; ' ||
          'PROTOCOLO: ' || COALESCE(NEW.PROTOCOLO || '', 'nulo')
          FROM 1 FOR 2000));
END^

CREATE OR ALTER TRIGGER CATALOGO_REMOTO_AUDITA_ALT FOR CATALOGO_REMOTO AFTER UPDATE AS
  DECLARE D VARCHAR(8000) = '';
BEGIN
  IF (NEW.IDCATALOGO_REMOTO IS DISTINCT FROM OLD.IDCATALOGO_REMOTO) THEN
    D = D || '; IDCATALOGO_REMOTO: ' || COALESCE(OLD.IDCATALOGO_REMOTO || '', 'nulo') || ' -> ' ||
        COALESCE(NEW.IDCATALOGO_REMOTO || '', 'nulo');
  IF (NEW.NOME IS DISTINCT FROM OLD.NOME) THEN
    D = D || '; NOME: ' || COALESCE(OLD.NOME || '', 'nulo') || ' -> ' ||
        COALESCE(NEW.NOME || '', 'nulo');
  IF (NEW.HOST IS DISTINCT FROM OLD.HOST) THEN
    D = D || '; HOST: ' || COALESCE(OLD.HOST || '', 'nulo') || ' -> ' ||
        COALESCE(NEW.HOST || '', 'nulo');
  IF (NEW.PORTA IS DISTINCT FROM OLD.PORTA) THEN
    D = D || '; PORTA: ' || COALESCE(OLD.PORTA || '', 'nulo') || ' -> ' ||
        COALESCE(NEW.PORTA || '', 'nulo');
  IF (NEW.BASE IS DISTINCT FROM OLD.BASE) THEN
    D = D || '; BASE: ' || COALESCE(OLD.BASE || '', 'nulo') || ' -> ' ||
        COALESCE(NEW.BASE || '', 'nulo');
  IF (NEW.SINTAXE IS DISTINCT FROM OLD.SINTAXE) THEN
    D = D || '; SINTAXE: ' || COALESCE(OLD.SINTAXE || '', 'nulo') || ' -> ' ||
        COALESCE(NEW.SINTAXE || '', 'nulo');
  IF (NEW.PROTOCOLO IS DISTINCT FROM OLD.PROTOCOLO) THEN
    D = D || '; PROTOCOLO: ' || COALESCE(OLD.PROTOCOLO || '', 'nulo') || ' -> ' ||
        COALESCE(NEW.PROTOCOLO || '', 'nulo');
  IF (D <> '') THEN
    INSERT INTO FOLIO_AUDITORIA (ACAO, TABELA, CHAVE, DETALHE)
    VALUES ('ALTERACAO', 'CATALOGO_REMOTO', NEW.IDCATALOGO_REMOTO, SUBSTRING(:D FROM 3 FOR 2000));
END^

CREATE OR ALTER TRIGGER CATALOGO_REMOTO_AUDITA_DEL FOR CATALOGO_REMOTO AFTER DELETE AS
BEGIN
  INSERT INTO FOLIO_AUDITORIA (ACAO, TABELA, CHAVE, DETALHE)
  VALUES ('EXCLUSAO', 'CATALOGO_REMOTO', OLD.IDCATALOGO_REMOTO, SUBSTRING(
          'IDCATALOGO_REMOTO: ' || COALESCE(OLD.IDCATALOGO_REMOTO || '', 'nulo') || '; ' ||
          'NOME: ' || COALESCE(OLD.NOME || '', 'nulo') || '; ' ||
          'HOST: ' || COALESCE(OLD.HOST || '', 'nulo') || '; ' ||
          'PORTA: ' || COALESCE(OLD.PORTA || '', 'nulo') || '; ' ||
          'BASE: ' || COALESCE(OLD.BASE || '', 'nulo') || '; ' ||
          'SINTAXE: ' || COALESCE(OLD.SINTAXE || '', 'nulo') || '; ' ||
          'PROTOCOLO: ' || COALESCE(OLD.PROTOCOLO || '', 'nulo')
          FROM 1 FOR 2000));
END^

CREATE OR ALTER TRIGGER EMPRESTIMO_ITEM_AUDITA_INS FOR EMPRESTIMO_ITEM AFTER INSERT AS
BEGIN
  INSERT INTO FOLIO_AUDITORIA (ACAO, TABELA, CHAVE, DETALHE)
  VALUES ('EMPRESTIMO', 'EMPRESTIMO_ITEM', NEW.IDEMPRESTIMO_ITEM,
          'empr' || CAST(ASCII_CHAR(233) AS CHAR(1) CHARACTER SET WIN1252) || 'stimo ' || NEW.IDEMPRESTIMO || ', exemplar ' || NEW.IDLIVRO_ITEM ||
          ', previsto para ' || COALESCE(FOLIO_TEXTO_DATA(NEW.DATA_PREVISTA), 'nenhuma data') ||
          IIF(NEW.DATA_DEVOLUCAO IS NULL, '', ', devolvido em ' || FOLIO_TEXTO_DATA(NEW.DATA_DEVOLUCAO)) ||
          IIF(COALESCE(NEW.RENOVACOES, 0) = 0, '', ', ' || 'renova' || CAST(ASCII_CHAR(231) AS CHAR(1) CHARACTER SET WIN1252) || CAST(ASCII_CHAR(245) AS CHAR(1) CHARACTER SET WIN1252) || 'es' || ' ' || NEW.RENOVACOES));
END^

/* One row per change: a return, a renewal or a new expected date, or a
   change of other fields; the fields the sentence does not tell follow it. */
CREATE OR ALTER TRIGGER EMPRESTIMO_ITEM_AUDITA_UPD FOR EMPRESTIMO_ITEM AFTER UPDATE AS
  DECLARE ACAO VARCHAR(20) = 'ALTERACAO';
  DECLARE N VARCHAR(400) = '';
  DECLARE D VARCHAR(8000) = '';
  DECLARE MAXIMO INTEGER;
  DECLARE DEVOLUCAO_DITA SMALLINT = 0;
  DECLARE PREVISTA_DITA SMALLINT = 0;
  DECLARE RENOVACOES_DITAS SMALLINT = 0;
BEGIN
  IF (OLD.DATA_DEVOLUCAO IS NULL AND NEW.DATA_DEVOLUCAO IS NOT NULL) THEN
  BEGIN
    ACAO = 'DEVOLUCAO';
    N = 'exemplar ' || NEW.IDLIVRO_ITEM || ', devolvido em ' || FOLIO_TEXTO_DATA(NEW.DATA_DEVOLUCAO);
    DEVOLUCAO_DITA = 1;
  END
  ELSE IF (NEW.DATA_DEVOLUCAO IS DISTINCT FROM OLD.DATA_DEVOLUCAO) THEN
  BEGIN
    ACAO = 'DEVOLUCAO';
    N = 'exemplar ' || NEW.IDLIVRO_ITEM || ', ' || 'devolu' || CAST(ASCII_CHAR(231) AS CHAR(1) CHARACTER SET WIN1252) || CAST(ASCII_CHAR(227) AS CHAR(1) CHARACTER SET WIN1252) || 'o' || ' mudada de ' ||
        FOLIO_TEXTO_DATA(OLD.DATA_DEVOLUCAO) || ' para ' ||
        COALESCE(FOLIO_TEXTO_DATA(NEW.DATA_DEVOLUCAO), 'nenhuma');
    DEVOLUCAO_DITA = 1;
  END
  ELSE IF (NEW.DATA_PREVISTA IS DISTINCT FROM OLD.DATA_PREVISTA) THEN
  BEGIN
    ACAO = 'RENOVACAO';
    PREVISTA_DITA = 1;
    IF (NEW.RENOVACOES = COALESCE(OLD.RENOVACOES, 0) + 1) THEN
    BEGIN
      SELECT FIRST 1 MAX_RENOVACOES FROM PARAMETROS INTO :MAXIMO;
      N = 'exemplar ' || FOLIO_CHAVE(NEW.IDLIVRO_ITEM, 6) || ', ' || 'empr' || CAST(ASCII_CHAR(233) AS CHAR(1) CHARACTER SET WIN1252) || 'stimo ' ||
          FOLIO_CHAVE(NEW.IDEMPRESTIMO, 6) || ': ' || 'renova' || CAST(ASCII_CHAR(231) AS CHAR(1) CHARACTER SET WIN1252) || CAST(ASCII_CHAR(227) AS CHAR(1) CHARACTER SET WIN1252) || 'o' || ' ' || NEW.RENOVACOES ||
          COALESCE(' de ' || MAXIMO, '') || ', devolver ' || 'at' || CAST(ASCII_CHAR(233) AS CHAR(1) CHARACTER SET WIN1252) || ' ' ||
          COALESCE(FOLIO_TEXTO_DATA(NEW.DATA_PREVISTA), 'nenhuma data') || ' (antes ' ||
          COALESCE(FOLIO_TEXTO_DATA(OLD.DATA_PREVISTA), 'nenhuma data') || ')';
      RENOVACOES_DITAS = 1;
    END
    ELSE
      N = 'exemplar ' || NEW.IDLIVRO_ITEM || ', previsto de ' ||
          COALESCE(FOLIO_TEXTO_DATA(OLD.DATA_PREVISTA), 'nenhuma data') || ' para ' ||
          COALESCE(FOLIO_TEXTO_DATA(NEW.DATA_PREVISTA), 'nenhuma data');
  END
  IF (NEW.IDEMPRESTIMO_ITEM IS DISTINCT FROM OLD.IDEMPRESTIMO_ITEM) THEN
    D = D || '; IDEMPRESTIMO_ITEM: ' || COALESCE(OLD.IDEMPRESTIMO_ITEM || '', 'nulo') || ' -> ' ||
        COALESCE(NEW.IDEMPRESTIMO_ITEM || '', 'nulo');
  IF (NEW.IDEMPRESTIMO IS DISTINCT FROM OLD.IDEMPRESTIMO) THEN
    D = D || '; IDEMPRESTIMO: ' || COALESCE(OLD.IDEMPRESTIMO || '', 'nulo') || ' -> ' ||
        COALESCE(NEW.IDEMPRESTIMO || '', 'nulo');
  IF (NEW.IDLIVRO_ITEM IS DISTINCT FROM OLD.IDLIVRO_ITEM) THEN
    D = D || '; IDLIVRO_ITEM: ' || COALESCE(OLD.IDLIVRO_ITEM || '', 'nulo') || ' -> ' ||
        COALESCE(NEW.IDLIVRO_ITEM || '', 'nulo');
  IF (PREVISTA_DITA = 0 AND NEW.DATA_PREVISTA IS DISTINCT FROM OLD.DATA_PREVISTA) THEN
    D = D || '; DATA_PREVISTA: ' || COALESCE(FOLIO_TEXTO_DATA(OLD.DATA_PREVISTA), 'nulo') || ' -> ' ||
        COALESCE(FOLIO_TEXTO_DATA(NEW.DATA_PREVISTA), 'nulo');
  IF (DEVOLUCAO_DITA = 0 AND NEW.DATA_DEVOLUCAO IS DISTINCT FROM OLD.DATA_DEVOLUCAO) THEN
    D = D || '; DATA_DEVOLUCAO: ' || COALESCE(FOLIO_TEXTO_DATA(OLD.DATA_DEVOLUCAO), 'nulo') || ' -> ' ||
        COALESCE(FOLIO_TEXTO_DATA(NEW.DATA_DEVOLUCAO), 'nulo');
  IF (RENOVACOES_DITAS = 0 AND NEW.RENOVACOES IS DISTINCT FROM OLD.RENOVACOES) THEN
    D = D || '; RENOVACOES: ' || COALESCE(OLD.RENOVACOES || '', 'nulo') || ' -> ' ||
        COALESCE(NEW.RENOVACOES || '', 'nulo');
  IF (N = '') THEN
    D = SUBSTRING(D FROM 3);
  IF (N <> '' OR D <> '') THEN
    INSERT INTO FOLIO_AUDITORIA (ACAO, TABELA, CHAVE, DETALHE)
    VALUES (:ACAO, 'EMPRESTIMO_ITEM', NEW.IDEMPRESTIMO_ITEM, SUBSTRING(:N || :D FROM 1 FOR 2000));
END^

CREATE OR ALTER TRIGGER EMPRESTIMO_ITEM_AUDITA_DEL FOR EMPRESTIMO_ITEM AFTER DELETE AS
BEGIN
  INSERT INTO FOLIO_AUDITORIA (ACAO, TABELA, CHAVE, DETALHE)
  VALUES ('EXCLUSAO', 'EMPRESTIMO_ITEM', OLD.IDEMPRESTIMO_ITEM, SUBSTRING(
          'IDEMPRESTIMO_ITEM: ' || COALESCE(OLD.IDEMPRESTIMO_ITEM || '', 'nulo') || '; ' ||
          'IDEMPRESTIMO: ' || COALESCE(OLD.IDEMPRESTIMO || '', 'nulo') || '; ' ||
          'IDLIVRO_ITEM: ' || COALESCE(OLD.IDLIVRO_ITEM || '', 'nulo') || '; ' ||
          'DATA_PREVISTA: ' || COALESCE(FOLIO_TEXTO_DATA(OLD.DATA_PREVISTA), 'nulo') || '; ' ||
          'DATA_DEVOLUCAO: ' || COALESCE(FOLIO_TEXTO_DATA(OLD.DATA_DEVOLUCAO), 'nulo') || '; ' ||
          'RENOVACOES: ' || COALESCE(OLD.RENOVACOES || '', 'nulo')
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
          'DIAS_RETIRADA: ' || COALESCE(NEW.DIAS_RETIRADA || '', 'nulo')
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
          'DIAS_RETIRADA: ' || COALESCE(OLD.DIAS_RETIRADA || '', 'nulo')
          FROM 1 FOR 2000));
END^

CREATE OR ALTER TRIGGER RESERVA_AUDITA_INS FOR RESERVA AFTER INSERT AS
  DECLARE D VARCHAR(8000) = '';
BEGIN
  IF (NEW.SITUACAO <> 'A') THEN
    D = D || '; SITUACAO: ' || NEW.SITUACAO;
  IF (NEW.SUSPENSA_ATE IS NOT NULL) THEN
    D = D || '; SUSPENSA_ATE: ' || COALESCE(FOLIO_TEXTO_DATA(NEW.SUSPENSA_ATE), 'nulo');
  IF (NEW.IDLIVRO_ITEM IS NOT NULL) THEN
    D = D || '; IDLIVRO_ITEM: ' || COALESCE(NEW.IDLIVRO_ITEM || '', 'nulo');
  IF (NEW.DATA_SEPARACAO IS NOT NULL) THEN
    D = D || '; DATA_SEPARACAO: ' || COALESCE(FOLIO_TEXTO_DATA(NEW.DATA_SEPARACAO), 'nulo');
  IF (NEW.RETIRAR_ATE IS NOT NULL) THEN
    D = D || '; RETIRAR_ATE: ' || COALESCE(FOLIO_TEXTO_DATA(NEW.RETIRAR_ATE), 'nulo');
  IF (NEW.IDEMPRESTIMO IS NOT NULL) THEN
    D = D || '; IDEMPRESTIMO: ' || COALESCE(NEW.IDEMPRESTIMO || '', 'nulo');
  IF (NEW.DATA_FIM IS NOT NULL) THEN
    D = D || '; DATA_FIM: ' || COALESCE(FOLIO_TEXTO_MOMENTO(NEW.DATA_FIM), 'nulo');
  INSERT INTO FOLIO_AUDITORIA (ACAO, TABELA, CHAVE, DETALHE)
  VALUES ('RESERVA', 'RESERVA', NEW.IDRESERVA,
          SUBSTRING('livro ' || NEW.IDLIVRO || ', pessoa ' || NEW.IDPESSOA || ': colocada' || :D
                    FROM 1 FOR 2000));
END^

/* One row per change: the hold's story in a sentence, then the fields it
   does not tell. */
CREATE OR ALTER TRIGGER RESERVA_AUDITA_UPD FOR RESERVA AFTER UPDATE AS
  DECLARE MUDOU VARCHAR(400);
  DECLARE D VARCHAR(8000) = '';
  DECLARE SITUACAO_DITA SMALLINT = 0;
  DECLARE EXEMPLAR_DITO SMALLINT = 0;
BEGIN
  MUDOU = NULL;
  IF (NEW.SITUACAO <> OLD.SITUACAO) THEN
  BEGIN
    SITUACAO_DITA = 1;
    MUDOU = CASE NEW.SITUACAO
      WHEN 'A' THEN 'volta a esperar (exemplar ' || COALESCE(OLD.IDLIVRO_ITEM, 0) || ' liberado)'
      WHEN 'S' THEN 'exemplar ' || NEW.IDLIVRO_ITEM || ' separado ' || 'at' || CAST(ASCII_CHAR(233) AS CHAR(1) CHARACTER SET WIN1252) || ' ' ||
                    COALESCE(FOLIO_TEXTO_DATA(NEW.RETIRAR_ATE), '-')
      WHEN 'T' THEN 'atendida pelo ' || 'empr' || CAST(ASCII_CHAR(233) AS CHAR(1) CHARACTER SET WIN1252) || 'stimo ' || NEW.IDEMPRESTIMO
      WHEN 'C' THEN 'cancelada'
      WHEN 'X' THEN 'expirada (exemplar ' || COALESCE(OLD.IDLIVRO_ITEM, 0) || ')'
    END;
  END
  ELSE IF (NEW.IDLIVRO_ITEM IS DISTINCT FROM OLD.IDLIVRO_ITEM) THEN
  BEGIN
    EXEMPLAR_DITO = 1;
    MUDOU = 'exemplar ' || COALESCE(NEW.IDLIVRO_ITEM, 0) || ' separado ' || 'at' || CAST(ASCII_CHAR(233) AS CHAR(1) CHARACTER SET WIN1252) || ' ' ||
          COALESCE(FOLIO_TEXTO_DATA(NEW.RETIRAR_ATE), '-');
  END
  IF (NEW.SUSPENSA_ATE IS DISTINCT FROM OLD.SUSPENSA_ATE) THEN
    MUDOU = COALESCE(MUDOU || '; ', '') ||
          COALESCE('suspensa ' || 'at' || CAST(ASCII_CHAR(233) AS CHAR(1) CHARACTER SET WIN1252) || ' ' || FOLIO_TEXTO_DATA(NEW.SUSPENSA_ATE),
                   'suspens' || CAST(ASCII_CHAR(227) AS CHAR(1) CHARACTER SET WIN1252) || 'o' || ' retirada');
  IF (NEW.ORDEM <> OLD.ORDEM) THEN
    MUDOU = COALESCE(MUDOU || '; ', '') || 'ordem ' || OLD.ORDEM || ' para ' || NEW.ORDEM;
  IF (NEW.IDRESERVA IS DISTINCT FROM OLD.IDRESERVA) THEN
    D = D || '; IDRESERVA: ' || COALESCE(OLD.IDRESERVA || '', 'nulo') || ' -> ' ||
        COALESCE(NEW.IDRESERVA || '', 'nulo');
  IF (NEW.IDLIVRO IS DISTINCT FROM OLD.IDLIVRO) THEN
    D = D || '; IDLIVRO: ' || COALESCE(OLD.IDLIVRO || '', 'nulo') || ' -> ' ||
        COALESCE(NEW.IDLIVRO || '', 'nulo');
  IF (NEW.IDPESSOA IS DISTINCT FROM OLD.IDPESSOA) THEN
    D = D || '; IDPESSOA: ' || COALESCE(OLD.IDPESSOA || '', 'nulo') || ' -> ' ||
        COALESCE(NEW.IDPESSOA || '', 'nulo');
  IF (NEW.DATA_RESERVA IS DISTINCT FROM OLD.DATA_RESERVA) THEN
    D = D || '; DATA_RESERVA: ' || COALESCE(FOLIO_TEXTO_MOMENTO(OLD.DATA_RESERVA), 'nulo') || ' -> ' ||
        COALESCE(FOLIO_TEXTO_MOMENTO(NEW.DATA_RESERVA), 'nulo');
  IF (0 = 1 AND NEW.ORDEM IS DISTINCT FROM OLD.ORDEM) THEN
    D = D || '; ORDEM: ' || COALESCE(OLD.ORDEM || '', 'nulo') || ' -> ' ||
        COALESCE(NEW.ORDEM || '', 'nulo');
  IF (SITUACAO_DITA = 0 AND NEW.SITUACAO IS DISTINCT FROM OLD.SITUACAO) THEN
    D = D || '; SITUACAO: ' || COALESCE(OLD.SITUACAO || '', 'nulo') || ' -> ' ||
        COALESCE(NEW.SITUACAO || '', 'nulo');
  IF (0 = 1 AND NEW.SUSPENSA_ATE IS DISTINCT FROM OLD.SUSPENSA_ATE) THEN
    D = D || '; SUSPENSA_ATE: ' || COALESCE(FOLIO_TEXTO_DATA(OLD.SUSPENSA_ATE), 'nulo') || ' -> ' ||
        COALESCE(FOLIO_TEXTO_DATA(NEW.SUSPENSA_ATE), 'nulo');
  IF (SITUACAO_DITA = 0 AND EXEMPLAR_DITO = 0 AND NEW.IDLIVRO_ITEM IS DISTINCT FROM OLD.IDLIVRO_ITEM) THEN
    D = D || '; IDLIVRO_ITEM: ' || COALESCE(OLD.IDLIVRO_ITEM || '', 'nulo') || ' -> ' ||
        COALESCE(NEW.IDLIVRO_ITEM || '', 'nulo');
  IF (SITUACAO_DITA = 0 AND EXEMPLAR_DITO = 0 AND NEW.DATA_SEPARACAO IS DISTINCT FROM OLD.DATA_SEPARACAO) THEN
    D = D || '; DATA_SEPARACAO: ' || COALESCE(FOLIO_TEXTO_DATA(OLD.DATA_SEPARACAO), 'nulo') || ' -> ' ||
        COALESCE(FOLIO_TEXTO_DATA(NEW.DATA_SEPARACAO), 'nulo');
  IF (SITUACAO_DITA = 0 AND EXEMPLAR_DITO = 0 AND NEW.RETIRAR_ATE IS DISTINCT FROM OLD.RETIRAR_ATE) THEN
    D = D || '; RETIRAR_ATE: ' || COALESCE(FOLIO_TEXTO_DATA(OLD.RETIRAR_ATE), 'nulo') || ' -> ' ||
        COALESCE(FOLIO_TEXTO_DATA(NEW.RETIRAR_ATE), 'nulo');
  IF (SITUACAO_DITA = 0 AND NEW.IDEMPRESTIMO IS DISTINCT FROM OLD.IDEMPRESTIMO) THEN
    D = D || '; IDEMPRESTIMO: ' || COALESCE(OLD.IDEMPRESTIMO || '', 'nulo') || ' -> ' ||
        COALESCE(NEW.IDEMPRESTIMO || '', 'nulo');
  IF (SITUACAO_DITA = 0 AND NEW.DATA_FIM IS DISTINCT FROM OLD.DATA_FIM) THEN
    D = D || '; DATA_FIM: ' || COALESCE(FOLIO_TEXTO_MOMENTO(OLD.DATA_FIM), 'nulo') || ' -> ' ||
        COALESCE(FOLIO_TEXTO_MOMENTO(NEW.DATA_FIM), 'nulo');
  IF (MUDOU IS NOT NULL OR D <> '') THEN
    INSERT INTO FOLIO_AUDITORIA (ACAO, TABELA, CHAVE, DETALHE)
    VALUES ('RESERVA', 'RESERVA', NEW.IDRESERVA,
            SUBSTRING('livro ' || NEW.IDLIVRO || ', pessoa ' || NEW.IDPESSOA || ': ' ||
                      COALESCE(:MUDOU || :D, SUBSTRING(:D FROM 3)) FROM 1 FOR 2000));
END^

CREATE OR ALTER TRIGGER RESERVA_AUDITA_DEL FOR RESERVA AFTER DELETE AS
BEGIN
  INSERT INTO FOLIO_AUDITORIA (ACAO, TABELA, CHAVE, DETALHE)
  VALUES ('EXCLUSAO', 'RESERVA', OLD.IDRESERVA, SUBSTRING(
          'IDRESERVA: ' || COALESCE(OLD.IDRESERVA || '', 'nulo') || '; ' ||
          'IDLIVRO: ' || COALESCE(OLD.IDLIVRO || '', 'nulo') || '; ' ||
          'IDPESSOA: ' || COALESCE(OLD.IDPESSOA || '', 'nulo') || '; ' ||
          'DATA_RESERVA: ' || COALESCE(FOLIO_TEXTO_MOMENTO(OLD.DATA_RESERVA), 'nulo') || '; ' ||
          'ORDEM: ' || COALESCE(OLD.ORDEM || '', 'nulo') || '; ' ||
          'SITUACAO: ' || COALESCE(OLD.SITUACAO || '', 'nulo') || '; ' ||
          'SUSPENSA_ATE: ' || COALESCE(FOLIO_TEXTO_DATA(OLD.SUSPENSA_ATE), 'nulo') || '; ' ||
          'IDLIVRO_ITEM: ' || COALESCE(OLD.IDLIVRO_ITEM || '', 'nulo') || '; ' ||
          'DATA_SEPARACAO: ' || COALESCE(FOLIO_TEXTO_DATA(OLD.DATA_SEPARACAO), 'nulo') || '; ' ||
          'RETIRAR_ATE: ' || COALESCE(FOLIO_TEXTO_DATA(OLD.RETIRAR_ATE), 'nulo') || '; ' ||
          'IDEMPRESTIMO: ' || COALESCE(OLD.IDEMPRESTIMO || '', 'nulo') || '; ' ||
          'DATA_FIM: ' || COALESCE(FOLIO_TEXTO_MOMENTO(OLD.DATA_FIM), 'nulo')
          FROM 1 FOR 2000));
END^

CREATE OR ALTER TRIGGER LIBERACAO_AUDITA_INS FOR LIBERACAO AFTER INSERT AS
BEGIN
  INSERT INTO FOLIO_AUDITORIA (ACAO, TABELA, CHAVE, DETALHE)
  VALUES ('LIBERACAO', 'LIBERACAO', NEW.IDLIBERACAO,
          SUBSTRING('empr' || CAST(ASCII_CHAR(233) AS CHAR(1) CHARACTER SET WIN1252) || 'stimo ' || NEW.IDEMPRESTIMO || ', pessoa ' || NEW.IDPESSOA || ', ' ||
                    'esta' || CAST(ASCII_CHAR(231) AS CHAR(1) CHARACTER SET WIN1252) || CAST(ASCII_CHAR(227) AS CHAR(1) CHARACTER SET WIN1252) || 'o' || ' ' || NEW.ESTACAO || ', em ' ||
                    COALESCE(FOLIO_TEXTO_MOMENTO(NEW.DATA_HORA), 'nulo') ||
                    COALESCE('; ATRASOS: ' || NEW.ATRASOS, '') FROM 1 FOR 2000));
END^

CREATE OR ALTER TRIGGER LIBERACAO_RESERVA_AUDITA_INS FOR LIBERACAO_RESERVA AFTER INSERT AS
BEGIN
  INSERT INTO FOLIO_AUDITORIA (ACAO, TABELA, CHAVE, DETALHE)
  VALUES ('LIBERACAO', 'LIBERACAO_RESERVA', NEW.IDLIBERACAO_RESERVA,
          SUBSTRING('livro ' || NEW.IDLIVRO || ', pessoa ' || NEW.IDPESSOA || ', ' || 'esta' || CAST(ASCII_CHAR(231) AS CHAR(1) CHARACTER SET WIN1252) || CAST(ASCII_CHAR(227) AS CHAR(1) CHARACTER SET WIN1252) || 'o' ||
                    ' ' || NEW.ESTACAO || ': ' || NEW.MOTIVO ||
                    COALESCE('; IDRESERVA: ' || NEW.IDRESERVA, '') ||
                    COALESCE('; IDEMPRESTIMO: ' || NEW.IDEMPRESTIMO, '') FROM 1 FOR 2000));
END^

CREATE OR ALTER TRIGGER LIBERACAO_AUDITA_ALT FOR LIBERACAO AFTER UPDATE AS
  DECLARE D VARCHAR(8000) = '';
BEGIN
  IF (NEW.IDLIBERACAO IS DISTINCT FROM OLD.IDLIBERACAO) THEN
    D = D || '; IDLIBERACAO: ' || COALESCE(OLD.IDLIBERACAO || '', 'nulo') || ' -> ' ||
        COALESCE(NEW.IDLIBERACAO || '', 'nulo');
  IF (NEW.IDEMPRESTIMO IS DISTINCT FROM OLD.IDEMPRESTIMO) THEN
    D = D || '; IDEMPRESTIMO: ' || COALESCE(OLD.IDEMPRESTIMO || '', 'nulo') || ' -> ' ||
        COALESCE(NEW.IDEMPRESTIMO || '', 'nulo');
  IF (NEW.IDPESSOA IS DISTINCT FROM OLD.IDPESSOA) THEN
    D = D || '; IDPESSOA: ' || COALESCE(OLD.IDPESSOA || '', 'nulo') || ' -> ' ||
        COALESCE(NEW.IDPESSOA || '', 'nulo');
  IF (NEW.ESTACAO IS DISTINCT FROM OLD.ESTACAO) THEN
    D = D || '; ESTACAO: ' || COALESCE(OLD.ESTACAO || '', 'nulo') || ' -> ' ||
        COALESCE(NEW.ESTACAO || '', 'nulo');
  IF (NEW.DATA_HORA IS DISTINCT FROM OLD.DATA_HORA) THEN
    D = D || '; DATA_HORA: ' || COALESCE(FOLIO_TEXTO_MOMENTO(OLD.DATA_HORA), 'nulo') || ' -> ' ||
        COALESCE(FOLIO_TEXTO_MOMENTO(NEW.DATA_HORA), 'nulo');
  IF (NEW.ATRASOS IS DISTINCT FROM OLD.ATRASOS) THEN
    D = D || '; ATRASOS: ' || COALESCE(OLD.ATRASOS || '', 'nulo') || ' -> ' ||
        COALESCE(NEW.ATRASOS || '', 'nulo');
  IF (D <> '') THEN
    INSERT INTO FOLIO_AUDITORIA (ACAO, TABELA, CHAVE, DETALHE)
    VALUES ('ALTERACAO', 'LIBERACAO', NEW.IDLIBERACAO, SUBSTRING(:D FROM 3 FOR 2000));
END^

CREATE OR ALTER TRIGGER LIBERACAO_AUDITA_DEL FOR LIBERACAO AFTER DELETE AS
BEGIN
  INSERT INTO FOLIO_AUDITORIA (ACAO, TABELA, CHAVE, DETALHE)
  VALUES ('EXCLUSAO', 'LIBERACAO', OLD.IDLIBERACAO, SUBSTRING(
          'IDLIBERACAO: ' || COALESCE(OLD.IDLIBERACAO || '', 'nulo') || '; ' ||
          'IDEMPRESTIMO: ' || COALESCE(OLD.IDEMPRESTIMO || '', 'nulo') || '; ' ||
          'IDPESSOA: ' || COALESCE(OLD.IDPESSOA || '', 'nulo') || '; ' ||
          'ESTACAO: ' || COALESCE(OLD.ESTACAO || '', 'nulo') || '; ' ||
          'DATA_HORA: ' || COALESCE(FOLIO_TEXTO_MOMENTO(OLD.DATA_HORA), 'nulo') || '; ' ||
          'ATRASOS: ' || COALESCE(OLD.ATRASOS || '', 'nulo')
          FROM 1 FOR 2000));
END^

CREATE OR ALTER TRIGGER LIBERACAO_RESERVA_AUDITA_ALT FOR LIBERACAO_RESERVA AFTER UPDATE AS
  DECLARE D VARCHAR(8000) = '';
BEGIN
  IF (NEW.IDLIBERACAO_RESERVA IS DISTINCT FROM OLD.IDLIBERACAO_RESERVA) THEN
    D = D || '; IDLIBERACAO_RESERVA: ' || COALESCE(OLD.IDLIBERACAO_RESERVA || '', 'nulo') || ' -> ' ||
        COALESCE(NEW.IDLIBERACAO_RESERVA || '', 'nulo');
  IF (NEW.IDRESERVA IS DISTINCT FROM OLD.IDRESERVA) THEN
    D = D || '; IDRESERVA: ' || COALESCE(OLD.IDRESERVA || '', 'nulo') || ' -> ' ||
        COALESCE(NEW.IDRESERVA || '', 'nulo');
  IF (NEW.IDLIVRO IS DISTINCT FROM OLD.IDLIVRO) THEN
    D = D || '; IDLIVRO: ' || COALESCE(OLD.IDLIVRO || '', 'nulo') || ' -> ' ||
        COALESCE(NEW.IDLIVRO || '', 'nulo');
  IF (NEW.IDPESSOA IS DISTINCT FROM OLD.IDPESSOA) THEN
    D = D || '; IDPESSOA: ' || COALESCE(OLD.IDPESSOA || '', 'nulo') || ' -> ' ||
        COALESCE(NEW.IDPESSOA || '', 'nulo');
  IF (NEW.IDEMPRESTIMO IS DISTINCT FROM OLD.IDEMPRESTIMO) THEN
    D = D || '; IDEMPRESTIMO: ' || COALESCE(OLD.IDEMPRESTIMO || '', 'nulo') || ' -> ' ||
        COALESCE(NEW.IDEMPRESTIMO || '', 'nulo');
  IF (NEW.ESTACAO IS DISTINCT FROM OLD.ESTACAO) THEN
    D = D || '; ESTACAO: ' || COALESCE(OLD.ESTACAO || '', 'nulo') || ' -> ' ||
        COALESCE(NEW.ESTACAO || '', 'nulo');
  IF (NEW.DATA_HORA IS DISTINCT FROM OLD.DATA_HORA) THEN
    D = D || '; DATA_HORA: ' || COALESCE(FOLIO_TEXTO_MOMENTO(OLD.DATA_HORA), 'nulo') || ' -> ' ||
        COALESCE(FOLIO_TEXTO_MOMENTO(NEW.DATA_HORA), 'nulo');
  IF (NEW.MOTIVO IS DISTINCT FROM OLD.MOTIVO) THEN
    D = D || '; MOTIVO: ' || COALESCE(OLD.MOTIVO || '', 'nulo') || ' -> ' ||
        COALESCE(NEW.MOTIVO || '', 'nulo');
  IF (D <> '') THEN
    INSERT INTO FOLIO_AUDITORIA (ACAO, TABELA, CHAVE, DETALHE)
    VALUES ('ALTERACAO', 'LIBERACAO_RESERVA', NEW.IDLIBERACAO_RESERVA, SUBSTRING(:D FROM 3 FOR 2000));
END^

CREATE OR ALTER TRIGGER LIBERACAO_RESERVA_AUDITA_DEL FOR LIBERACAO_RESERVA AFTER DELETE AS
BEGIN
  INSERT INTO FOLIO_AUDITORIA (ACAO, TABELA, CHAVE, DETALHE)
  VALUES ('EXCLUSAO', 'LIBERACAO_RESERVA', OLD.IDLIBERACAO_RESERVA, SUBSTRING(
          'IDLIBERACAO_RESERVA: ' || COALESCE(OLD.IDLIBERACAO_RESERVA || '', 'nulo') || '; ' ||
          'IDRESERVA: ' || COALESCE(OLD.IDRESERVA || '', 'nulo') || '; ' ||
          'IDLIVRO: ' || COALESCE(OLD.IDLIVRO || '', 'nulo') || '; ' ||
          'IDPESSOA: ' || COALESCE(OLD.IDPESSOA || '', 'nulo') || '; ' ||
          'IDEMPRESTIMO: ' || COALESCE(OLD.IDEMPRESTIMO || '', 'nulo') || '; ' ||
          'ESTACAO: ' || COALESCE(OLD.ESTACAO || '', 'nulo') || '; ' ||
          'DATA_HORA: ' || COALESCE(FOLIO_TEXTO_MOMENTO(OLD.DATA_HORA), 'nulo') || '; ' ||
          'MOTIVO: ' || COALESCE(OLD.MOTIVO || '', 'nulo')
          FROM 1 FOR 2000));
END^

SET TERM ; ^

GRANT SELECT ON FOLIO_USUARIO TO PROCEDURE FOLIO_PAPEL_DE_ENTRADA;
GRANT SELECT ON FOLIO_USUARIO TO TRIGGER FOLIO_AUDITORIA_QUEM;
GRANT EXECUTE ON PROCEDURE FOLIO_PAPEL_DE_ENTRADA TO PUBLIC;
GRANT SELECT, INSERT, UPDATE ON FOLIO_USUARIO TO "ADMIN";

-- The rules' change is one row, PARAMETROS_AUDITA_UPD's, which lists every
-- field changed.
DROP TRIGGER PARAMETROS_AUDITA_RETIRADA;

GRANT EXECUTE ON FUNCTION FOLIO_TEXTO_DATA TO FUNCTION FOLIO_TEXTO_MOMENTO;
GRANT EXECUTE ON FUNCTION FOLIO_TEXTO_DATA TO BALCAO, ACERVO, "ADMIN";
GRANT EXECUTE ON FUNCTION FOLIO_TEXTO_MOMENTO TO BALCAO, ACERVO, "ADMIN";
GRANT EXECUTE ON FUNCTION FOLIO_CHAVE TO BALCAO, ACERVO, "ADMIN";
GRANT SELECT ON PARAMETROS TO TRIGGER EMPRESTIMO_ITEM_AUDITA_UPD;
