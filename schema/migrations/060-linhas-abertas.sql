/*
  The open lines of one loan and of one copy, looked up by a save, a
  renewal and a return: the borrower's count of open copies and overdue
  lines go from the borrower's loans (IX_EMPRESTIMO_IDPESSOA) to their open
  lines here, and a copy's check of its open lines reads its open line only,
  however many lines the library keeps open and however often the copy was
  lent before. The second column is the return date, so that an open line
  (no return date) is found by both columns, closed lines left aside.

  The statements that use them name them in their plans: a database whose
  index statistics were never computed (every new one) would otherwise have
  the optimizer walk IX_EMPRESTIMO_ITEM_ATRASO, every open line of the
  library, for the return date's IS NULL.
*/

CREATE INDEX IX_EMPRESTIMO_ITEM_ABERTO ON EMPRESTIMO_ITEM (IDEMPRESTIMO, DATA_DEVOLUCAO);
CREATE INDEX IX_EMPRESTIMO_ITEM_COPIA ON EMPRESTIMO_ITEM (IDLIVRO_ITEM, DATA_DEVOLUCAO);
