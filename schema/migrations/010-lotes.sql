/*
  The batches (saves) a desk has had stored, by the identity the desk gave
  each one, with the answer it was given: a save sent again after its answer
  was lost is answered from here instead of being stored a second time. The
  identity row is written in the batch's own transaction, before its first
  record, so that two servers that get the same identity at once take turns
  on its primary key: the second one finds the batch stored. Rows older than
  the server's setting (FOLIO_LOTE_DIAS, 7 days by default) are removed.
*/

CREATE TABLE FOLIO_LOTE (
  LOTE VARCHAR(64) CHARACTER SET ASCII NOT NULL,
  GRAVADO TIMESTAMP DEFAULT CURRENT_TIMESTAMP NOT NULL,
  CONSTRAINT PK_FOLIO_LOTE PRIMARY KEY (LOTE)
);

CREATE INDEX IX_FOLIO_LOTE_GRAVADO ON FOLIO_LOTE (GRAVADO);

/* The stored answer (an apply result, keys included), in Base64, in parts. */
CREATE TABLE FOLIO_LOTE_RESPOSTA (
  LOTE VARCHAR(64) CHARACTER SET ASCII NOT NULL,
  PARTE INTEGER NOT NULL,
  DADOS VARCHAR(8000) CHARACTER SET ASCII NOT NULL,
  CONSTRAINT PK_FOLIO_LOTE_RESPOSTA PRIMARY KEY (LOTE, PARTE),
  CONSTRAINT FK_FOLIO_LOTE_RESPOSTA FOREIGN KEY (LOTE) REFERENCES FOLIO_LOTE (LOTE)
    ON DELETE CASCADE
);
