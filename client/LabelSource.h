#pragma once

#include "client/CopyLabels.h"
#include "schema/Contract.h"

#include <QList>
#include <QString>

#include <optional>

namespace folio::client {

class TDMEmprestimo;

// Where copy labels come from: the server's copies of a label request
// (dspEtiquetas, through DMEmprestimo's cdsEtiquetas), and the text of a
// key range as the desk and the command line take it. Used on the
// user-interface thread.
namespace labelSource {

// "N-M" (keys N to M, both included) or "N" (one copy); nothing when the
// text is neither, or N is above M, or a key is 0 or too large.
std::optional<schema::LabelRequest> readRange(const QString& text);

// The copies of request, in key order. Throws folio::Error, in Portuguese,
// when there is none (naming the copy when one key was asked for) or more
// than schema::LabelsMost. Failures of the server reach the caller.
QList<CopyLabel> fetch(TDMEmprestimo& module, const schema::LabelRequest& request);

} // namespace labelSource

} // namespace folio::client
