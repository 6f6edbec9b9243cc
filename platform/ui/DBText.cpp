/*
 * Keeps a label in step with one field of the current record. Both source signals and both setters
 * end in showField, which looks the field up by name each time, so no field pointer is kept across
 * a closed or switched dataset.
 */
#include "platform/ui/DBText.h"

#include "platform/ui/FieldText.h"

namespace folio::ui {

DBText::DBText(QWidget* parent) : QLabel(parent) {
    // Field text that looks like markup is shown literally.
    setTextFormat(Qt::PlainText);
}

void DBText::setDataSource(DataSource* source) {
    if (source_) {
        disconnect(source_, nullptr, this, nullptr);
    }
    source_ = source;
    if (source_) {
        connect(source_, &DataSource::stateChanged, this, &DBText::showField);
        connect(source_, &DataSource::dataChanged, this, &DBText::showField);
    }
    showField();
}

void DBText::setDataField(const QString& fieldName) {
    fieldName_ = fieldName;
    showField();
}

void DBText::showField() {
    const clientdataset::Field* shown = source_ ? source_->field(fieldName_) : nullptr;
    setText(shown ? displayText(*shown, shown->value()) : QString());
}

} // namespace folio::ui
