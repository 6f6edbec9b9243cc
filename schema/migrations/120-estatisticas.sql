/*
  The indexes the library's figures read through (the desk's form of
  figures and ClientFolio --report): every figure of a period reaches its
  loans by their date, never by reading every loan.

  - IX_EMPRESTIMO_DATA: the loans of a period (loans and returns per month,
    the most lent titles, loans by publisher, readers of the period).
  - IX_EMPRESTIMO_PESSOA_DATA: whether a reader of the period had borrowed
    before it (new readers), one reader at a time.
  - IX_LIVRO_ITEM_DATA_ENTRADA: the copies that came in during the period.

  The returns of a period and the open lines on a day go through
  IX_EMPRESTIMO_ITEM_ATRASO (DATA_DEVOLUCAO, DATA_PREVISTA), made with the
  circulation rules.
*/

CREATE INDEX IX_EMPRESTIMO_DATA ON EMPRESTIMO (DATA_EMPRESTIMO);
CREATE INDEX IX_EMPRESTIMO_PESSOA_DATA ON EMPRESTIMO (IDPESSOA, DATA_EMPRESTIMO);
CREATE INDEX IX_LIVRO_ITEM_DATA_ENTRADA ON LIVRO_ITEM (DATA_ENTRADA);
