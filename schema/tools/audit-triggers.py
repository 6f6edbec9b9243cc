#!/usr/bin/env python3
"""Writes the audit triggers of the registers (PSQL, for a migration).

Each register's insert, change and deletion writes one row of FOLIO_AUDITORIA:
the record's key and its fields, "FIELD: value" (an insert's new values, the
old and new values "FIELD: old -> new" of the fields a change changed, a
deletion's old values). A migration that adds columns to a register writes
that register's triggers again (CREATE OR ALTER) with every column listed.

    schema/tools/audit-triggers.py TABLE...   the triggers of the tables, every column
    schema/tools/audit-triggers.py all        every audit trigger of 085-servico.sql

Add a table's columns to TABLES first, each new one with the number of the
migration that adds it (a third element), so that "all" still writes 085's
triggers as 085 has them. The output goes between SET TERM ^ ; and
SET TERM ; ^ of the migration.
"""
import sys

# Column kinds: i integer, t text, d date, m timestamp, l long text (cut to
# LONG characters, so that a change's old and new values fit the detail).
# A table's key is None when it is no integer: CHAVE stays empty and the
# listing names the key field.
LONG = 600
TABLES = {
    'EDITORA': ('IDEDITORA', [('IDEDITORA', 'i'), ('EDITORA', 't')]),
    'LIVRO': ('IDLIVRO', [('IDLIVRO', 'i'), ('IDEDITORA', 'i'), ('LIVRO', 't'), ('QUANTIDADE', 'i'),
                          ('AUTOR', 't'), ('ISBN', 't'), ('ANO', 'i'), ('EDICAO', 't'),
                          ('ASSUNTO', 't'), ('CLASSIFICACAO', 't')]),
    'LIVRO_ITEM': ('IDLIVRO_ITEM', [('IDLIVRO_ITEM', 'i'), ('IDLIVRO', 'i'), ('ITEM', 'i'),
                                    ('STATUS', 't'), ('DATA_ENTRADA', 'd')]),
    'PESSOA': ('IDPESSOA', [('IDPESSOA', 'i'), ('PESSOA', 't'), ('ENDERECO', 't'), ('BAIRRO', 't'),
                            ('CIDADE', 't'), ('ESTADO', 't'), ('TELEFONE', 't'),
                            ('EMAIL', 't', 100), ('AVISO_POR', 't', 100)]),
    'EMPRESTIMO': ('IDEMPRESTIMO', [('IDEMPRESTIMO', 'i'), ('IDPESSOA', 'i'),
                                    ('DATA_EMPRESTIMO', 'd')]),
    'EMPRESTIMO_ITEM': ('IDEMPRESTIMO_ITEM', [('IDEMPRESTIMO_ITEM', 'i'), ('IDEMPRESTIMO', 'i'),
                                              ('IDLIVRO_ITEM', 'i'), ('DATA_PREVISTA', 'd'),
                                              ('DATA_DEVOLUCAO', 'd'), ('RENOVACOES', 'i')]),
    'PARAMETROS': ('IDPARAMETROS', [('IDPARAMETROS', 'i'), ('DIAS_EMPRESTIMO', 'i'),
                                    ('DIAS_RENOVACAO', 'i'), ('MAX_RENOVACOES', 'i'),
                                    ('MAX_EXEMPLARES', 'i'), ('BLOQUEAR_ATRASO', 't'),
                                    ('LIBERAR_ATRASO', 't'), ('DIAS_RETIRADA', 'i'),
                                    ('DIAS_CORTESIA', 'i', 100), ('AVISO_ATRASO1', 'i', 100),
                                    ('AVISO_ATRASO2', 'i', 100), ('AVISO_ATRASO3', 'i', 100),
                                    ('AVISO_RESERVA', 't', 100), ('BIBLIOTECA', 't', 100),
                                    ('EMAIL_BIBLIOTECA', 't', 100)]),
    'RESERVA': ('IDRESERVA', [('IDRESERVA', 'i'), ('IDLIVRO', 'i'), ('IDPESSOA', 'i'),
                              ('DATA_RESERVA', 'm'), ('ORDEM', 'i'), ('SITUACAO', 't'),
                              ('SUSPENSA_ATE', 'd'), ('IDLIVRO_ITEM', 'i'),
                              ('DATA_SEPARACAO', 'd'), ('RETIRAR_ATE', 'd'),
                              ('IDEMPRESTIMO', 'i'), ('DATA_FIM', 'm')]),
    'LIBERACAO': ('IDLIBERACAO', [('IDLIBERACAO', 'i'), ('IDEMPRESTIMO', 'i'), ('IDPESSOA', 'i'),
                                  ('ESTACAO', 't'), ('DATA_HORA', 'm'), ('ATRASOS', 't')]),
    'LIBERACAO_RESERVA': ('IDLIBERACAO_RESERVA', [
        ('IDLIBERACAO_RESERVA', 'i'), ('IDRESERVA', 'i'), ('IDLIVRO', 'i'), ('IDPESSOA', 'i'),
        ('IDEMPRESTIMO', 'i'), ('ESTACAO', 't'), ('DATA_HORA', 'm'), ('MOTIVO', 't')]),
    'CATALOGO_REMOTO': ('IDCATALOGO_REMOTO', [
        ('IDCATALOGO_REMOTO', 'i'), ('NOME', 't'), ('HOST', 't'), ('PORTA', 'i'), ('BASE', 't'),
        ('SINTAXE', 't'), ('PROTOCOLO', 't')]),
    'FOLIO_MODELO_AVISO': (None, [('TIPO', 't', 100), ('ASSUNTO', 't', 100), ('TEXTO', 'l', 100),
                                  ('LINHA', 't', 100)]),
}


def columns_of(table, upto=None):
    """The table's key and (column, kind) pairs as they are after migration
    upto (None: every column)."""
    key, columns = TABLES[table]
    return key, [(c[0], c[1]) for c in columns if upto is None or len(c) < 3 or c[2] <= upto]


def value(row, column, kind):
    ref = f'{row}.{column}'
    if kind == 'd':
        text = f'FOLIO_TEXTO_DATA({ref})'
    elif kind == 'l':
        text = f'SUBSTRING({ref} FROM 1 FOR {LONG})'
    elif kind == 'm':
        text = f'FOLIO_TEXTO_MOMENTO({ref})'
    else:
        text = f"{ref} || ''"
    return f"COALESCE({text}, 'nulo')"


def listing(row, columns, skip=()):
    """The PSQL expression 'F: v; G: w' of the columns, for the NEW or OLD row."""
    parts = []
    for column, kind in columns:
        if column in skip:
            continue
        parts.append(f"'{column}: ' || {value(row, column, kind)}")
    return " || '; ' ||\n          ".join(parts)


def changes(columns, skip=(), var='D'):
    out = []
    for column, kind in columns:
        if column in skip:
            continue
        out.append(f"  IF (NEW.{column} IS DISTINCT FROM OLD.{column}) THEN\n"
                   f"    {var} = {var} || '; {column}: ' || {value('OLD', column, kind)} || ' -> ' ||\n"
                   f"        {value('NEW', column, kind)};")
    return '\n'.join(out)


def generic(table, action_ins='INCLUSAO', action_alt='ALTERACAO', action_del='EXCLUSAO',
            ins=True, alt=True, dele=True, upto=None):
    key, columns = columns_of(table, upto)
    new_key = f'NEW.{key}' if key else 'NULL'
    old_key = f'OLD.{key}' if key else 'NULL'
    out = []
    if ins:
        out.append(f"""CREATE OR ALTER TRIGGER {table}_AUDITA_INC FOR {table} AFTER INSERT AS
BEGIN
  INSERT INTO FOLIO_AUDITORIA (ACAO, TABELA, CHAVE, DETALHE)
  VALUES ('{action_ins}', '{table}', {new_key}, SUBSTRING(
          {listing('NEW', columns)}
          FROM 1 FOR 2000));
END^
""")
    if alt:
        out.append(f"""CREATE OR ALTER TRIGGER {table}_AUDITA_ALT FOR {table} AFTER UPDATE AS
  DECLARE D VARCHAR(8000) = '';
BEGIN
{changes(columns)}
  IF (D <> '') THEN
    INSERT INTO FOLIO_AUDITORIA (ACAO, TABELA, CHAVE, DETALHE)
    VALUES ('{action_alt}', '{table}', {new_key}, SUBSTRING(:D FROM 3 FOR 2000));
END^
""")
    if dele:
        out.append(f"""CREATE OR ALTER TRIGGER {table}_AUDITA_DEL FOR {table} AFTER DELETE AS
BEGIN
  INSERT INTO FOLIO_AUDITORIA (ACAO, TABELA, CHAVE, DETALHE)
  VALUES ('{action_del}', '{table}', {old_key}, SUBSTRING(
          {listing('OLD', columns)}
          FROM 1 FOR 2000));
END^
""")
    return '\n'.join(out)


def rules(upto=None):
    """PARAMETROS's triggers: one REGRAS row per change, listing every field."""
    return generic('PARAMETROS', action_ins='REGRAS', action_alt='REGRAS', action_del='REGRAS',
                   upto=upto).replace('PARAMETROS_AUDITA_ALT', 'PARAMETROS_AUDITA_UPD')


def plain(table, upto=None):
    return rules(upto) if table == 'PARAMETROS' else generic(table, upto=upto)


def main():
    tables = sys.argv[1:] or ['EDITORA', 'LIVRO', 'LIVRO_ITEM', 'PESSOA', 'EMPRESTIMO',
                              'CATALOGO_REMOTO']
    for table in tables:
        if table not in TABLES:
            sys.exit(f'{table}: not in TABLES')
    print('\n'.join(plain(t) for t in tables))



E = 'CAST(ASCII_CHAR(233) AS CHAR(1) CHARACTER SET WIN1252)'   # é
C = 'CAST(ASCII_CHAR(231) AS CHAR(1) CHARACTER SET WIN1252)'   # ç
A = 'CAST(ASCII_CHAR(227) AS CHAR(1) CHARACTER SET WIN1252)'   # ã
O = 'CAST(ASCII_CHAR(245) AS CHAR(1) CHARACTER SET WIN1252)'   # õ
EMPRESTIMO = f"'empr' || {E} || 'stimo '"
DEVOLUCAO = f"'devolu' || {C} || {A} || 'o'"
RENOVACAO = f"'renova' || {C} || {A} || 'o'"
RENOVACOES = f"'renova' || {C} || {O} || 'es'"
ATE = f"'at' || {E}"
ESTACAO = f"'esta' || {C} || {A} || 'o'"
SUSPENSAO = f"'suspens' || {A} || 'o'"


def guarded_changes(columns, guards, var='D'):
    """Changes of the columns; a column with a guard is told only when the
    guard (a PSQL condition) holds, i.e. when the narrative did not tell it."""
    out = []
    for column, kind in columns:
        cond = f'NEW.{column} IS DISTINCT FROM OLD.{column}'
        if column in guards:
            cond = f'{guards[column]} AND {cond}'
        out.append(f"  IF ({cond}) THEN\n"
                   f"    {var} = {var} || '; {column}: ' || {value('OLD', column, kind)} || ' -> ' ||\n"
                   f"        {value('NEW', column, kind)};")
    return '\n'.join(out)


def emprestimo_item():
    key, columns = columns_of('EMPRESTIMO_ITEM', 85)
    return f"""CREATE OR ALTER TRIGGER EMPRESTIMO_ITEM_AUDITA_INS FOR EMPRESTIMO_ITEM AFTER INSERT AS
BEGIN
  INSERT INTO FOLIO_AUDITORIA (ACAO, TABELA, CHAVE, DETALHE)
  VALUES ('EMPRESTIMO', 'EMPRESTIMO_ITEM', NEW.IDEMPRESTIMO_ITEM,
          {EMPRESTIMO} || NEW.IDEMPRESTIMO || ', exemplar ' || NEW.IDLIVRO_ITEM ||
          ', previsto para ' || COALESCE(FOLIO_TEXTO_DATA(NEW.DATA_PREVISTA), 'nenhuma data') ||
          IIF(NEW.DATA_DEVOLUCAO IS NULL, '', ', devolvido em ' || FOLIO_TEXTO_DATA(NEW.DATA_DEVOLUCAO)) ||
          IIF(COALESCE(NEW.RENOVACOES, 0) = 0, '', ', ' || {RENOVACOES} || ' ' || NEW.RENOVACOES));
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
    N = 'exemplar ' || NEW.IDLIVRO_ITEM || ', ' || {DEVOLUCAO} || ' mudada de ' ||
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
      N = 'exemplar ' || FOLIO_CHAVE(NEW.IDLIVRO_ITEM, 6) || ', ' || {EMPRESTIMO} ||
          FOLIO_CHAVE(NEW.IDEMPRESTIMO, 6) || ': ' || {RENOVACAO} || ' ' || NEW.RENOVACOES ||
          COALESCE(' de ' || MAXIMO, '') || ', devolver ' || {ATE} || ' ' ||
          COALESCE(FOLIO_TEXTO_DATA(NEW.DATA_PREVISTA), 'nenhuma data') || ' (antes ' ||
          COALESCE(FOLIO_TEXTO_DATA(OLD.DATA_PREVISTA), 'nenhuma data') || ')';
      RENOVACOES_DITAS = 1;
    END
    ELSE
      N = 'exemplar ' || NEW.IDLIVRO_ITEM || ', previsto de ' ||
          COALESCE(FOLIO_TEXTO_DATA(OLD.DATA_PREVISTA), 'nenhuma data') || ' para ' ||
          COALESCE(FOLIO_TEXTO_DATA(NEW.DATA_PREVISTA), 'nenhuma data');
  END
{guarded_changes(columns, {'DATA_DEVOLUCAO': 'DEVOLUCAO_DITA = 0', 'DATA_PREVISTA': 'PREVISTA_DITA = 0', 'RENOVACOES': 'RENOVACOES_DITAS = 0'})}
  IF (N = '') THEN
    D = SUBSTRING(D FROM 3);
  IF (N <> '' OR D <> '') THEN
    INSERT INTO FOLIO_AUDITORIA (ACAO, TABELA, CHAVE, DETALHE)
    VALUES (:ACAO, 'EMPRESTIMO_ITEM', NEW.IDEMPRESTIMO_ITEM, SUBSTRING(:N || :D FROM 1 FOR 2000));
END^
"""


def reserva():
    key, columns = columns_of('RESERVA', 85)
    placed = [c for c in columns if c[0] in ('SUSPENSA_ATE', 'IDLIVRO_ITEM', 'DATA_SEPARACAO',
                                              'RETIRAR_ATE', 'IDEMPRESTIMO', 'DATA_FIM')]
    extra = '\n'.join(f"  IF (NEW.{c} IS NOT NULL) THEN\n    D = D || '; {c}: ' || {value('NEW', c, k)};"
                      for c, k in placed)
    state = "SITUACAO_DITA = 0"
    copy = "SITUACAO_DITA = 0 AND EXEMPLAR_DITO = 0"
    guards = {'SITUACAO': state, 'IDEMPRESTIMO': state, 'DATA_FIM': state,
              'IDLIVRO_ITEM': copy, 'DATA_SEPARACAO': copy, 'RETIRAR_ATE': copy,
              'SUSPENSA_ATE': '0 = 1', 'ORDEM': '0 = 1'}
    return f"""CREATE OR ALTER TRIGGER RESERVA_AUDITA_INS FOR RESERVA AFTER INSERT AS
  DECLARE D VARCHAR(8000) = '';
BEGIN
  IF (NEW.SITUACAO <> 'A') THEN
    D = D || '; SITUACAO: ' || NEW.SITUACAO;
{extra}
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
      WHEN 'S' THEN 'exemplar ' || NEW.IDLIVRO_ITEM || ' separado ' || {ATE} || ' ' ||
                    COALESCE(FOLIO_TEXTO_DATA(NEW.RETIRAR_ATE), '-')
      WHEN 'T' THEN 'atendida pelo ' || {EMPRESTIMO} || NEW.IDEMPRESTIMO
      WHEN 'C' THEN 'cancelada'
      WHEN 'X' THEN 'expirada (exemplar ' || COALESCE(OLD.IDLIVRO_ITEM, 0) || ')'
    END;
  END
  ELSE IF (NEW.IDLIVRO_ITEM IS DISTINCT FROM OLD.IDLIVRO_ITEM) THEN
  BEGIN
    EXEMPLAR_DITO = 1;
    MUDOU = 'exemplar ' || COALESCE(NEW.IDLIVRO_ITEM, 0) || ' separado ' || {ATE} || ' ' ||
          COALESCE(FOLIO_TEXTO_DATA(NEW.RETIRAR_ATE), '-');
  END
  IF (NEW.SUSPENSA_ATE IS DISTINCT FROM OLD.SUSPENSA_ATE) THEN
    MUDOU = COALESCE(MUDOU || '; ', '') ||
          COALESCE('suspensa ' || {ATE} || ' ' || FOLIO_TEXTO_DATA(NEW.SUSPENSA_ATE),
                   {SUSPENSAO} || ' retirada');
  IF (NEW.ORDEM <> OLD.ORDEM) THEN
    MUDOU = COALESCE(MUDOU || '; ', '') || 'ordem ' || OLD.ORDEM || ' para ' || NEW.ORDEM;
{guarded_changes(columns, guards)}
  IF (MUDOU IS NOT NULL OR D <> '') THEN
    INSERT INTO FOLIO_AUDITORIA (ACAO, TABELA, CHAVE, DETALHE)
    VALUES ('RESERVA', 'RESERVA', NEW.IDRESERVA,
            SUBSTRING('livro ' || NEW.IDLIVRO || ', pessoa ' || NEW.IDPESSOA || ': ' ||
                      COALESCE(:MUDOU || :D, SUBSTRING(:D FROM 3)) FROM 1 FOR 2000));
END^
"""


def liberacoes():
    return f"""CREATE OR ALTER TRIGGER LIBERACAO_AUDITA_INS FOR LIBERACAO AFTER INSERT AS
BEGIN
  INSERT INTO FOLIO_AUDITORIA (ACAO, TABELA, CHAVE, DETALHE)
  VALUES ('LIBERACAO', 'LIBERACAO', NEW.IDLIBERACAO,
          SUBSTRING({EMPRESTIMO} || NEW.IDEMPRESTIMO || ', pessoa ' || NEW.IDPESSOA || ', ' ||
                    {ESTACAO} || ' ' || NEW.ESTACAO || ', em ' ||
                    COALESCE(FOLIO_TEXTO_MOMENTO(NEW.DATA_HORA), 'nulo') ||
                    COALESCE('; ATRASOS: ' || NEW.ATRASOS, '') FROM 1 FOR 2000));
END^

CREATE OR ALTER TRIGGER LIBERACAO_RESERVA_AUDITA_INS FOR LIBERACAO_RESERVA AFTER INSERT AS
BEGIN
  INSERT INTO FOLIO_AUDITORIA (ACAO, TABELA, CHAVE, DETALHE)
  VALUES ('LIBERACAO', 'LIBERACAO_RESERVA', NEW.IDLIBERACAO_RESERVA,
          SUBSTRING('livro ' || NEW.IDLIVRO || ', pessoa ' || NEW.IDPESSOA || ', ' || {ESTACAO} ||
                    ' ' || NEW.ESTACAO || ': ' || NEW.MOTIVO ||
                    COALESCE('; IDRESERVA: ' || NEW.IDRESERVA, '') ||
                    COALESCE('; IDEMPRESTIMO: ' || NEW.IDEMPRESTIMO, '') FROM 1 FOR 2000));
END^
"""


def everything():
    upto = 85
    parts = [generic(t, upto=upto) for t in ['EDITORA', 'LIVRO', 'LIVRO_ITEM', 'PESSOA',
                                             'EMPRESTIMO', 'CATALOGO_REMOTO']]
    parts.append(emprestimo_item())
    parts.append(generic('EMPRESTIMO_ITEM', ins=False, alt=False, upto=upto))
    parts.append(rules(upto))
    parts.append(reserva())
    parts.append(generic('RESERVA', ins=False, alt=False, upto=upto))
    parts.append(liberacoes())
    parts.append(generic('LIBERACAO', ins=False, upto=upto))
    parts.append(generic('LIBERACAO_RESERVA', ins=False, upto=upto))
    return '\n'.join(parts)


if __name__ == '__main__':
    if sys.argv[1:] == ['all']:
        print(everything())
    else:
        main()
