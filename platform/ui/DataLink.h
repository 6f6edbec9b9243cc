#pragma once

namespace folio::clientdataset {
class Field;
}

namespace folio::ui {

// What a data source asks of the controls linked to it directly, not through
// a signal, because the answer may be an error that stops the dataset's
// operation (a text that does not convert stops the post).
class DataLink {
public:
    virtual ~DataLink() = default;
    // A post is about to store the record: put the text held into the field.
    // Throws folio::Error when the field refuses it.
    virtual void updateRecord() {}
    // Take the focus when this control shows field.
    virtual void focusControl(const clientdataset::Field& field) { (void)field; }
};

} // namespace folio::ui
