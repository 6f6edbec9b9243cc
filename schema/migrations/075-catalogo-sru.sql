/*
  The servers of copy cataloguing speak Z39.50 or SRU (searches over HTTP,
  the same records): PROTOCOLO says which. The servers stored before keep
  Z39.50, as they were asked until now.
*/

/* The rows there are read the default: no UPDATE, which an audit trigger
   would record as a change nobody made. */
ALTER TABLE CATALOGO_REMOTO ADD PROTOCOLO VARCHAR(5) CHARACTER SET ASCII DEFAULT 'Z3950' NOT NULL;

ALTER TABLE CATALOGO_REMOTO ADD CONSTRAINT CK_CATALOGO_REMOTO_PROTOCOLO
  CHECK (PROTOCOLO IN ('Z3950', 'SRU'));
