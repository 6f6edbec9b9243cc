/*
  The roles' rights on the library's rules and on the record of overridden
  blocks, and their place in the audit trail.

  Everyone reads PARAMETROS (every save checks it); only ADMIN changes it.
  LIBERACAO is written by the counter's saves and never changed or deleted
  by any role of the desk; ADMIN reads it. A change of the rules and every
  override are written to FOLIO_AUDITORIA in the same transaction.
*/

GRANT SELECT ON PARAMETROS TO BALCAO, ACERVO, "ADMIN";
GRANT UPDATE ON PARAMETROS TO "ADMIN";

GRANT INSERT ON LIBERACAO TO BALCAO, "ADMIN";
GRANT SELECT ON LIBERACAO TO "ADMIN";
GRANT USAGE ON GENERATOR GEN_IDLIBERACAO TO BALCAO, "ADMIN";

SET TERM ^ ;

CREATE TRIGGER PARAMETROS_AUDITA_UPD FOR PARAMETROS AFTER UPDATE AS
BEGIN
  INSERT INTO FOLIO_AUDITORIA (ACAO, TABELA, CHAVE, DETALHE)
  VALUES ('REGRAS', 'PARAMETROS', NEW.IDPARAMETROS,
          'emprestimo ' || NEW.DIAS_EMPRESTIMO || ' dias, renovacao ' || NEW.DIAS_RENOVACAO ||
          ' dias, ate ' || NEW.MAX_RENOVACOES || ' renovacoes, ate ' || NEW.MAX_EXEMPLARES ||
          ' exemplares, bloqueio por atraso ' || NEW.BLOQUEAR_ATRASO);
END^

CREATE TRIGGER LIBERACAO_AUDITA_INS FOR LIBERACAO AFTER INSERT AS
BEGIN
  INSERT INTO FOLIO_AUDITORIA (ACAO, TABELA, CHAVE, DETALHE)
  VALUES ('LIBERACAO', 'LIBERACAO', NEW.IDLIBERACAO,
          'emprestimo ' || NEW.IDEMPRESTIMO || ', pessoa ' || NEW.IDPESSOA || ', estacao ' ||
          SUBSTRING(NEW.ESTACAO FROM 1 FOR 60));
END^

SET TERM ; ^
