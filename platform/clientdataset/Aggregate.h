#pragma once

#include "platform/clientdataset/RowSet.h"

#include <QString>

namespace folio::clientdataset {

// The definition of one aggregate: a function over one field of the posted
// rows of a level. "MAX(FIELD)" is the highest non-null value, "COUNT(FIELD)"
// the number of non-null values; over no rows both are Null.
//
// The state is kept per level and changed row by row (add, remove), so no
// value ever needs the rows scanned again.
class Aggregate {
public:
    enum class Function { Max, Count };

    // Reads "FUNCTION(FIELD)" in any letter case, blanks allowed around the
    // parts; throws folio::Error for anything else.
    static Aggregate parse(const QString& expression);

    Function function() const { return function_; }
    const QString& fieldName() const { return fieldName_; }
    // The index of the field among the dataset's fields, set when it opens.
    int fieldIndex = -1;

    void add(detail::AggregateState& state, const Variant& value) const;
    void remove(detail::AggregateState& state, const Variant& value) const;
    Variant result(const detail::AggregateState& state) const;

private:
    Function function_ = Function::Max;
    QString fieldName_;
};

} // namespace folio::clientdataset
