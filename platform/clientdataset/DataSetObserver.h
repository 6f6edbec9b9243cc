#pragma once

#include <vector>

namespace folio::clientdataset {

class ClientDataSet;
class Field;

// What a dataset tells the data sources linked to it. Every notification
// comes after the change it reports, on the thread that made the change.
//
// A data source turns them into its own: stateChanged into a state change;
// dataSetChanged, scrolled and recordChanged into a data change. Closing a
// dataset sends stateChanged only; so does the destruction of its master to
// a detail, which closes it.
//
// Either may go first: an observer destroyed while it observes leaves its
// datasets' lists, and a dataset destroyed while observed tells its
// observers (dataSetDestroyed) and leaves theirs.
class DataSetObserver {
public:
    DataSetObserver() = default;
    DataSetObserver(const DataSetObserver&) = delete;
    DataSetObserver& operator=(const DataSetObserver&) = delete;
    virtual ~DataSetObserver();

    // Opened, closed, or entered or left edit or insert.
    virtual void stateChanged(ClientDataSet& dataSet) { (void)dataSet; }
    // The rows as a whole changed: opened, a row inserted, posted, cancelled
    // or deleted, a filter switched, the change log applied or discarded, the
    // master moved to another row.
    virtual void dataSetChanged(ClientDataSet& dataSet) { (void)dataSet; }
    // The current row moved.
    virtual void scrolled(ClientDataSet& dataSet) { (void)dataSet; }
    // A value of the current record changed: field, or nullptr when the
    // record as a whole did (an edit began).
    virtual void recordChanged(ClientDataSet& dataSet, const Field* field) {
        (void)dataSet;
        (void)field;
    }
    // A post is about to check and store the record: controls put the text
    // they hold into their fields now.
    virtual void updateRecord(ClientDataSet& dataSet) { (void)dataSet; }
    // A control showing field should take the focus (a required field left
    // empty, or Field::focusControl).
    virtual void focusControl(ClientDataSet& dataSet, const Field& field) {
        (void)dataSet;
        (void)field;
    }
    // The dataset is being destroyed: forget it. Nothing of it (its fields
    // included) may be used once this returns, and the observer need not
    // remove itself.
    virtual void dataSetDestroyed(ClientDataSet& dataSet) { (void)dataSet; }

private:
    friend class ClientDataSet;
    std::vector<ClientDataSet*> observed_; // the datasets this observer is added to
};

} // namespace folio::clientdataset
