/*
 * Parses aggregate expressions and keeps their results up to date row by row. add and remove
 * change a state the caller holds: a count of rows, a count of non-blank values and, for MAX
 * alone, the values in order; result answers from it without a scan. A row must be removed with
 * the same value it was added with, or the state no longer fits the rows.
 */
#include "platform/clientdataset/Aggregate.h"

#include "platform/variant/Error.h"

#include <QRegularExpression>

namespace folio::clientdataset {

namespace detail {

namespace {

// Int and Int64 share a rank so that they compare as numbers with each other.
int kindRank(const Variant& value) {
    switch (value.type()) {
    case Variant::Type::Int:
    case Variant::Type::Int64:
        return 1;
    case Variant::Type::Date:
        return 2;
    case Variant::Type::String:
        return 3;
    case Variant::Type::Bool:
        return 4;
    default:
        return 5;
    }
}

} // namespace

// Values of different kinds are ordered by rank alone, so any string sorts above any date; kinds
// without a rank of their own count as equal to one another.
bool ValueLess::operator()(const Variant& a, const Variant& b) const {
    int rankA = kindRank(a);
    int rankB = kindRank(b);
    if (rankA != rankB) {
        return rankA < rankB;
    }
    switch (rankA) {
    case 1:
        return a.toInt64() < b.toInt64();
    case 2:
        return a.toDate() < b.toDate();
    case 3:
        return a.toString() < b.toString();
    case 4:
        return !a.toBool() && b.toBool();
    default:
        return false;
    }
}

} // namespace detail

Aggregate Aggregate::parse(const QString& expression) {
    static const QRegularExpression pattern(
        QStringLiteral(R"(^\s*([A-Za-z]+)\s*\(\s*([A-Za-z_][A-Za-z0-9_$]*)\s*\)\s*$)"));
    QRegularExpressionMatch match = pattern.match(expression);
    if (!match.hasMatch()) {
        throw Error(QStringLiteral("Invalid aggregate expression \"%1\": expected FUNCTION(FIELD)")
                        .arg(expression));
    }
    Aggregate aggregate;
    QString function = match.captured(1).toUpper();
    if (function == QLatin1String("MAX")) {
        aggregate.function_ = Function::Max;
    } else if (function == QLatin1String("COUNT")) {
        aggregate.function_ = Function::Count;
    } else {
        throw Error(QStringLiteral("Invalid aggregate expression \"%1\": %2 is not supported "
                                   "(MAX and COUNT are)")
                        .arg(expression, match.captured(1)));
    }
    aggregate.fieldName_ = match.captured(2);
    return aggregate;
}

void Aggregate::add(detail::AggregateState& state, const Variant& value) const {
    ++state.rows;
    if (value.isBlank()) {
        return;
    }
    ++state.counted;
    if (function_ == Function::Max) {
        // New rows mostly carry the highest value yet: the hint makes that O(1).
        state.values.insert(state.values.end(), value);
    }
}

void Aggregate::remove(detail::AggregateState& state, const Variant& value) const {
    --state.rows;
    if (value.isBlank()) {
        return;
    }
    --state.counted;
    if (function_ == Function::Max) {
        auto found = state.values.find(value);
        if (found != state.values.end()) {
            // Erasing by iterator takes out a single entry; erasing by value would take out all
            // equal ones.
            state.values.erase(found);
        }
    }
}

// Two rows with blank values give COUNT 0 but MAX Null; with no rows both are Null.
Variant Aggregate::result(const detail::AggregateState& state) const {
    if (state.rows <= 0) {
        return Variant::null();
    }
    if (function_ == Function::Count) {
        return Variant(state.counted);
    }
    if (state.values.empty()) {
        return Variant::null();
    }
    return *state.values.rbegin();
}

} // namespace folio::clientdataset
