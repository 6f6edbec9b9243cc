#pragma once

#include "platform/db/SqlDataset.h"
#include "platform/provider/DataSetProvider.h"
#include "schema/Contract.h"

namespace folio::server {

class Servidor;

// dspImportacao: an existing catalogue brought in (see schema::ImportRequest).
// Each line is checked as a desk's save is (a title, texts Windows-1252 can
// hold within their columns, an ISBN with its check digit right, a year the
// database takes, a whole number of copies, a publisher); a line with the
// ISBN of a stored book or of an earlier line, or without an ISBN with the
// title and author of one, is skipped. Stored, the good lines go in one
// transaction of the servidor's connection with a row of the audit trail:
// the publishers matched by name (case aside) or made, the books, and their
// copies numbered from 1, available, entered today; keys are drawn from the
// generators, one draw of each for the whole import. A failure stores
// nothing. Used on its link's thread only.
class ImportacaoProvider {
public:
    explicit ImportacaoProvider(Servidor& servidor);

    db::SqlDataset sqlImportacao;
    provider::DataSetProvider dspImportacao;
    // The catalogue taken out (schema::dspExportacao), in batches by key.
    db::SqlDataset sqlExportacao;
    provider::DataSetProvider dspExportacao;

    schema::ImportAnswer importar(const schema::ImportRequest& request);

private:
    // Readers: each line needs every column of PESSOA (the state two
    // letters, the telephone at most 11 characters once blanks, dots,
    // hyphens and parentheses are dropped); stored with keys of one draw.
    schema::ImportAnswer importarPessoas(const schema::ImportRequest& request);

    Servidor& servidor_;
};

} // namespace folio::server
