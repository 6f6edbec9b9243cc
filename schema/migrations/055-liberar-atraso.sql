/*
  Who may lend or renew past the overdue block (BLOQUEAR_ATRASO = 'S'), a
  rule of the library: LIBERAR_ATRASO 'BALCAO' lets any desk user do it (as
  before), 'ADMIN' only a desk user working with the role ADMIN. ServerFolio
  checks it in the save's transaction, and LIBERACAO keeps recording every
  loan or renewal made past the block.
*/

/* The row there is reads the default: no UPDATE, which the rules' audit
   trigger would record as a change nobody made. */
ALTER TABLE PARAMETROS ADD LIBERAR_ATRASO VARCHAR(6) DEFAULT 'BALCAO' NOT NULL;

ALTER TABLE PARAMETROS ADD CONSTRAINT CK_PARAMETROS_LIBERAR_ATRASO
  CHECK (LIBERAR_ATRASO IN ('BALCAO', 'ADMIN'));
