/*
 * Stands between one dataset and many controls. Dataset callbacks arrive at the nested observer
 * and pass to the report methods, which emit signals and then run the On handlers, or to the
 * request methods, which call the DataLinks directly. forwarding() gates both, so a disabled
 * source stays registered with its dataset but passes nothing on. Changes to the link itself go
 * through reportLink instead.
 */
#include "platform/ui/DataSource.h"

#include "platform/clientdataset/DataSetObserver.h"

#include <algorithm>

namespace folio::ui {

using clientdataset::ClientDataSet;
using clientdataset::DataSetState;
using clientdataset::Field;

// Passes each callback on unchanged and leaves the gating to the source. dataSetGone alone is not
// gated: the pointer must be dropped even while the source is disabled.
class DataSource::Observer : public clientdataset::DataSetObserver {
public:
    explicit Observer(DataSource& source) : source_(source) {}

    void stateChanged(ClientDataSet&) override { source_.reportState(); }
    void dataSetChanged(ClientDataSet&) override { source_.reportRows(); }
    void scrolled(ClientDataSet&) override { source_.reportScroll(); }
    void recordChanged(ClientDataSet&, const Field* field) override { source_.reportRecord(field); }
    void updateRecord(ClientDataSet&) override { source_.requestUpdate(); }
    void focusControl(ClientDataSet&, const Field& field) override { source_.requestFocus(field); }
    void dataSetDestroyed(ClientDataSet&) override { source_.dataSetGone(); }

private:
    DataSource& source_;
};

DataSource::DataSource(QObject* parent)
    : QObject(parent), observer_(std::make_unique<Observer>(*this)) {}

DataSource::~DataSource() {
    // The dataset was given a bare pointer to the observer, so it is taken back before observer_
    // frees it.
    if (dataSet_) {
        dataSet_->removeObserver(observer_.get());
    }
}

void DataSource::setDataSet(ClientDataSet* dataSet) {
    // Setting the same dataset again neither registers the observer twice nor notifies anyone.
    if (dataSet == dataSet_) {
        return;
    }
    if (dataSet_) {
        dataSet_->removeObserver(observer_.get());
    }
    dataSet_ = dataSet;
    if (dataSet_) {
        dataSet_->addObserver(observer_.get());
    }
    reportLink();
}

void DataSource::dataSetGone() {
    // Cleared before reporting, so that controls reacting to the signal find the source Inactive
    // and do not reach into the dying dataset.
    dataSet_ = nullptr;
    reportLink();
}

void DataSource::setEnabled(bool enabled) {
    if (enabled == enabled_) {
        return;
    }
    enabled_ = enabled;
    reportLink();
}

DataSetState DataSource::state() const {
    return forwarding() ? dataSet_->state() : DataSetState::Inactive;
}

bool DataSource::isEditing() const {
    const DataSetState current = state();
    return current == DataSetState::Edit || current == DataSetState::Insert;
}

bool DataSource::edit() {
    // Browse is reported only with a dataset linked and enabled, so dataSet_ needs no null test
    // here.
    if (autoEdit_ && state() == DataSetState::Browse) {
        dataSet_->edit();
    }
    return isEditing();
}

Field* DataSource::field(const QString& fieldName) const {
    if (!isActive() || fieldName.isEmpty()) {
        return nullptr;
    }
    return dataSet_->findField(fieldName);
}

void DataSource::addLink(DataLink* link) {
    // A link added twice is kept once, so it is asked once per post and a single removeLink ends
    // it.
    if (std::find(links_.begin(), links_.end(), link) == links_.end()) {
        links_.push_back(link);
    }
}

void DataSource::removeLink(DataLink* link) {
    std::erase(links_, link);
}

void DataSource::reportState() {
    if (!forwarding()) {
        return;
    }
    Q_EMIT stateChanged();
    if (OnStateChange) {
        OnStateChange(*this);
    }
}

void DataSource::reportRows() {
    if (forwarding()) {
        Q_EMIT dataSetChanged();
        reportData(nullptr);
    }
}

void DataSource::reportScroll() {
    if (forwarding()) {
        Q_EMIT scrolled();
        reportData(nullptr);
    }
}

void DataSource::reportRecord(const Field* field) {
    if (forwarding()) {
        Q_EMIT recordChanged(field);
        reportData(field);
    }
}

void DataSource::reportData(const Field* field) {
    Q_EMIT dataChanged(field);
    if (OnDataChange) {
        OnDataChange(*this, field);
    }
}

void DataSource::requestUpdate() {
    if (!forwarding()) {
        return;
    }
    // A copy: a control may unlink itself while it updates.
    for (DataLink* link : std::vector<DataLink*>(links_)) {
        // The first link that throws ends the loop; the error passes to the caller and later links
        // are not asked.
        link->updateRecord();
    }
}

void DataSource::requestFocus(const Field& field) {
    if (!forwarding()) {
        return;
    }
    for (DataLink* link : std::vector<DataLink*>(links_)) {
        link->focusControl(field);
    }
}

// Does not ask forwarding() first, because controls must also hear that the source has just become
// inactive. The data change follows only for an active source, tested after the state handlers
// have run.
void DataSource::reportLink() {
    Q_EMIT stateChanged();
    if (OnStateChange) {
        OnStateChange(*this);
    }
    if (isActive()) {
        Q_EMIT dataSetChanged();
        reportData(nullptr);
    }
}

} // namespace folio::ui
