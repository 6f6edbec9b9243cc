#pragma once

#include "platform/clientdataset/ClientDataSet.h"
#include "platform/ui/DataLink.h"

#include <QObject>

#include <functional>
#include <memory>
#include <vector>

namespace folio::ui {

// The link between one client dataset and the data-aware controls of a form:
// controls name a data source, never a dataset, so that a form can switch or
// disable the dataset behind all of them at once.
//
// It turns the dataset's notifications into its own signals: stateChanged
// when the dataset opens, closes, or enters or leaves edit or insert;
// dataSetChanged, scrolled and recordChanged for the rows as a whole, a move
// of the current row and a change of the current record, each followed by
// dataChanged, the notification forms react to (OnDataChange). Closing a
// dataset sends stateChanged only. Linking an open dataset sends a state
// change and a data change at once.
//
// The two requests that may fail, updating the record before a post and
// moving the focus to a field's control, go to the controls' DataLinks
// directly, so that an error stops the dataset's operation.
//
// While disabled, or without a dataset, the source reports Inactive and
// forwards nothing; enabling it again sends a state change and, for an open
// dataset, a data change.
//
// A dataset destroyed while linked leaves the source without a dataset, as
// setDataSet(nullptr) does (the controls see it closed). One thread.
class DataSource : public QObject {
    Q_OBJECT
public:
    explicit DataSource(QObject* parent = nullptr);
    ~DataSource() override;

    void setDataSet(clientdataset::ClientDataSet* dataSet);
    clientdataset::ClientDataSet* dataSet() const { return dataSet_; }

    void setEnabled(bool enabled);
    bool enabled() const { return enabled_; }

    // Automatic edit (on by default): typing into a control of a browsing
    // record puts the dataset into edit, through edit().
    void setAutoEdit(bool autoEdit) { autoEdit_ = autoEdit; }
    bool autoEdit() const { return autoEdit_; }

    // The dataset's state; Inactive without a dataset or while disabled.
    clientdataset::DataSetState state() const;
    bool isActive() const { return state() != clientdataset::DataSetState::Inactive; }
    bool isEditing() const;

    // With automatic edit on, puts a dataset in browse state into edit (an
    // empty one inserts instead); does nothing in any other state. Answers
    // whether the dataset is in edit or insert afterwards.
    bool edit();

    // The dataset's field of that column while the source is active;
    // nullptr otherwise.
    clientdataset::Field* field(const QString& fieldName) const;

    // Asks the linked controls to put the text they hold into their fields
    // now, as a post does first; throws what a field refuses.
    void updateRecord() { requestUpdate(); }

    // Controls register while they show this source.
    void addLink(DataLink* link);
    void removeLink(DataLink* link);

    // Runs on every data change, with the changed field, or nullptr when the
    // record or the rows as a whole changed.
    std::function<void(DataSource&, const clientdataset::Field*)> OnDataChange;
    // Runs on every state change.
    std::function<void(DataSource&)> OnStateChange;

Q_SIGNALS:
    void stateChanged();
    void dataSetChanged();
    void scrolled();
    void recordChanged(const folio::clientdataset::Field* field);
    void dataChanged(const folio::clientdataset::Field* field);

private:
    class Observer;
    friend class Observer;

    bool forwarding() const { return dataSet_ && enabled_; }
    void reportState();
    void reportRows();
    void reportScroll();
    void reportRecord(const clientdataset::Field* field);
    void reportData(const clientdataset::Field* field);
    void requestUpdate();
    void requestFocus(const clientdataset::Field& field);
    // After a new dataset or a switch of enabled.
    void reportLink();
    // The dataset is being destroyed: the source goes on without one.
    void dataSetGone();

    std::unique_ptr<Observer> observer_;
    clientdataset::ClientDataSet* dataSet_ = nullptr;
    bool enabled_ = true;
    bool autoEdit_ = true;
    std::vector<DataLink*> links_;
};

} // namespace folio::ui
