/*
  The staff roles record the batches they save (FOLIO_LOTE, migration 10):
  every role that saves writes its batch's identity and answer, reads them
  back when a batch is sent again, and removes those past their time.
*/

GRANT SELECT, INSERT, DELETE ON FOLIO_LOTE TO BALCAO, ACERVO, "ADMIN";
GRANT SELECT, INSERT, DELETE ON FOLIO_LOTE_RESPOSTA TO BALCAO, ACERVO, "ADMIN";
